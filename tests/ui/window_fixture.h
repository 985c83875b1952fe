#pragma once
// The main window on a book of its own, for the interface tests: a temporary
// data folder, an Application on it, the Window, a small book written through
// Application::write, and helpers that drive the widgets as a user would.
//
//   testing::WindowFixture fixture;            // empty book, no window yet
//   testing::write_small_book(fixture.app());  // optional
//   qtui::Window& window = fixture.window();   // opened on first use
//   testing::answer_next_modal([](QWidget* dialog) { ... });
//   testing::click(window, "nav", "Зарплата");
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPixmap>
#include <QLabel>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QVariant>
#include <QWidget>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "application_fixture.h"
#include "core/application.h"
#include "core/text_functions.h"
#include "ui/main_window.h"

namespace soleprop::testing {

// Bumped by every fixture that ends, so that an answer armed by one test
// never answers a dialog of the next one.
inline int& modal_generation() {
  static int generation = 0;
  return generation;
}

class WindowFixture {
 public:
  // The book's requisites point the rules worker at `rules_url`; the default
  // refuses at once on this machine, so no check leaves it.
  explicit WindowFixture(const std::string& rules_url = closed_rules_url) {
    if (!folder_.isValid()) throw std::runtime_error("no temporary folder");
    path_ = std::filesystem::path(folder_.path().toStdString());
    prepare_book(path_, rules_url);
    app_ = std::make_unique<Application>(path_);
  }
  ~WindowFixture() {
    window_.reset();
    ++modal_generation();
    // Pages scheduled for deletion go now, while the application still lives.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  WindowFixture(const WindowFixture&) = delete;
  WindowFixture& operator=(const WindowFixture&) = delete;

  const std::filesystem::path& folder() const { return path_; }
  Application& app() { return *app_; }
  // The window, built on first use over the book as it is then.
  qtui::Window& window() {
    if (!window_) window_ = std::make_unique<qtui::Window>(*app_, path_);
    return *window_;
  }
  bool has_window() const { return window_ != nullptr; }
  void close_window() { window_.reset(); }

 private:
  QTemporaryDir folder_;
  std::filesystem::path path_;
  std::unique_ptr<Application> app_;
  std::unique_ptr<qtui::Window> window_;
};

// Answers the next modal widget (a dialog or a message box) once it is active:
// checks every 10 ms for up to `limit_ms`, then gives up.
inline void answer_next_modal(std::function<void(QWidget*)> answer, int limit_ms = 10000) {
  struct Pending {
    std::function<void(QWidget*)> answer;
    QElapsedTimer since;
    int limit_ms;
    int generation;
  };
  auto pending = std::make_shared<Pending>(Pending{std::move(answer), {}, limit_ms, modal_generation()});
  pending->since.start();
  auto check = std::make_shared<std::function<void()>>();
  *check = [pending, weak = std::weak_ptr<std::function<void()>>(check)] {
    if (pending->generation != modal_generation()) return;
    if (QWidget* modal = QApplication::activeModalWidget()) {
      pending->answer(modal);
      return;
    }
    if (pending->since.elapsed() > pending->limit_ms) return;
    if (auto again = weak.lock()) QTimer::singleShot(10, [again] { (*again)(); });
  };
  // The timer's functor keeps the check alive until it is answered or gives up.
  QTimer::singleShot(10, [check] { (*check)(); });
}

// What a message box showed: its text, its text format and its title.
struct BoxSeen {
  bool shown = false;
  QString title;
  QString text;
  Qt::TextFormat format = Qt::AutoText;
};

// Records the next message box into `seen` and closes it with its default
// (or escape) button; a modal widget that is not a message box is rejected.
inline void answer_next_box(std::shared_ptr<BoxSeen> seen, int limit_ms = 10000) {
  answer_next_modal(
      [seen](QWidget* modal) {
        if (auto* box = qobject_cast<QMessageBox*>(modal)) {
          seen->shown = true;
          seen->title = box->windowTitle();
          seen->text = box->text();
          seen->format = box->textFormat();
          box->done(QMessageBox::Ok);
        } else if (auto* dialog = qobject_cast<QDialog*>(modal)) {
          dialog->reject();
        }
      },
      limit_ms);
}

// The text a widget shows (labels, buttons, anything with a "text" property).
inline QString text_of(const QObject* widget) {
  return widget != nullptr ? widget->property("text").toString() : QString();
}

// The first child of `root` of type T with this object name (any when empty)
// whose text equals `text` (any when empty); null when there is none.
template <typename T = QWidget>
T* find(const QObject& root, const QString& name, const QString& text = {}) {
  for (T* child : root.findChildren<T*>(name)) {
    if (text.isEmpty() || text_of(child) == text) return child;
  }
  return nullptr;
}
template <typename T = QWidget>
T* find(const QObject& root, const char* name, const char* text = "") {
  return find<T>(root, QString::fromUtf8(name), QString::fromUtf8(text));
}

// All children of type T with this object name, in creation order.
template <typename T = QWidget>
QList<T*> find_all(const QObject& root, const char* name) {
  return root.findChildren<T*>(QString::fromUtf8(name));
}

// Clicks the button of this object name (any when empty) and text with the mouse.
inline void click(const QObject& root, const char* name, const char* text) {
  auto* button = find<QAbstractButton>(root, name, text);
  ASSERT_NE(button, nullptr) << "no button " << name << " \"" << text << "\"";
  QTest::mouseClick(button, Qt::LeftButton);
}

// Lets queued events, 0 ms timers and deferred deletions run.
inline void settle(int milliseconds = 0) {
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  QTest::qWait(milliseconds);
  QCoreApplication::processEvents();
}

// Lets events run until `done` holds, for at most `milliseconds`; whether it held.
// For what the window does on later turns of the event loop (fitting tables,
// restoring a scroll place), which a loaded machine may take long to reach.
inline bool settle_until(const std::function<bool()>& done, int milliseconds = 5000) {
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  return QTest::qWaitFor(done, milliseconds);
}

// A control as it shows on its parent, a few pixels around it included.
inline QImage shown_on_parent(QWidget* widget) {
  return widget->parentWidget()->grab(widget->geometry().adjusted(-3, -3, 3, 3)).toImage();
}

// The pixels of two pictures that differ by more than a faint shade.
inline int changed_pixels(const QImage& a, const QImage& b) {
  if (a.size() != b.size()) return a.width() * a.height();
  int changed = 0;
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x) {
      const QColor p = a.pixelColor(x, y);
      const QColor q = b.pixelColor(x, y);
      const int step = std::max({std::abs(p.red() - q.red()), std::abs(p.green() - q.green()),
                                 std::abs(p.blue() - q.blue())});
      changed += step > 40;
    }
  return changed;
}

// A day of the current month (UTC+5) as "YYYY-MM-DD"; days past today are taken as today.
inline std::string day_of_this_month(int day) {
  const std::string now = today();
  const std::string date = now.substr(0, 8) + zero_padded(day, 2);
  return date > now ? now : date;
}

// A small book of the current month, written as the pages write it: the
// proprietor's requisites, one sales point, bank and cash operations, one
// employee with an accrual. Returns the employee's id.
inline std::int64_t write_small_book(Application& app, const std::string& rules_url = closed_rules_url) {
  app.write("profile", {{"name", "ИП Сапарова А. К."},
                        {"legal_name", "Сапарова Айгерим Каиратовна"},
                        {"iin", "880412400155"},
                        {"city", "Алматы"},
                        {"address", "ул. Толе би, 59"},
                        {"point", "Магазин на Толе би"},
                        {"rules_url", rules_url}});
  app.write("point_rate", {{"point", "Магазин на Толе би"}, {"year", today().substr(0, 4)}, {"city", "Алматы"}});
  const auto add = [&](const char* kind, const char* amount, int day, const char* account, const char* channel,
                       const char* description) {
    app.write("operation", {{"kind", kind},
                            {"amount", amount},
                            {"date", day_of_this_month(day)},
                            {"account", account},
                            {"channel", channel},
                            {"point", "Магазин на Толе би"},
                            {"description", description}});
  };
  add("income", "185000", 1, "bank", "bank", "Оплата по счёту № 14 от ТОО «Алтын»");
  add("income", "42500,50", 1, "cash", "cash", "Выручка за день");
  add("expense", "36000", 1, "bank", "bank", "Аренда помещения");
  add("fee", "1250", 1, "bank", "bank", "Комиссия банка");
  const std::int64_t employee = app.write("employee", {{"name", "Нурланова Асель"},
                                                       {"iin", "950505400123"},
                                                       {"birth", "1995-05-05"},
                                                       {"point", "Магазин на Толе би"},
                                                       {"salary", "250000"}})
                                    .at("id");
  app.write("payroll", {{"month", today().substr(0, 7)}, {"employee", employee}, {"gross", "250000"}});
  return employee;
}

}  // namespace soleprop::testing
