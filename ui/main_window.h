#pragma once
// The main window: the sidebar of six pages, the header, the period bar, one
// scrolling page area rebuilt from the period's snapshot, and the status line.
#include <QDate>
#include <QMainWindow>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/json.h"
#include "core/parallel_parts.h"

class QButtonGroup;
class QComboBox;
class QDragEnterEvent;
class QDropEvent;
class QFrame;
class QLabel;
class QScrollArea;
class QTimer;
class QVBoxLayout;
class QWidget;

namespace soleprop {
class Application;
struct FormPreview;
}  // namespace soleprop

namespace soleprop::qtui {

class DateEdit;
struct Field;
struct FieldOption;

// The first size of the window on a screen whose free area (without the
// task bar) is `available`: 1260 x 850 where that fits with the window's frame,
// never larger than the free area with the frame.
QSize first_window_size(QSize available);
// The smallest size of the window there: 940 x 620, or less where the free
// area with the frame is smaller (a laptop screen at 125 % or more).
QSize smallest_window_size(QSize available);

class Window : public QMainWindow {
 public:
  // Builds the window and takes the first snapshot of the current month; a
  // failing first snapshot is shown on the status line instead of ending the
  // program, so that the data can still be mended. Does not show the window.
  Window(Application& app, std::filesystem::path data_folder);
  ~Window() override;

  // Creates the whole content of the window from the current members.
  void build();
  // Switches to page `index` (0 to 5) without taking a new snapshot.
  void show_page(int index);
  // Takes a new snapshot of the period, updates the header and rebuilds the page.
  void refresh();
  // Rebuilds the current page from the current snapshot.
  void rebuild_page();
  // Takes the period from the two date edits, checks it and refreshes.
  void apply_period();
  // Switches the interface language (0 Russian, 1 Kazakh, 2 English, 3 Uzbek) and rebuilds the window.
  void set_language(int language);
  // Puts the translated text on the status line; an empty text hides the line.
  void show_message(std::string text);
  // Puts a failure's message (made at run time, translated as the warning box
  // translates it) on the status line in place of what an earlier action said.
  void show_failure(std::string_view message);

  // Page 0: profit, money, shortcuts and the newest operations.
  void overview();

  // The field dialog: the collected values after a successful Save, empty when cancelled.
  std::optional<json> edit(std::string title, std::vector<Field> fields, std::function<void(const json&)> callback);
  // Saves the bytes at the target; refuses the program's own files; throws on failure.
  void write_file(const std::filesystem::path& target, const std::string& bytes);
  // Asks for a target and saves the book's backup copy there.
  void backup_database();
  // The modal report preview with printing and saving as HTML.
  void preview_report(std::string title, std::string html, const FormPreview* preview);
  // A new section card at the end of the current page; its content goes into the returned layout.
  QVBoxLayout* section(std::string title);
  // A combo box on the current page, not yet in any layout.
  QComboBox* combo(const std::vector<FieldOption>& options, std::string_view current);

  // The shown page, 0 to 5.
  int current_page() const { return page_index; }
  // Waits until the snapshots the window let go are freed, and gives the
  // memory back to the system.
  void finish_letting_go();

  Application& app;
  std::filesystem::path data_folder;
  json snapshot;
  json view_state;
  std::string period_start;
  std::string period_end;
  QWidget* page = nullptr;
  QVBoxLayout* page_layout = nullptr;

 protected:
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  // Every 1,300 ms: on the settings page, while the rates are being checked,
  // a new snapshot adopted once the check has ended.
  void poll_refresh();
  // The first size and place of the window, within the free area of its screen.
  void place_on_screen();
  // Scrolls the page to the remembered position as far as the page reaches.
  void restore_scroll();
  // Where the user has the page: a position still waiting to be restored, else the scroll bar's.
  int scroll_place() const;
  void open_partner_site();
  // A preset of the period bar: the block of `months` months around the end date.
  void select_block(int months);
  // The period as the two date fields show it; throws when it is none the window takes.
  std::pair<QDate, QDate> typed_period() const;

  int page_index = 0;
  QFrame* period_bar = nullptr;
  QLabel* title_label = nullptr;
  QLabel* subtitle_label = nullptr;
  QLabel* business_label = nullptr;
  QLabel* message_label = nullptr;
  // Above the status line, for the window's life, while the book cannot be written.
  QLabel* read_only_label = nullptr;
  DateEdit* start_edit = nullptr;
  DateEdit* end_edit = nullptr;
  QScrollArea* scroll = nullptr;
  QButtonGroup* nav = nullptr;
  QTimer* poll_timer = nullptr;
  // The scroll position a rebuilt page returns to once it is tall enough; -1 when none.
  int pending_scroll = -1;
  // Ends the wait for that position once the page has had time to settle.
  QTimer* scroll_timer = nullptr;
  // Set when the poll's own snapshot failed: the poll rests until a refresh succeeds.
  bool poll_failed = false;
  // A long view's snapshot, let go while the next page is already shown.
  Disposal letting_go;
};

}  // namespace soleprop::qtui
