#include "ui/main_window.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QStatusBar>

#include "application_fixture.h"
#include "core/text_functions.h"

namespace soleprop {
namespace {

using namespace std::chrono_literals;

QString label_text(const qtui::Window& window, const char* name) {
  const auto* label = window.findChild<QLabel*>(QString::fromLatin1(name));
  return label != nullptr ? label->text() : QStringLiteral("<no label>");
}

TEST(MainWindow, OpensOnTheCurrentMonthWithoutShowingItself) {
  testing::BookFolder folder;
  Application app(folder.path());
  app.write("operation",
            {{"kind", "income"}, {"amount", "1234,5"}, {"date", today()}, {"account", "cash"}, {"channel", "cash"}});
  qtui::Window window(app, folder.path());
  EXPECT_EQ(window.period_end(), today());
  EXPECT_EQ(window.period_start(), today().substr(0, 8) + "01");
  EXPECT_EQ(window.snapshot().at("start"), window.period_start());
  EXPECT_FALSE(window.isVisible());
  EXPECT_EQ(window.minimumSize(), QSize(940, 620));
  EXPECT_EQ(window.size(), QSize(1260, 850));
  EXPECT_TRUE(window.acceptDrops());
  EXPECT_EQ(label_text(window, "figure0"), QStringLiteral("1 234,50 ₸"));
  EXPECT_EQ(label_text(window, "figure4"), QStringLiteral("1 234,50 ₸"));
  EXPECT_EQ(label_text(window, "figure5"), QStringLiteral("—"));
  EXPECT_EQ(label_text(window, "figure7"), QStringLiteral("1"));
  EXPECT_EQ(label_text(window, "business"), QStringLiteral("Локальная база"));
}

TEST(MainWindow, AFailingFirstSnapshotIsShownNotThrown) {
  testing::BookFolder folder;
  {
    Database book(folder.path());
    book.write_settings(
        {{"profile",
          {{"rules_url", testing::closed_rules_url}, {"opening_date", "2026-01-01"}, {"opening_bank", "сто тенге"}}}});
  }
  Application app(folder.path());
  std::string failure;
  try {
    app.snapshot(today().substr(0, 8) + "01", today());
  } catch (const std::exception& error) {
    failure = error.what();
  }
  ASSERT_FALSE(failure.empty());
  std::unique_ptr<qtui::Window> window;
  ASSERT_NO_THROW(window = std::make_unique<qtui::Window>(app, folder.path()));
  EXPECT_TRUE(window->snapshot().is_null());
  EXPECT_TRUE(label_text(*window, "errors").contains(QString::fromStdString(failure)));
}

TEST(MainWindow, PollsWhileTheRatesAreCheckedAndAdoptsTheEndedCheck) {
  testing::LoopbackServer server(600ms);
  testing::BookFolder folder(server.url());
  Application app(folder.path());
  qtui::Window window(app, folder.path());
  ASSERT_TRUE(window.snapshot().at("refreshing").get<bool>());
  const auto until = std::chrono::steady_clock::now() + 10s;
  while (window.snapshot().at("refreshing").get<bool>() && std::chrono::steady_clock::now() < until) {
    QApplication::processEvents(QEventLoop::AllEvents, 50);
  }
  EXPECT_FALSE(window.snapshot().at("refreshing").get<bool>());
  EXPECT_TRUE(window.statusBar()->findChild<QLabel*>()->text().startsWith(QStringLiteral("Проверка ставок: ")));
}

}  // namespace
}  // namespace soleprop
