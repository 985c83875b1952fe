#pragma once
// The payroll page on a book of its own: the window shown on a month of 2026,
// and helpers that fill and save field dialogs and answer the dialogs stacked
// on them, each recognised by its title.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <functional>
#include <memory>
#include <string>

#include "core/json_readers.h"
#include "ui/main_window.h"
#include "ui/page_table.h"
#include "ui/widget_kit.h"
#include "ui/window_fixture.h"

namespace soleprop::testing::payroll {

inline QString q(const char* text) { return QString::fromUtf8(text); }

// Runs `answer` once the active modal widget is a visible one titled with the
// translation of `title`; fails the test when none comes within ten seconds.
inline void when_modal(const char* title, std::function<void(QWidget*)> answer) {
  const QString wanted = qtui::tr(title);
  const int generation = modal_generation();
  auto since = std::make_shared<QElapsedTimer>();
  since->start();
  auto check = std::make_shared<std::function<void()>>();
  *check = [=, weak = std::weak_ptr<std::function<void()>>(check)] {
    if (generation != modal_generation()) return;
    QWidget* modal = QApplication::activeModalWidget();
    if (modal != nullptr && modal->isVisible() && modal->windowTitle() == wanted) {
      answer(modal);
      return;
    }
    if (since->elapsed() > 10000) {
      ADD_FAILURE() << "no dialog \"" << wanted.toStdString() << "\" came";
      // Closes whatever blocks, so that the test ends instead of hanging.
      if (auto* dialog = qobject_cast<QDialog*>(modal)) dialog->reject();
      return;
    }
    if (auto again = weak.lock()) QTimer::singleShot(10, [again] { (*again)(); });
  };
  QTimer::singleShot(10, [check] { (*check)(); });
}

// The text of the next warning box titled `title`, which is closed.
struct Box {
  bool shown = false;
  QString text;
  Qt::TextFormat format = Qt::AutoText;
};
inline std::shared_ptr<Box> expect_box(const char* title) {
  auto box = std::make_shared<Box>();
  when_modal(title, [box](QWidget* modal) {
    auto* message = qobject_cast<QMessageBox*>(modal);
    ASSERT_NE(message, nullptr);
    box->shown = true;
    box->text = message->text();
    box->format = message->textFormat();
    message->done(QMessageBox::Ok);
  });
  return box;
}

template <typename T>
T* child(QWidget* dialog, const char* name) {
  T* found = dialog->findChild<T*>(q(name));
  EXPECT_NE(found, nullptr) << name;
  return found;
}

inline void set_text(QWidget* dialog, const char* name, const char* text) {
  if (auto* edit = child<QLineEdit>(dialog, name)) edit->setText(q(text));
}
inline QString text_in(QWidget* dialog, const char* name) {
  auto* edit = child<QLineEdit>(dialog, name);
  return edit != nullptr ? edit->text() : QString();
}
inline void set_check(QWidget* dialog, const char* name, bool on) {
  if (auto* box = child<QCheckBox>(dialog, name)) box->setChecked(on);
}
inline void choose(QWidget* dialog, const char* name, const QVariant& data) {
  if (auto* box = child<QComboBox>(dialog, name)) box->setCurrentIndex(box->findData(data));
}

// Clicks the dialog's own Save or Cancel (not those of a dialog stacked on it).
inline void press(QWidget* dialog, QDialogButtonBox::StandardButton which) {
  const auto boxes = dialog->findChildren<QDialogButtonBox*>(QString(), Qt::FindDirectChildrenOnly);
  ASSERT_FALSE(boxes.isEmpty()) << dialog->windowTitle().toStdString();
  QTest::mouseClick(boxes.front()->button(which), Qt::LeftButton);
}
inline void save(QWidget* dialog) { press(dialog, QDialogButtonBox::Save); }
inline void cancel(QWidget* dialog) { press(dialog, QDialogButtonBox::Cancel); }

// A push button of `root` by its translated text.
inline QPushButton* button(QWidget* root, const char* text) {
  for (QPushButton* candidate : root->findChildren<QPushButton*>()) {
    if (candidate->text() == qtui::tr(text)) return candidate;
  }
  ADD_FAILURE() << "no button " << text;
  return nullptr;
}
inline void press_button(QWidget* root, const char* text) {
  if (QPushButton* found = button(root, text)) QTest::mouseClick(found, Qt::LeftButton);
}

// The window on the payroll page of one month of 2026.
class PayrollWindow {
 public:
  explicit PayrollWindow(const std::string& month = "2026-03") {
    qtui::Window& shown = window();
    shown.period_start = month + "-01";
    shown.period_end = month_range(month).second;
    shown.refresh();
    shown.show_page(3);
    shown.show();
    settle();
  }
  qtui::Window& window() { return fixture_.window(); }
  Application& app() { return fixture_.app(); }
  const json& snapshot() { return window().snapshot; }

  std::int64_t add_employee(const json& card) {
    json payload = card;
    if (!payload.contains("name")) payload["name"] = "Нурланова Асель";
    return json_integer(app().write("employee", payload), "id", 0);
  }
  void accrue(std::int64_t employee, const std::string& month, const char* gross, json extra = json::object()) {
    extra["month"] = month;
    extra["employee"] = employee;
    extra["gross"] = gross;
    app().write("payroll", extra);
  }
  // Takes a new snapshot after writes made behind the window's back.
  void reload() {
    window().refresh();
    settle();
  }

  qtui::PageTable* table(const char* name) { return window().page->findChild<qtui::PageTable*>(q(name)); }
  // Presses a page button; its dialogs must be answered before, with when_modal.
  void press_page(const char* text) { press_button(window().page, text); }
  QString message() {
    QLabel* line = find<QLabel>(window(), "message");
    return line != nullptr && line->isVisible() ? line->text() : QString();
  }

 private:
  WindowFixture fixture_;
};

// The cell texts of a table row.
inline std::vector<std::string> row_texts(QTableWidget* table, int row) {
  std::vector<std::string> texts;
  for (int column = 0; column < table->columnCount(); ++column) {
    QTableWidgetItem* item = table->item(row, column);
    texts.push_back(item != nullptr ? item->text().toStdString() : std::string());
  }
  return texts;
}

inline void double_click_row(QTableWidget* table, int row) {
  table->scrollToItem(table->item(row, 0));
  const QRect cell = table->visualItemRect(table->item(row, 0));
  QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, cell.center());
  QTest::mouseDClick(table->viewport(), Qt::LeftButton, {}, cell.center());
}

}  // namespace soleprop::testing::payroll
