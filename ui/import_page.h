#pragma once
// Page 1: a statement or POS report opened or dropped, its preview and its commit.
// Everything the page shows between a load and a commit lives in the window's
// view state: "import_source", "import_headings", "import_preview", "import_page".
#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

#include "core/json.h"

class QLayout;
class QPushButton;

namespace soleprop::qtui {

class Window;

// Rows of the preview table on one page.
inline constexpr std::size_t import_page_rows = 12;

void show_import(Window& window);
// Reads one file and shows its preview on the import page; the previous preview
// stays when anything on the way fails.
void load_import_file(Window& window, const std::filesystem::path& path);
// The open dialog of the page; a chosen file goes to load_import_file.
void choose_import_file(Window& window);
// Ticks every new row of the preview (on) or clears every row (off), on every page.
void mark_import_rows(Window& window, bool on);
// Commits the ticked new rows ("Загрузить выбранные") and moves to the journal.
void load_selected(Window& window);

// "Расчётный счёт   •   Выбрано 10 из 14   •   Строки 1–12".
std::string import_summary(const json& preview, std::size_t start, std::size_t end);
bool any_included(const json& rows);
std::size_t count_included(const json& rows);

// An edit button is usable exactly while its table has a current row.
void enable_edit_button(QPushButton* button, int current_row);

// One page of a list shown `import_page_rows` at a time (the journal pages the same way).
struct PageSpan {
  std::size_t page = 0;
  std::size_t start = 0;  // first row shown
  std::size_t end = 0;    // one past the last row shown
};
// The page that view_state[key] names (a negative value reads as 0), capped at the last page of `count` rows.
PageSpan page_span(std::size_t count, const json& view_state, std::string_view key);
// "Назад" from the second page on and "Дальше" while rows follow, added to `row`
// when there is more than one page, each keeping its place on every page (hidden
// where it leads nowhere); each stores its page under view_state[key] and rebuilds the page.
void add_paging_buttons(Window& window, QLayout* row, const std::string& key, const PageSpan& span,
                        std::size_t count);

}  // namespace soleprop::qtui
