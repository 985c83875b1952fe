#pragma once
// The window on a temporary book for the tests of the tax and settings pages,
// with helpers that drive it as a user would: buttons clicked by their texts,
// modal dialogs answered from a timer, field dialogs filled by their keys.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "ui/window_fixture.h"
#include "core/json_readers.h"
#include "ui/pages/page_routines.h"
#include "translation/interface_language.h"
#include "translation/translation.h"
#include "ui/files.h"
#include "ui/widget_kit.h"

namespace soleprop::testing {

// Bumped when a test's window goes, so that an answer armed by one test never
// answers a dialog of the next one.
inline int& answer_generation() {
  static int generation = 0;
  return generation;
}

// Runs `answer` on the next modal widget that is not `current` once it is active;
// fails the test when none comes within ten seconds.
inline void answer_modal(std::function<void(QWidget*)> answer, QWidget* current = QApplication::activeModalWidget()) {
  auto* timer = new QTimer(QCoreApplication::instance());
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  const int generation = answer_generation();
  QObject::connect(timer, &QTimer::timeout, timer, [timer, answer = std::move(answer), current, until, generation] {
    QWidget* modal = QApplication::activeModalWidget();
    const bool stale = generation != answer_generation();
    if (!stale && modal != nullptr && modal != current && modal->isVisible()) {
      timer->stop();
      timer->deleteLater();
      answer(modal);
    } else if (stale || std::chrono::steady_clock::now() > until) {
      timer->stop();
      timer->deleteLater();
      if (!stale) ADD_FAILURE() << "no modal dialog came";
    }
  });
  timer->start(10);
}

// A double click on the first cell of a table row, as the mouse makes it.
inline void double_click_row(QTableWidget* table, int row) {
  table->window()->show();
  QTest::qWait(20);
  const QPoint cell = table->visualItemRect(table->item(row, 0)).center();
  QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, cell);
  QTest::mouseDClick(table->viewport(), Qt::LeftButton, {}, cell);
}

// The push button of `root` whose text is the translation of `text`.
inline QPushButton* button(QWidget* root, const char* text) {
  for (QPushButton* candidate : root->findChildren<QPushButton*>()) {
    if (candidate->text() == qtui::tr(text) && candidate->isVisible()) return candidate;
  }
  for (QPushButton* candidate : root->findChildren<QPushButton*>()) {
    if (candidate->text() == qtui::tr(text)) return candidate;
  }
  return nullptr;
}

inline void click(QWidget* root, const char* text) {
  QPushButton* found = button(root, text);
  ASSERT_NE(found, nullptr) << text;
  found->click();
}

template <typename Widget>
Widget* child(QWidget* root, const char* name) {
  return root->findChild<Widget*>(QString::fromUtf8(name));
}

inline void set_text(QWidget* dialog, const char* key, const std::string& text) {
  auto* edit = child<QLineEdit>(dialog, key);
  ASSERT_NE(edit, nullptr) << key;
  edit->setText(QString::fromStdString(text));
}

inline void set_check(QWidget* dialog, const char* key, bool on) {
  auto* box = child<QCheckBox>(dialog, key);
  ASSERT_NE(box, nullptr) << key;
  box->setChecked(on);
}

inline void choose(QWidget* dialog, const char* key, const char* value) {
  auto* list = child<QComboBox>(dialog, key);
  ASSERT_NE(list, nullptr) << key;
  const int index = list->findData(QString::fromUtf8(value));
  ASSERT_GE(index, 0) << key << " " << value;
  list->setCurrentIndex(index);
}

inline std::string text_of(QWidget* dialog, const char* key) {
  if (auto* edit = child<QLineEdit>(dialog, key)) return edit->text().toStdString();
  if (auto* list = child<QComboBox>(dialog, key)) return list->currentData().toString().toStdString();
  ADD_FAILURE() << "no field " << key;
  return {};
}

inline std::string message_text(QWidget* box) {
  auto* message = qobject_cast<QMessageBox*>(box);
  return message != nullptr ? message->text().toStdString() : std::string("<not a message box>");
}

// Presses Save in a field dialog whose save is refused: returns the warning's text
// and leaves the dialog open. `then` runs on the dialog afterwards.
inline void save_refused(QWidget* dialog, std::string* message, std::function<void(QWidget*)> then) {
  answer_modal(
      [dialog, message, then = std::move(then)](QWidget* box) {
        *message = message_text(box);
        box->close();
        QTimer::singleShot(0, dialog, [dialog, then] { then(dialog); });
      },
      dialog);
  click(dialog, "Сохранить");
}

// The labels of the current page, in the order of the widget tree.
inline std::vector<std::string> label_texts(QWidget* root) {
  std::vector<std::string> texts;
  for (QLabel* label : root->findChildren<QLabel*>()) texts.push_back(label->text().toStdString());
  return texts;
}

inline bool has_label(QWidget* root, const std::string& text) {
  for (const std::string& shown : label_texts(root)) {
    if (shown == text) return true;
  }
  return false;
}

// The window of the shared fixture in the Russian interface, with the period and page to show.
class PageWindow {
 public:
  explicit PageWindow(const std::string& rules_url = closed_rules_url) : fixture_(rules_url) {
    i18n::apply_language(0);
    fixture_.window();
  }
  ~PageWindow() {
    ++answer_generation();
    qtui::clear_dialog_answers();
    fixture_.close_window();
    i18n::apply_language(0);
  }

  qtui::Window& window() { return fixture_.window(); }
  Application& app() { return fixture_.app(); }
  const std::filesystem::path& folder() const { return fixture_.folder(); }
  QWidget* page() { return window().page; }

  // Shows the period and the page, with a new snapshot.
  void show(int page, const std::string& start, const std::string& end) {
    window().period_start = start;
    window().period_end = end;
    window().show_page(page);
    window().refresh();
  }
  json settings() { return app().book.settings(); }
  std::string status_line() { return child<QLabel>(&window(), "message")->text().toStdString(); }

 private:
  WindowFixture fixture_;
};

}  // namespace soleprop::testing
