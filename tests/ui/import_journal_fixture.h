#pragma once
// The import and journal pages in the real window over a book of 2026: files
// opened through the dialog seam, statements written as small files, and the
// field dialog answered as a user fills it in.
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QEventLoop>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <functional>
#include <string>
#include <vector>

#include "test_support.h"
#include "ui/files.h"
#include "ui/page_table.h"
#include "window_fixture.h"

namespace soleprop::testing {

class PagesFixture : public ::testing::Test {
 protected:
  ~PagesFixture() override { qtui::clear_dialog_answers(); }

  // The window over the whole of 2026, shown (so that cells have places to click), on `page`.
  qtui::Window& window(int page = 1) {
    qtui::Window& window = book.window();
    if (window.period_start != "2026-01-01") {
      window.period_start = "2026-01-01";
      window.period_end = "2026-12-31";
      window.refresh();
      window.show();
    }
    window.show_page(page);
    settle();
    return window;
  }

  std::filesystem::path file(const std::string& name, const std::string& bytes) {
    const auto path = files.path() / name;
    write_file(path, bytes);
    return path;
  }

  // "Открыть файл…" answered with `path`.
  void open(const std::filesystem::path& path) {
    qtui::set_next_file_dialog_answer(qtui::from_path(path));
    click(*book.window().page, "importOpen", "");
    settle();
  }

  qtui::PageTable* table(const char* name) { return find<qtui::PageTable>(*book.window().page, name); }

  // The muted labels of the page in order (the import page's summary is the second).
  QString muted(int index) {
    const auto labels = find_all<QLabel>(*book.window().page, "muted");
    return index < labels.size() ? labels[index]->text() : QString();
  }

  QString status() { return text_of(find<QLabel>(book.window(), "message")); }

  const json& preview() { return book.window().view_state.at("import_preview"); }

  WindowFixture book;
  TemporaryFolder files;
};

// A bank statement of the current account as delimited text: the opening
// balance, `rows` credits of 100,00 ₸ on consecutive days of March 2026 and the
// closing balance.
inline std::string bank_csv(int rows, const std::string& purpose = "Оплата от покупателя № ") {
  std::string text = "Выписка по счету KZ12722C000012345678\r\nВходящий остаток на 01.03.2026;1 000,00\r\n"
                     "Дата операции;Дебет;Кредит;Назначение платежа;Номер документа\r\n";
  for (int i = 1; i <= rows; ++i)
    text += (i < 10 ? "0" : "") + std::to_string(i) + ".03.2026;;100,00;" + purpose + std::to_string(i) + ";" +
            std::to_string(500 + i) + "\r\n";
  text += "Исходящий остаток на 31.03.2026;" + std::to_string(1000 + rows * 100) + ",00\r\n";
  return text;
}

// Runs the action inside a running event loop, as the program runs every handler:
// a page deleted under a failing handler then goes only once control is back
// in that loop, not in the warning box's own loop.
inline void in_event_loop(const std::function<void()>& action) {
  QEventLoop loop;
  QTimer::singleShot(0, &loop, [&] {
    action();
    loop.quit();
  });
  loop.exec();
}

// The open modal dialog's editor of field `key`.
template <typename T>
T* field(QWidget* dialog, const char* key) {
  return dialog->findChild<T*>(QString::fromUtf8(key));
}

inline void set_text(QWidget* dialog, const char* key, const char* text) {
  if (auto* edit = field<QLineEdit>(dialog, key)) edit->setText(QString::fromUtf8(text));
  else ADD_FAILURE() << "no line edit " << key;
}

inline void choose(QWidget* dialog, const char* key, const char* value) {
  auto* box = field<QComboBox>(dialog, key);
  ASSERT_NE(box, nullptr) << key;
  const int index = box->findData(QString::fromUtf8(value));
  ASSERT_GE(index, 0) << key << " has no " << value;
  box->setCurrentIndex(index);
}

inline void press_save(QWidget* dialog) {
  auto* buttons = dialog->findChild<QDialogButtonBox*>();
  ASSERT_NE(buttons, nullptr);
  QTest::mouseClick(buttons->button(QDialogButtonBox::Save), Qt::LeftButton);
}

// Presses Save expecting a refusal: the box's text, the dialog still open.
inline QString refused_save(QWidget* dialog) {
  auto seen = std::make_shared<BoxSeen>();
  answer_next_box(seen);
  press_save(dialog);
  EXPECT_TRUE(dialog->isVisible());
  EXPECT_EQ(seen->format, Qt::PlainText);
  return seen->text;
}

// The texts of a table's rows, cell by cell.
inline std::vector<std::vector<std::string>> cells(const QTableWidget* table) {
  std::vector<std::vector<std::string>> rows;
  if (table == nullptr) return rows;
  for (int r = 0; r < table->rowCount(); ++r) {
    rows.emplace_back();
    for (int c = 0; c < table->columnCount(); ++c)
      rows.back().push_back(table->item(r, c) != nullptr ? table->item(r, c)->text().toStdString() : "");
  }
  return rows;
}

// Double-clicks a cell of a shown table with the mouse.
inline void double_click(QTableWidget* table, int row, int column) {
  ASSERT_NE(table, nullptr);
  table->scrollToItem(table->item(row, column));
  const QPoint at = table->visualItemRect(table->item(row, column)).center();
  QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, at);
  QTest::mouseDClick(table->viewport(), Qt::LeftButton, {}, at);
}

// Tab from where the focus is until `done` holds for the focus widget (at most 40 steps);
// the widgets passed on the way, the last one included.
inline std::vector<QWidget*> tab_until(const std::function<bool(QWidget*)>& done, bool back = false) {
  std::vector<QWidget*> passed;
  for (int step = 0; step < 40; ++step) {
    QTest::keyClick(QApplication::focusWidget(), back ? Qt::Key_Backtab : Qt::Key_Tab);
    passed.push_back(QApplication::focusWidget());
    if (passed.back() == nullptr || done(passed.back())) break;
  }
  return passed;
}

// The window takes the keys, as the system gives them to a window that opens
// or that a closed dialog leaves on top; the offscreen platform may not.
inline void activate(QWidget* window) {
  window->activateWindow();
  QApplication::setActiveWindow(window);
  settle();
}

// Types a text into the focused editor as the keyboard of its language does.
inline void type_text(QWidget* editor, const char* text) {
  QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString::fromUtf8(text));
  QApplication::sendEvent(editor, &press);
}

// Whether the page shows the button of this object name (a pager's button may be there, hidden, keeping its place).
inline bool shown_button(const QWidget& page, const char* name) {
  const auto* button = find<QPushButton>(page, name);
  return button != nullptr && !button->isHidden();
}

inline bool named(QWidget* widget, const char* name) { return widget->objectName() == QString::fromUtf8(name); }

inline void press(Qt::Key key) {
  QTest::keyClick(QApplication::focusWidget(), key);
  settle();
}

}  // namespace soleprop::testing
