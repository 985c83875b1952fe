#include "core/startup.h"

#include <gtest/gtest.h>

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

namespace soleprop {
namespace {

using namespace std::chrono_literals;

// Points the user's application-data folder at a temporary one for one test.
class LocalAppData {
 public:
  LocalAppData() : previous_(qgetenv("XDG_DATA_HOME")) { qputenv("XDG_DATA_HOME", folder_.path().string().c_str()); }
  ~LocalAppData() { qputenv("XDG_DATA_HOME", previous_); }
  std::filesystem::path data_folder() const { return folder_.path() / "Tamerix"; }

 private:
  testing::TemporaryFolder folder_;
  QByteArray previous_;
};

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
  qint64 window_shown_at = -1;
  QTimer watch;
  QObject::connect(&watch, &QTimer::timeout, [&] {
    if (auto* splash = visible_top_level<QSplashScreen>(); splash != nullptr && window_shown_at < 0) {
      splash_title = splash->windowTitle();
      splash_before_window = true;
    }
    if (auto* window = visible_top_level<qtui::Window>(); window != nullptr && window_shown_at < 0) {
      window_shown_at = clock.elapsed();
      window_title = window->windowTitle();
      QTimer::singleShot(50, [] { QCoreApplication::exit(5); });
    }
  });
  watch.start(10);
  clock.start();
  QApplication& application = *qApp;
  EXPECT_EQ(start(application), 5);

  EXPECT_TRUE(splash_before_window);
  EXPECT_EQ(splash_title, QStringLiteral("Starting Tamerix"));
  EXPECT_EQ(window_title, QStringLiteral("Tamerix"));
  EXPECT_GE(window_shown_at, 700);
  EXPECT_LT(window_shown_at, 5000);
  EXPECT_EQ(QApplication::applicationName(), QStringLiteral("Tamerix"));
  EXPECT_EQ(QApplication::applicationDisplayName(), QStringLiteral("Tamerix"));
  EXPECT_EQ(QApplication::style()->name(), QStringLiteral("fusion"));
  EXPECT_EQ(QApplication::palette().color(QPalette::Inactive, QPalette::Window), QColor(QStringLiteral("#f3f7f3")));
  EXPECT_EQ(QApplication::font().family(), QStringLiteral("Segoe UI"));
  EXPECT_TRUE(std::filesystem::exists(local.data_folder() / "books.sqlite3"));
  EXPECT_EQ(visible_top_level<qtui::Window>(), nullptr);
}

TEST(Startup, AFailureEndsInTheErrorBoxWithExitCodeOne) {
  const testing::LanguageScope language(0);
  LocalAppData local;
  testing::write_file(local.data_folder(), "a file where the data folder should be");

  QString box_title;
  QString box_text;
  QTimer watch;
  QObject::connect(&watch, &QTimer::timeout, [&] {
    if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
      box_title = box->windowTitle();
      box_text = box->text();
      box->done(QMessageBox::Ok);
    }
  });
  watch.start(10);
  QApplication& application = *qApp;
  EXPECT_EQ(start(application), 1);
  EXPECT_EQ(box_title, QStringLiteral("Тамерикс"));
  EXPECT_FALSE(box_text.isEmpty());
}

// What reaches the failure box is a text of the program's own: its messages
// pass as they were thrown, and a failure that carries the system's or a
// library's own text gives a fixed message of the dictionary instead.
constexpr const char* folder_text = "Не удалось открыть папку данных. Проверьте путь и права доступа.";
constexpr const char* memory_text = "Недостаточно памяти для запуска программы.";
constexpr const char* unexpected_text = "Не удалось запустить программу из-за непредвиденной ошибки.";

TEST(Startup, TheFailureBoxShowsTheProgramsOwnWords) {
  for (const int language : {0, 2}) {
    const testing::LanguageScope scope(language);
    const std::error_code refused = std::make_error_code(std::errc::not_a_directory);
    const std::filesystem::filesystem_error folder("create_directories", "/home/<b>user</b>/Tamerix", refused);
    const std::system_error thread(std::make_error_code(std::errc::resource_unavailable_try_again));
    const std::bad_alloc memory;
    const std::logic_error logic("invalid regular expression: missing )");
    const std::pair<const std::exception*, const char*> cases[] = {
        {&folder, folder_text}, {&thread, unexpected_text}, {&memory, memory_text}, {&logic, unexpected_text}};
    for (const auto& [error, text] : cases) EXPECT_EQ(startup_failure_text(*error), qtui::tr(text)) << error->what();
    try {
      const json parsed = json::parse("{");
      ADD_FAILURE() << parsed.dump();
    } catch (const json::exception& error) {
      EXPECT_EQ(startup_failure_text(error), qtui::tr(unexpected_text));
    }

    // The program's own messages, SQLite's text after "Ошибка базы: " included.
    const std::string database = format_message("Ошибка базы: {0}", "disk I/O error");
    EXPECT_EQ(startup_failure_text(std::runtime_error(database)), QString::fromStdString(database));
    EXPECT_EQ(startup_failure_text(std::runtime_error("Неизвестный параметр запуска.")),
              qtui::tr("Неизвестный параметр запуска."));
    EXPECT_EQ(startup_failure_text(std::invalid_argument(translate("Текст должен быть в UTF-8."))),
              qtui::tr("Текст должен быть в UTF-8."));
  }
  // The fixed messages are texts of the dictionary.
  for (const char* text : {folder_text, memory_text, unexpected_text}) {
    for (const int language : {1, 2, 3}) {
      const testing::LanguageScope scope(language);
      EXPECT_NE(qtui::tr(text), QString::fromUtf8(text)) << text << " " << language;
    }
  }
}

// A data folder that cannot be made, under a folder whose name looks like
// markup: the box shows plain text, and not the system's English.
TEST(Startup, TheFailureBoxIsPlainText) {
  const testing::LanguageScope language(0);
  testing::TemporaryFolder home;
  const std::filesystem::path marked = home.path() / "<b>user</b>";
  std::filesystem::create_directories(marked);
  testing::write_file(marked / "Tamerix", "a file where the data folder should be");
  const QByteArray previous = qgetenv("XDG_DATA_HOME");
  qputenv("XDG_DATA_HOME", marked.string().c_str());

  QString box_text;
  Qt::TextFormat format = Qt::AutoText;
  QTimer watch;
  QObject::connect(&watch, &QTimer::timeout, [&] {
    if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
      box_text = box->text();
      format = box->textFormat();
      box->done(QMessageBox::Ok);
    }
  });
  watch.start(10);
  QApplication& application = *qApp;
  const int code = start(application);
  qputenv("XDG_DATA_HOME", previous);
  EXPECT_EQ(code, 1);
  EXPECT_EQ(format, Qt::PlainText);
  EXPECT_FALSE(box_text.isEmpty());
  for (const char* foreign : {"create_directories", "File exists", "Not a directory", "filesystem"})
    EXPECT_FALSE(box_text.contains(QLatin1String(foreign), Qt::CaseInsensitive)) << box_text.toStdString();
}

}  // namespace
}  // namespace soleprop
