// A book that can be read but not written: the window opens on it, shows what
// it holds and says at once, in the interface language, that changes will not
// be saved and why, and keeps saying so beside the status line's next messages. The window is built in a fresh run of this test program
// with mounts of its own (a fork of a process that has run Qt can hang).
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QLabel>
#include <QProcess>
#include <cstdlib>
#include <string>

#include "application_fixture.h"
#include "storage/own_mounts.h"
#include "ui/main_window.h"
#include "window_fixture.h"

namespace soleprop {
namespace {

constexpr const char* data_variable = "TAMERIX_TEST_READ_ONLY_DATA";

// In the fresh run: what the window says over the data folder made read-only.
std::string window_over_read_only(const std::filesystem::path& data) {
  using namespace testing::mounts;
  if (!own_mounts() || !mount_read_only(data)) return skipped;
  std::string report;
  for (const int language : {0, 2}) {
    testing::LanguageScope scope(language);
    Application app(data);
    qtui::Window window(app, data);
    const auto shown = [&](const char* name) {
      const auto* label = testing::find<QLabel>(window, name);
      return label == nullptr || label->isHidden() ? std::string("<hidden>") : label->text().toStdString();
    };
    const std::string notice = shown("readOnly");
    report += notice + "\n" + shown("message") + "\n";
    report += std::to_string(app.book.list("operations").size()) + "\n";
    // The notice stays beside what the status line says next.
    window.show_message("Операция сохранена.");
    report += shown("readOnly") == notice ? "kept\n" : "gone\n";
  }
  return report;
}

TEST(ReadOnlyBook, TheWindowSaysAtTheStartThatChangesWillNotBeSaved) {
  if (const char* given = std::getenv(data_variable)) {
    const std::filesystem::path data = given;
    testing::write_file(data.parent_path() / "report.txt", window_over_read_only(data));
    return;
  }
  testing::TemporaryFolder folder;
  const auto data = folder.path() / "data";
  testing::prepare_book(data);
  {
    Application app(data);
    testing::write_small_book(app);
  }
  QProcess run;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert(QString::fromLatin1(data_variable), QString::fromStdString(data.string()));
  run.setProcessEnvironment(environment);
  run.start(QCoreApplication::applicationFilePath(),
            {QStringLiteral("--gtest_filter=ReadOnlyBook.TheWindowSaysAtTheStartThatChangesWillNotBeSaved")});
  ASSERT_TRUE(run.waitForFinished(-1));
  const std::string result = testing::read_file(folder.path() / "report.txt");
  SKIP_WHEN_SKIPPED(result);
  const std::string shown = data.lexically_normal().string();
  EXPECT_EQ(result, "Диск с папкой данных «" + shown +
                        "» доступен только для чтения: книгу можно смотреть, но изменения не сохранятся.\n<hidden>\n4\nkept\n"
                        "The disk holding the data folder “" + shown +
                        "” is read-only: the book can be viewed, but changes will not be saved.\n<hidden>\n4\nkept\n");
}

}  // namespace
}  // namespace soleprop
