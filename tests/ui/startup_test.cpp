/*
 * Runs the program's start() inside the test process, on the QApplication that already exists, and
 * checks what a user would see and which exit code comes back. start() blocks in an event loop, so
 * each test first lays out the data folder, then arms a 10 ms timer that ticks inside that loop,
 * notes the window or the failure box, and ends the loop or closes the box. What the timer saw
 * stays in locals and is checked once start() has returned. The folder is found through
 * XDG_DATA_HOME, which belongs to the whole process, so its old value is put back after each test.
 */
#include "core/startup.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QSplashScreen>
#include <QStyle>
#include <QTimer>
#include <filesystem>
#include <new>
#include <stdexcept>
#include <system_error>

#include "application_fixture.h"
#include "core/messages.h"
#include "translation/translation.h"
#include "ui/widget_kit.h"
#include "ui/main_window.h"
#include "wait_checks.h"
#include "window_fixture.h"

namespace soleprop {
namespace {

using namespace std::chrono_literals;

// Points the user's application-data folder at a temporary one for one test.
class LocalAppData {
 public:
  // folder_ is declared before previous_, so the temporary folder and the old value both exist
  // before the body changes the variable. An unset variable is read as an empty array and put back
  // as an empty value, which the XDG convention treats as unset.
  LocalAppData() : previous_(qgetenv("XDG_DATA_HOME")) { qputenv("XDG_DATA_HOME", folder_.path().string().c_str()); }
  // The body runs before the members are destroyed, so the variable has stopped naming folder_ by
  // the time folder_ goes.
  ~LocalAppData() { qputenv("XDG_DATA_HOME", previous_); }
  // Only a path: each test decides whether a book, a foreign database or a plain file stands here
  // before the start.
  std::filesystem::path data_folder() const { return folder_.path() / "Tamerix"; }

 private:
  testing::TemporaryFolder folder_;
  QByteArray previous_;
};

// A widget that exists but is hidden does not count, so null after start() means that no such
// window is left on screen, not that none was built.
template <typename T>
T* visible_top_level() {
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    if (auto* found = dynamic_cast<T*>(widget); found != nullptr && found->isVisible()) return found;
  }
  return nullptr;
}

TEST(Startup, SplashThenTheWindowInTheStoredLanguage) {
  const testing::LanguageScope language(0);
  LocalAppData local;
  testing::prepare_book(local.data_folder());
  testing::write_file(local.data_folder() / "ui.ini", "[interface]\nlanguage=en\n");

  QString splash_title;
  QString window_title;
  bool splash_before_window = false;
  QElapsedTimer clock;
  // Negative until the window is first seen; the timer below uses the sign as its latch.
  qint64 window_shown_at = -1;
  QTimer watch;
  // The latch makes the window's branch run once, so one exit is scheduled and the first time is
  // the one kept. The splash is looked at first within a tick and is ignored once the window has
  // been seen, so a splash found only afterwards would leave splash_before_window false.
  QObject::connect(&watch, &QTimer::timeout, [&] {
    if (auto* splash = visible_top_level<QSplashScreen>(); splash != nullptr && window_shown_at < 0) {
      splash_title = splash->windowTitle();
      splash_before_window = true;
    }
    if (auto* window = visible_top_level<qtui::Window>(); window != nullptr && window_shown_at < 0) {
      window_shown_at = clock.elapsed();
      window_title = window->windowTitle();
      // The exit code 5 is neither the failure code 1 nor the watchdog's 7, so getting it back
      // shows that start() returned the code of this very exit.
      QTimer::singleShot(50, [] { QCoreApplication::exit(5); });
    }
  });
  watch.start(10);
  // Ends the start with another code should the window never come; its limit
  // stands far above the splash's 0.7 s.
  QTimer watchdog;
  watchdog.setSingleShot(true);
  QObject::connect(&watchdog, &QTimer::timeout, [] { QCoreApplication::exit(7); });
  watchdog.start(120s);
  clock.start();
  QApplication& application = *qApp;
  // The timers can tick only while start() runs events on this thread, which is why they were all
  // started before this call.
  EXPECT_EQ(start(application), 5);

  EXPECT_TRUE(splash_before_window);
  EXPECT_EQ(splash_title, QStringLiteral("Starting Tamerix"));
  EXPECT_EQ(window_title, QStringLiteral("Tamerix"));
  // A lower bound only: the clock starts before start(), and a tick sees the window at or after
  // its showing, so a slow machine can make this number larger but cannot fail the check.
  EXPECT_GE(window_shown_at, 700);
  EXPECT_EQ(QApplication::applicationName(), QStringLiteral("Tamerix"));
  EXPECT_EQ(QApplication::applicationDisplayName(), QStringLiteral("Tamerix"));
  EXPECT_EQ(QApplication::style()->name(), QStringLiteral("fusion"));
  EXPECT_EQ(QApplication::palette().color(QPalette::Inactive, QPalette::Window), QColor(QStringLiteral("#f3f7f3")));
  EXPECT_EQ(QApplication::font().family(), QStringLiteral("Segoe UI"));
  EXPECT_TRUE(std::filesystem::exists(local.data_folder() / "books.sqlite3"));
  EXPECT_EQ(visible_top_level<qtui::Window>(), nullptr);
}

// A pipe in place of ui.ini and a rules cache nested two million levels deep:
// the start neither waits on the one nor falls over the other; the window comes
// up in Russian, the program ends normally, and both files are as they were.
TEST(Startup, APipeForUiIniAndADeepCacheDoNotHoldTheStart) {
  const testing::LanguageScope language(0);
  LocalAppData local;
  testing::prepare_book(local.data_folder());
  const auto pipe = local.data_folder() / "ui.ini";
  // An ordinary blocking open of a FIFO for reading waits until some writer opens it, so reading
  // ui.ini without looking at its type would hang here.
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0644), 0);
  const auto cache = local.data_folder() / "rules-cache.json";
  const std::string deep = testing::nested_objects(2'000'000);
  testing::write_file(cache, deep);
  // Sets the mode outright, whatever the umask left on the new file, so that the comparison at the
  // end has a fixed value.
  std::filesystem::permissions(cache, std::filesystem::perms(0644));

  QElapsedTimer clock;
  qint64 window_shown_at = -1;
  QString window_title;
  QTimer watch;
  QObject::connect(&watch, &QTimer::timeout, [&] {
    if (auto* window = visible_top_level<qtui::Window>(); window != nullptr && window_shown_at < 0) {
      window_shown_at = clock.elapsed();
      window_title = window->windowTitle();
      QTimer::singleShot(50, [] { QCoreApplication::exit(0); });
    }
  });
  watch.start(10);
  clock.start();
  // Not a code the timer hands to exit(), so the 0 expected below has to come from start().
  int code = -1;
  // The action runs on this thread, as the widgets require, while a second thread probes the FIFO.
  // Should the start open it after all, the probe lets it go and the test fails instead of
  // hanging.
  EXPECT_FALSE(testing::fifo_opened_during(pipe, [&] { code = start(*qApp); }));
  EXPECT_EQ(code, 0);
  EXPECT_GE(window_shown_at, 0);
  EXPECT_EQ(window_title, QStringLiteral("Тамерикс"));
  EXPECT_TRUE(std::filesystem::is_fifo(pipe));
  EXPECT_EQ(testing::mode_of(pipe), 0644u);
  // Compared inside EXPECT_TRUE so that a mismatch does not print millions of characters.
  EXPECT_TRUE(testing::read_file(cache) == deep);
  EXPECT_EQ(testing::mode_of(cache), 0644u);
}

// What start() showed in its failure box, closed as a user would, and its exit code.
struct FailureBox {
  int code = 0;
  QString title;
  QString text;
  Qt::TextFormat format = Qt::AutoText;
};

// The failure box runs its own event loop inside start(), and the timer goes on ticking there,
// which is how the box can be read and closed from outside. Use this only where start() is bound
// to fail: nothing here ends the loop of a window that did open.
FailureBox start_and_close_the_failure_box() {
  FailureBox seen;
  QTimer watch;
  QObject::connect(&watch, &QTimer::timeout, [&] {
    if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
      seen.title = box->windowTitle();
      seen.text = box->text();
      seen.format = box->textFormat();
      box->done(QMessageBox::Ok);
    }
  });
  watch.start(10);
  seen.code = start(*qApp);
  return seen;
}

TEST(Startup, AFailureEndsInTheErrorBoxWithExitCodeOne) {
  const testing::LanguageScope language(0);
  LocalAppData local;
  // A regular file takes the very name of the data folder, so the folder cannot be created.
  testing::write_file(local.data_folder(), "a file where the data folder should be");
  const FailureBox box = start_and_close_the_failure_box();
  EXPECT_EQ(box.code, 1);
  EXPECT_EQ(box.title, QStringLiteral("Тамерикс"));
  EXPECT_FALSE(box.text.isEmpty());
}

TEST(Startup, TheFailureBoxIsPlainText) {
  const testing::LanguageScope language(0);
  testing::TemporaryFolder home;
  // The slash of the closing tag splits this into two nested folders, "<b>user<" and "b>", hence
  // create_directories. The joined path still reads as markup, which a rich-text box would render
  // instead of showing.
  const std::filesystem::path marked = home.path() / "<b>user</b>";
  std::filesystem::create_directories(marked);
  testing::write_file(marked / "Tamerix", "a file where the data folder should be");
  const QByteArray previous = qgetenv("XDG_DATA_HOME");
  qputenv("XDG_DATA_HOME", marked.string().c_str());

  const FailureBox box = start_and_close_the_failure_box();
  // Put back before the checks, as no LocalAppData does it in this test.
  qputenv("XDG_DATA_HOME", previous);
  EXPECT_EQ(box.code, 1);
  EXPECT_EQ(box.format, Qt::PlainText);
  EXPECT_EQ(box.text.toStdString(), "Не удалось создать папку данных «" + (marked / "Tamerix").string() + "».");
  // The message should be the program's own sentence, without the function names or system wording
  // that a raw filesystem exception carries. The path is part of the text, so it must not contain
  // these words either.
  for (const char* foreign : {"create_directories", "File exists", "Not a directory", "filesystem"})
    EXPECT_FALSE(box.text.contains(QLatin1String(foreign), Qt::CaseInsensitive)) << box.text.toStdString();
}

// Another program's database where the book should be: the box names the file
// whole, in the stored language, and the file is left as it was.
TEST(Startup, AnotherProgramsDatabaseIsRefusedByNameAndLeftAsItWas) {
  const testing::LanguageScope language(0);
  LocalAppData local;
  std::filesystem::create_directories(local.data_folder());
  testing::write_file(local.data_folder() / "ui.ini", "[interface]\nlanguage=en\n");
  const std::filesystem::path file = local.data_folder() / "books.sqlite3";
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open(file.c_str(), &other), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(other, "CREATE TABLE photos(id INTEGER PRIMARY KEY, data BLOB)", nullptr, nullptr, nullptr),
            SQLITE_OK);
  // Closed before the bytes are read, so that `before` is the finished file and no handle of the
  // test is open during the start.
  sqlite3_close(other);
  const std::string before = testing::read_file(file);

  const FailureBox box = start_and_close_the_failure_box();
  EXPECT_EQ(box.code, 1);
  // The English wording also shows that ui.ini is read before the book is refused.
  EXPECT_EQ(box.text.toStdString(), "The file “" + file.string() +
                                        "” is not a Tamerix database: it holds tables, but none that Tamerix uses. "
                                        "The file was left unchanged. Choose another data folder.");
  EXPECT_TRUE(testing::read_file(file) == before);
}

// The books of the report, edited by another program: a settings row of a
// damaged profile, of the proprietor's payments with a number out of range,
// and an operation whose payload is an array. Each start opens the window,
// which names the row; no failure box; the rows stay as they were.
TEST(Startup, ABookWithADamagedRowOpensTheWindowThatNamesIt) {
  const testing::LanguageScope language(0);
  struct Case {
    // Does the damage before the start; its quoted value is also what the row must still hold
    // afterwards.
    const char* sql;
    const char* check;  // the row afterwards
    const char* named;
  };
  const Case cases[] = {
      {"UPDATE settings SET value='{' WHERE id='profile'", "SELECT value FROM settings WHERE id='profile'",
       "Настройка «profile» (Реквизиты ИП)"},
      {R"(INSERT INTO settings VALUES('owner','{"2026-01":{"income":1e999}}'))",
       "SELECT value FROM settings WHERE id='owner'", "Настройка «owner» (Платежи ИП за себя)"},
      {R"(INSERT INTO operations(source,payload) VALUES('manual','[1,2]'))", "SELECT payload FROM operations",
       "Запись операции № 1 (таблица operations)"},
  };
  for (const Case& c : cases) {
    // A fresh folder for each case, so that the damage of one does not carry over to the next.
    LocalAppData local;
    testing::prepare_book(local.data_folder());
    testing::edit_book(local.data_folder(), c.sql);
    QString shown;
    bool box = false;
    QTimer watch;
    // A box is closed at once, since its modal loop would otherwise hold the start; the flag then
    // fails the test. Once some text has been read, later ticks leave it alone.
    QObject::connect(&watch, &QTimer::timeout, [&] {
      if (qobject_cast<QMessageBox*>(QApplication::activeModalWidget()) != nullptr) {
        box = true;
        QApplication::activeModalWidget()->close();
      }
      auto* window = visible_top_level<qtui::Window>();
      if (window == nullptr || !shown.isEmpty()) return;
      // A warning on the page itself is preferred, and the window's message line is read only when
      // the page has none. The page pointer may still be null on an early tick.
      const QWidget* warning = window->page != nullptr ? testing::find(*window->page, "warning") : nullptr;
      shown = testing::text_of(warning != nullptr ? warning : testing::find(*window, "message"));
      QTimer::singleShot(50, [] { QCoreApplication::exit(0); });
    });
    watch.start(10);
    EXPECT_EQ(start(*qApp), 0) << c.sql;
    EXPECT_FALSE(box) << c.sql;
    EXPECT_TRUE(shown.startsWith(QString::fromUtf8(c.named))) << shown.toStdString();
    std::string row;
    sqlite3* book = nullptr;
    ASSERT_EQ(sqlite3_open((local.data_folder() / "books.sqlite3").c_str(), &book), SQLITE_OK);
    sqlite3_stmt* query = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(book, c.check, -1, &query, nullptr), SQLITE_OK);
    // The text belongs to the statement and is gone after sqlite3_finalize, so it is copied into
    // `row` here.
    if (sqlite3_step(query) == SQLITE_ROW) row = reinterpret_cast<const char*>(sqlite3_column_text(query, 0));
    sqlite3_finalize(query);
    sqlite3_close(book);
    // Looks for the stored value, in quotes, within the statement that wrote it. In the first case
    // the row is {, and '{' is found; a row repaired to {} would give '{}' and fail. A missing row
    // leaves '' to look for, which none of the statements contains.
    EXPECT_NE(std::string(c.sql).find("'" + row + "'"), std::string::npos) << row;
  }
}

}  // namespace
}  // namespace soleprop
