#include "ui/main_window.h"

#include <gtest/gtest.h>

#include "application_fixture.h"
#include "core/text_functions.h"

namespace soleprop {
namespace {

TEST(MainWindow, OpensOnTheCurrentMonthWithoutShowingItself) {
  testing::BookFolder folder;
  Application app(folder.path());
  qtui::Window window(app, folder.path());
  EXPECT_EQ(window.period_end, today());
  EXPECT_EQ(window.period_start, today().substr(0, 8) + "01");
  EXPECT_EQ(window.snapshot.at("start"), window.period_start);
  EXPECT_FALSE(window.isVisible());
  EXPECT_EQ(window.minimumSize(), QSize(940, 620));
  EXPECT_EQ(window.size(), QSize(1260, 850));
}

}  // namespace
}  // namespace soleprop
