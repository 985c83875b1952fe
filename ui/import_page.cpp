/*
 * Builds the import page and carries a file from its choice to the commit. A load stores the
 * parsed preview in the view state, and show_import draws the page from that state alone. Ticks,
 * bulk marks and the row editor write back into the same state, and load_selected turns it into
 * one commit request before dropping it. The table shows one page of rows at a time, so a handler
 * that starts from a table row adds the page's start to reach the preview row.
 */
#include "ui/import_page.h"

#include <QComboBox>
#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QTableWidgetItem>
#include <QVBoxLayout>
#include <algorithm>
#include <exception>
#include <stdexcept>
#include <utility>
#include <vector>

#include "core/application.h"
#include "core/json_readers.h"
#include "core/messages.h"
#include "ui/field_dialog.h"
#include "ui/files.h"
#include "ui/import_editors.h"
#include "ui/main_window.h"
#include "ui/page_table.h"
#include "ui/section_card.h"
#include "ui/widget_kit.h"

namespace soleprop::qtui {
namespace {

// What the summary line and the commit button follow while one preview is on screen.
struct SummaryState {
  Window* window = nullptr;
  QPushButton* commit = nullptr;
  QLabel* summary = nullptr;
  // Preview index of the table's first row. toggle_import_row adds it to the table row, so row 3
  // of the second page, which starts at 12, is preview row 15.
  std::size_t start = 0;
  std::size_t end = 0;
};

// An absent flag reads as false: a row without "duplicate" counts as new, one without "include" as
// unticked.
bool row_flag(const json& row, std::string_view key) { return json_flag(row, key, false); }

// Recounts from the view state, not from the table, so ticks on pages that are not on screen count
// too and keep the commit button enabled. The preview must still be in the state, since at()
// throws without it.
void refresh_import_summary(const SummaryState& state) {
  const json& preview = state.window->view_state.at("import_preview");
  state.summary->setText(qstr(import_summary(preview, state.start, state.end)));
  state.commit->setEnabled(any_included(preview.at("rows")));
}

// A tick in the first column: the row's "include" follows it; nothing is rebuilt.
void toggle_import_row(const SummaryState& state, QTableWidgetItem* item) {
  // itemChanged reports a change of any cell. Only the first column carries ticks, and a stored
  // row is recognised by its missing checkable flag, which preview_table clears.
  if (item == nullptr || item->tableWidget() == nullptr || item->column() != 0 ||
      !(item->flags() & Qt::ItemIsUserCheckable))
    return;
  json& rows = state.window->view_state.at("import_preview").at("rows");
  rows.at(state.start + static_cast<std::size_t>(item->row()))["include"] = item->checkState() == Qt::Checked;
  refresh_import_summary(state);
}

// Space on a row: its tick turns over, as a click on the box turns it; a stored row has none.
void tick_import_row(Window& window, QTableWidget* table, int row) {
  QTableWidgetItem* item = table->item(row, 0);
  if (item == nullptr || !(item->flags() & Qt::ItemIsUserCheckable)) {
    window.show_message("Эта строка уже загружена.");
    return;
  }
  // Only the box is turned here. The change raises itemChanged, whose handler toggle_import_row
  // writes the new state into the preview and refreshes the summary.
  item->setCheckState(item->checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked);
}

// Affects the next load only. The preview on screen keeps the source it was loaded with, so
// nothing has to be redrawn.
void import_source_changed(Window& window, const QComboBox* combo) {
  window.view_state["import_source"] = combo->currentData().toString().toStdString();
}

// A double click opens the row editor, except in the tick column.
void open_import_row(Window& window, std::size_t start, int row, int column) {
  // The sign is tested before the cast, because a negative row would turn into a huge unsigned
  // index.
  if (row >= 0 && column > 0) edit_import_row(window, start + static_cast<std::size_t>(row));
}

void add_source_section(Window& window) {
  QVBoxLayout* section = window.section("Источник файла");
  QLayout* row = make_action_row();
  // The fallback "bank" must stay the same as in load_import_file, so that a selector nobody has
  // touched shows the source that a load will really use.
  QComboBox* source = window.combo({{"bank", "Выписка расчётного счёта", true}, {"pos", "Отчёт по продажам или POS", true}},
                                   json_text(window.view_state, "import_source", "bank"));
  source->setObjectName("importSource");
  source->setAccessibleName(tr("Источник файла Kaspi"));
  source->setMinimumWidth(250);
  // The selector is also the connection's context object, so the handler ends with it and the
  // captured pointer cannot outlive it.
  QObject::connect(source, &QComboBox::currentIndexChanged, source, [&window, source](int) {
    run_guarded(&window, [&window, source] { import_source_changed(window, source); });
  });
  row->addWidget(source);
  QPushButton* open = make_button(&window, "Открыть файл…", [&window] { choose_import_file(window); }, true);
  open->setObjectName("importOpen");
  row->addWidget(open);
  QPushButton* headings = make_button(&window, "Названия колонок…", [&window] { edit_import_headings(window); });
  headings->setObjectName("importHeadings");
  row->addWidget(headings);
  section->addLayout(row);
  section->addWidget(make_label(&window,
                                "Выгрузите выписку и отчёт продаж Kaspi за одни и те же даты. Файлы XLSX, CSV или 1С "
                                "можно перетащить в это окно.",
                                "muted"));
}

// Builds the table for preview rows start to end, with end excluded: first the texts, then the
// check boxes in column 0. Table row r stands for preview row start + r, which the handlers in
// add_preview_section rely on.
PageTable* preview_table(Window& window, const json& rows, std::size_t start, std::size_t end) {
  const json& kinds = json_member(window.snapshot, "kinds");
  const json& channels = json_member(window.snapshot, "channels");
  const std::string loaded = translate("Уже загружена");
  std::vector<std::vector<std::string>> cells;
  cells.reserve(end - start);
  for (std::size_t i = start; i < end; ++i) {
    const json& row = rows.at(i);
    cells.push_back({row_flag(row, "duplicate") ? loaded : std::string(), json_text(row, "date", ""),
                     json_text(row, "description", ""), money_text(json_value(row, "amount", 0)),
                     label_for(kinds, json_text(row, "kind", "")), label_for(channels, json_text(row, "channel", "")),
                     json_text(row, "point", "")});
  }
  PageTable* table = make_table(window,
                                {tr("Включить"), tr("Дата"), tr("Описание"), tr("Сумма"), tr("Назначение"), tr("Канал"),
                                 tr("Точка")},
                                cells, 2);
  table->setObjectName("importTable");
  table->setAccessibleName(tr("Операции для загрузки"));
  for (std::size_t i = start; i < end; ++i) {
    const json& row = rows.at(i);
    const int r = static_cast<int>(i - start);
    QTableWidgetItem* item = table->item(r, 0);
    // A check box needs an item to sit on, so one is created where the cell has none; setItem
    // hands it over to the table.
    if (item == nullptr) {
      item = new QTableWidgetItem;
      table->setItem(r, 0, item);
    }
    // A stored row gets no check box and cannot be ticked.
    if (row_flag(row, "duplicate")) {
      // The cleared flag is also the mark by which toggle_import_row and tick_import_row know a
      // stored row. No check state is set either, so the cell shows its text without a box.
      item->setFlags(item->flags() & ~Qt::ItemIsUserCheckable);
      continue;
    }
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable | Qt::ItemIsEnabled);
    item->setCheckState(row_flag(row, "include") ? Qt::Checked : Qt::Unchecked);
  }
  return table;
}

// Needs "import_preview" in the view state; show_import checks that before calling. The references
// below point into that state and serve only while the page is built, so the handlers capture the
// window and plain values instead.
void add_preview_section(Window& window) {
  const json& preview = window.view_state.at("import_preview");
  const json& rows = preview.at("rows");
  const std::size_t n = rows.size();
  const PageSpan span = page_span(n, window.view_state, "import_page");

  QVBoxLayout* section = window.section(format_message("Предпросмотр   {0}", json_text(preview, "name", "")));
  QLabel* summary = make_label(&window, import_summary(preview, span.start, span.end), "muted", false);
  section->addWidget(summary);
  const json& opening = json_member(preview, "opening_balance");
  const json& closing = json_member(preview, "closing_balance");
  // The balance line needs both ends; with either one null it is left out.
  if (!opening.is_null() && !closing.is_null())
    section->addWidget(make_label(
        &window, format_message("Остаток по файлу   {0} → {1}", money_text(opening), money_text(closing)), "muted", false));
  if (const json& warnings = json_member(preview, "warnings"); warnings.is_array())
    for (const json& warning : warnings)
      if (warning.is_string())
        section->addWidget(make_label(&window, translate_message(warning.get_ref<const std::string&>()), "warning", false));

  // Created before the buttons because the edit button's handler captures it, although it is
  // placed below them in the section.
  PageTable* table = preview_table(window, rows, span.start, span.end);
  const std::size_t start = span.start;

  QLayout* actions = make_action_row();
  // currentRow() is -1 while no cell is current, so the row is tested before it is turned into an
  // index.
  QPushButton* edit = make_button(&window, "Изменить строку…", [&window, table, start] {
    if (const int r = table->currentRow(); r >= 0) edit_import_row(window, start + static_cast<std::size_t>(r));
  });
  edit->setObjectName("importEditRow");
  // Stays disabled until the table reports a current row through the currentCellChanged connection
  // below.
  edit->setEnabled(false);
  actions->addWidget(edit);
  QPushButton* mark = make_button(&window, "Отметить все", [&window] { mark_import_rows(window, true); });
  mark->setObjectName("importMarkAll");
  actions->addWidget(mark);
  QPushButton* clear = make_button(&window, "Снять отметки", [&window] { mark_import_rows(window, false); });
  clear->setObjectName("importClearMarks");
  actions->addWidget(clear);
  add_paging_buttons(window, actions, "import_page", span, n);
  QPushButton* commit = make_button(&window, "Загрузить выбранные", [&window] { load_selected(window); }, true);
  commit->setObjectName("importCommit");
  actions->addWidget(commit);
  section->addLayout(actions);
  section->addWidget(table);

  // Can be filled only once both the button and the label exist. The itemChanged handler keeps its
  // own copy, as this local is gone when a tick arrives.
  const SummaryState state{&window, commit, summary, span.start, span.end};
  QObject::connect(table, &QTableWidget::currentCellChanged, edit, [&window, edit](int row, int, int, int) {
    run_guarded(&window, [edit, row] { enable_edit_button(edit, row); });
  });
  QObject::connect(table, &QTableWidget::cellDoubleClicked, table, [&window, start](int row, int column) {
    run_guarded(&window, [&window, start, row, column] { open_import_row(window, start, row, column); });
  });
  // Connected after preview_table has set the initial ticks, so filling the table does not run
  // toggle_import_row for each row.
  QObject::connect(table, &QTableWidget::itemChanged, table, [&window, state](QTableWidgetItem* item) {
    run_guarded(&window, [&state, item] { toggle_import_row(state, item); });
  });
  // By keys: Enter opens the row editor as a double click does, Space ticks the row wherever its current cell is.
  on_row_keys(
      table,
      [&window, start](int row) {
        run_guarded(&window, [&window, start, row] { edit_import_row(window, start + static_cast<std::size_t>(row)); });
      },
      [&window, table](int row) { run_guarded(&window, [&window, table, row] { tick_import_row(window, table, row); }); });
  // The label already has its text; this call gives the commit button its first enabled state.
  refresh_import_summary(state);
}

}  // namespace

// Qt reports row -1 when the table has no current cell.
void enable_edit_button(QPushButton* button, int current_row) { button->setEnabled(current_row >= 0); }

// With 14 rows and 12 to a page the last page is 13 / 12 = 1. A stored page of 5 is cut to 1,
// which gives start 12 and end 14.
PageSpan page_span(std::size_t count, const json& view_state, std::string_view key) {
  // Counting from count - 1 keeps an exact multiple from adding an empty page: 24 rows end at page
  // 23 / 12 = 1. Zero is handled apart because the unsigned subtraction would wrap.
  const std::size_t last = count == 0 ? 0 : (count - 1) / import_page_rows;
  const std::int64_t stored = json_integer(view_state, key, 0);
  PageSpan span;
  // The negative value is raised to 0 before the cast; cast first, it would become a huge page and
  // land on the last one.
  span.page = std::min(static_cast<std::size_t>(std::max<std::int64_t>(stored, 0)), last);
  span.start = span.page * import_page_rows;
  span.end = std::min(count, span.start + import_page_rows);
  return span;
}

void add_paging_buttons(Window& window, QLayout* row, const std::string& key, const PageSpan& span,
                        std::size_t count) {
  // The key is captured by value: callers pass a literal, and the temporary string made from it is
  // gone by the time of the click.
  const auto go_to = [&window, key](std::size_t page) {
    return [&window, key, page] {
      window.view_state[key] = page;
      window.rebuild_page();
    };
  };
  // Both buttons hold their places while there is more than one page: the one
  // that leads nowhere is hidden but keeps its room, so that a second click at
  // the same place goes on the same way.
  if (count <= import_page_rows) return;
  const auto add = [&](const char* text, const char* name, std::size_t page, bool shown) {
    QPushButton* button = make_button(&window, text, go_to(page));
    button->setObjectName(name);
    QSizePolicy policy = button->sizePolicy();
    policy.setRetainSizeWhenHidden(true);
    button->setSizePolicy(policy);
    if (!shown) button->hide();
    row->addWidget(button);
  };
  // The argument is computed even when the button is hidden, so the first page needs the guard
  // against wrapping below zero.
  add("Назад", "pageBack", span.page > 0 ? span.page - 1 : 0, span.page > 0);
  add("Дальше", "pageNext", span.page + 1, span.end < count);
}

std::size_t count_included(const json& rows) {
  return static_cast<std::size_t>(
      std::count_if(rows.begin(), rows.end(), [](const json& row) { return row_flag(row, "include"); }));
}

// Looks at "include" alone. That is enough because loading, marking, ticking and the row editor
// all leave stored rows unticked.
bool any_included(const json& rows) {
  return std::any_of(rows.begin(), rows.end(), [](const json& row) { return row_flag(row, "include"); });
}

// The bounds are zero-based with the end excluded, while the text counts from one with the end
// included: start 12 and end 14 read as rows 13–14. An empty preview gets no row range, which
// would otherwise read 1–0.
std::string import_summary(const json& preview, std::size_t start, std::size_t end) {
  const json& rows = preview.at("rows");
  const std::size_t n = rows.size();
  const std::string source =
      translate(json_text(preview, "source", "") == "bank" ? "Расчётный счёт" : "Отчёт продаж");
  std::string text = format_message("{0}   •   Выбрано {1} из {2}", source, count_included(rows), n);
  if (n > 0) text += format_message("   •   Строки {0}–{1}", start + 1, end);
  return text;
}

void show_import(Window& window) {
  add_source_section(window);
  if (!window.view_state.is_object() || !window.view_state.contains("import_preview")) {
    QVBoxLayout* section = window.section("Предпросмотр операций");
    section->addWidget(
        make_label(&window, "После выбора файла здесь появятся операции и результаты проверки.", "muted"));
    return;
  }
  add_preview_section(window);
}

void choose_import_file(Window& window) {
  const std::vector<FieldOption> filters = {
      {"*.xlsx *.xlsm *.csv *.tsv *.txt *.1c", "Выгрузки Kaspi", true},
      {"*.xlsx *.xlsm", "Книга Excel", true},
      {"*.csv *.tsv", "Табличный текст", true},
      {"*.txt *.1c", "Формат 1С", true},
      {"*", "Все файлы", true},
  };
  // Without a chosen path nothing is loaded and the current preview stays.
  if (const auto path = open_file_dialog(&window, filters)) load_import_file(window, *path);
}

void load_import_file(Window& window, const std::filesystem::path& path) {
  const std::string source = json_text(window.view_state, "import_source", "bank");
  const json headings = json_value(window.view_state, "import_headings", json::object());
  // The name's bytes as the system gave them: paths are built from UTF-8 texts.
  const std::string name = path.filename().string();
  json preview = window.app.preview_import(read_import_file(path), name, source, headings);
  const std::string point = default_point(window);
  // Kept with the preview because the selector may change afterwards, while import_summary must go
  // on naming the source of these rows.
  preview["source"] = source;
  for (json& row : preview.at("rows")) {
    // New rows start ticked and stored rows unticked, whatever the reader returned under
    // "include".
    row["include"] = !row_flag(row, "duplicate");
    // The default point only fills a gap; a point already given in the row is kept.
    if (json_text_ref(row, "point").empty()) row["point"] = point;
  }
  // The state is replaced only now, when reading, parsing and filling in the defaults are done. A
  // throw above leaves the old preview as it was.
  window.view_state["import_preview"] = std::move(preview);
  window.view_state["import_page"] = 0;
  window.rebuild_page();
  // The rows are what the user works on next: the keys start on the first one.
  if (auto* table = window.page->findChild<PageTable*>(QStringLiteral("importTable")); table && table->rowCount() > 0) {
    // Making the cell current also raises currentCellChanged, which enables the edit button.
    table->setCurrentCell(0, 0);
    give_focus(table);
  }
  window.show_message("Предпросмотр готов. Проверьте назначения и отметьте операции для загрузки.");
}

void mark_import_rows(Window& window, bool on) {
  // With `on` false the whole expression is false, so every row is cleared; with `on` true the
  // stored rows still stay unticked.
  for (json& row : window.view_state.at("import_preview").at("rows"))
    row["include"] = on && !row_flag(row, "duplicate");
  // The boxes, the summary and the commit button are drawn from the state, so a rebuild brings
  // them all in line.
  window.rebuild_page();
}

void load_selected(Window& window) {
  const json& preview = window.view_state.at("import_preview");
  const json& rows = preview.at("rows");
  // Holds one entry for each preview row, so an entry's index equals its row's index. With the
  // first and third of three rows ticked it becomes [first, null, third].
  json taken = json::array();
  taken.get_ref<json::array_t&>().reserve(rows.size());
  bool any = false;
  for (const json& row : rows) {
    if (row_flag(row, "include") && !row_flag(row, "duplicate")) {
      taken.push_back({{"kind", json_text(row, "kind", "")},
                       {"channel", json_text(row, "channel", "")},
                       {"point", json_text(row, "point", "")},
                       {"settlement_date", json_text(row, "settlement_date", "")}});
      any = true;
    } else {
      taken.push_back(nullptr);
    }
  }
  // Thrown before anything is written or erased, so the preview remains as it was.
  if (!any) throw std::runtime_error(translate("Отметьте хотя бы одну новую операцию."));
  // If the write throws, the erasing below is not reached and the user keeps the preview with its
  // ticks.
  const json result = window.app.write("commit", {{"key", json_text(preview, "key", "")}, {"rows", std::move(taken)}});
  // `preview` and `rows` refer into this entry and must not be used from here on.
  window.view_state.erase("import_preview");
  window.view_state.erase("import_page");
  // The rows are stored now: say so first, so that a failing redraw below is not
  // taken for a failed commit.
  window.show_message(format_message("Загружено операций: {0}.", json_integer(result, "added", 0)));
  // A failure to show the page is held back so that refresh() still runs, and is thrown again
  // afterwards.
  std::exception_ptr failure;
  try {
    window.show_page(2);
  } catch (const std::exception&) {
    failure = std::current_exception();
  }
  window.refresh();
  if (failure) std::rethrow_exception(failure);
}

}  // namespace soleprop::qtui
