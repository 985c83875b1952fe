/*
 * Tests the shared helpers that pages use to read json records and to build themselves in the
 * window. The first two tests call the readers on literal records and pin what each returns for
 * missing, mistyped and repeated data. The last two need a window fixture, because those helpers
 * read its period and snapshot, append widgets to its page layout or replace the snapshot. Each of
 * them makes its own fixture, so changes to the window do not carry over.
 */
#include "ui/pages/page_routines.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QVBoxLayout>

#include "ui/main_window.h"
#include "ui/page_table.h"
#include "ui/widget_kit.h"
#include "ui/window_fixture.h"

namespace soleprop {
namespace {

TEST(PageRoutines, MonthInPeriodComparesMonths) {
  const json march = {{"month", "2026-03"}};
  // Days play no part: the period starts on 31 March, yet the March record belongs to it, since
  // 2026-03 is compared with 2026-03.
  EXPECT_TRUE(qtui::month_in_period(march, {{"start", "2026-03-31"}, {"end", "2026-04-30"}}));
  EXPECT_FALSE(qtui::month_in_period(march, {{"start", "2026-04-01"}, {"end", "2026-04-30"}}));
  EXPECT_TRUE(qtui::month_in_period(march, {{"start", "2026-01-01"}, {"end", "2026-03-01"}}));
  EXPECT_FALSE(qtui::month_in_period(march, {{"start", "2026-01-01"}, {"end", "2026-02-28"}}));
  // A record without a month fails against a real start but passes against an empty one, as an
  // empty text would when compared in order.
  EXPECT_FALSE(qtui::month_in_period(json::object(), {{"start", "2026-03-01"}, {"end", "2026-03-31"}}));
  EXPECT_TRUE(qtui::month_in_period(json::object(), {{"start", ""}, {"end", "2026-03-31"}}));
}

TEST(PageRoutines, ReadersOfRecords) {
  const json record = {{"text", "4"}, {"number", 4}, {"float", 1.5}, {"negative", -7}, {"flag", true}, {"object", json::object()}};
  EXPECT_EQ(qtui::value_text(record, "text"), "4");
  EXPECT_EQ(qtui::value_text(record, "number"), "4");
  EXPECT_EQ(qtui::value_text(record, "float"), "1.5");
  EXPECT_EQ(qtui::value_text(record, "negative"), "-7");
  // Text and numbers are turned into text; a flag, an object, a missing key or a record that is no
  // object gives an empty string.
  EXPECT_EQ(qtui::value_text(record, "flag"), "");
  EXPECT_EQ(qtui::value_text(record, "object"), "");
  EXPECT_EQ(qtui::value_text(record, "missing"), "");
  EXPECT_EQ(qtui::value_text(json::array(), "text"), "");

  EXPECT_TRUE(qtui::has_exemption({{"exemptions", {"opv", "so"}}}, "so"));
  EXPECT_FALSE(qtui::has_exemption({{"exemptions", {"opv"}}}, "so"));
  // A plain string equal to the code does not count: the exemptions must be a list.
  EXPECT_FALSE(qtui::has_exemption({{"exemptions", "so"}}, "so"));
  EXPECT_FALSE(qtui::has_exemption(json::object(), "so"));

  const json employees = {{{"id", 3}, {"name", "А"}}, {{"id", 7}, {"name", "Б"}}, {{"id", 7}, {"name", "В"}}};
  // Id 7 occurs twice and the first row wins, so the name is Б and not В.
  ASSERT_NE(qtui::find_employee_row(employees, 7), nullptr);
  EXPECT_EQ(qtui::find_employee_row(employees, 7)->at("name"), "Б");
  EXPECT_EQ(qtui::find_employee_row(employees, 4), nullptr);
  EXPECT_EQ(qtui::find_employee_row(json::object(), 0), nullptr);
  EXPECT_EQ(qtui::find_employee(employees, 3)->at("name"), "А");
  EXPECT_FALSE(qtui::find_employee(employees, 9).has_value());
  // An element without an id reads as id 0.
  EXPECT_NE(qtui::find_employee_row(json::array({{{"name", "Без id"}}}), 0), nullptr);

  const json rows = {{{"employee", 3}, {"month", "2026-02"}, {"gross", 0}},
                     {{"employee", 7}, {"month", "2026-02"}, {"gross", 100}},
                     {{"employee", 3}, {"month", "2026-03"}, {"gross", 50}}};
  // Addresses are compared, so the result must point into the rows passed in, not to a copy; it is
  // valid as long as they are.
  EXPECT_EQ(qtui::find_accrual(rows, 3, "2026-03"), &rows[2]);
  EXPECT_EQ(qtui::find_accrual(rows, 7, "2026-03"), nullptr);
  // The first February row has a gross of 0 and is passed over, which leaves the second.
  EXPECT_EQ(qtui::find_month_with_gross(rows, "2026-02"), &rows[1]);
  EXPECT_EQ(qtui::find_month_with_gross(rows, "2026-04"), nullptr);
}

TEST(PageRoutines, WindowReadersAndPageAdditions) {
  testing::WindowFixture fixture;
  qtui::Window& window = fixture.window();
  window.period_start = "2026-01-15";
  window.period_end = "2026-02-28";
  // The month comes from the end of the period, not from its start in January.
  EXPECT_EQ(qtui::period_month(window), "2026-02");
  window.period_end = "2026";
  EXPECT_EQ(qtui::period_month(window), "2026");
  EXPECT_TRUE(qtui::page_settings(window).is_object());
  window.snapshot["settings"] = nullptr;
  EXPECT_EQ(qtui::page_settings(window), json::object());
  window.snapshot["settings"] = {{"profile", {{"name", "ИП"}}}};
  EXPECT_EQ(qtui::page_settings(window).at("profile").at("name"), "ИП");

  // The page already has items of its own, so the positions below count from here.
  const int before = window.page_layout->count();
  qtui::add_section(window, "Реквизиты ИП");
  qtui::add_note(window, "Нет данных за период");
  auto* section = qobject_cast<QLabel*>(window.page_layout->itemAt(before)->widget());
  auto* note = qobject_cast<QLabel*>(window.page_layout->itemAt(before + 1)->widget());
  ASSERT_NE(section, nullptr);
  ASSERT_NE(note, nullptr);
  EXPECT_EQ(section->objectName(), QStringLiteral("section"));
  EXPECT_EQ(section->text(), qtui::tr("Реквизиты ИП"));
  EXPECT_EQ(note->objectName(), QStringLiteral("muted"));

  qtui::PageTable* table = qtui::add_table(window, {qtui::tr("Показатель"), "b", "c"},
                                           {{"a", "1", "2"}, {"b", "3"}}, 0, {1, 2});
  EXPECT_EQ(window.page_layout->itemAt(before + 2)->widget(), table);
  EXPECT_EQ(table->item(0, 1)->textAlignment(), int(Qt::AlignRight | Qt::AlignVCenter));
  EXPECT_EQ(table->item(1, 1)->textAlignment(), int(Qt::AlignRight | Qt::AlignVCenter));
  EXPECT_EQ(table->item(0, 2)->textAlignment(), int(Qt::AlignRight | Qt::AlignVCenter));
  EXPECT_NE(table->item(0, 0)->textAlignment(), int(Qt::AlignRight | Qt::AlignVCenter));
  // The second row has two cells for three columns; the third gets no item at all, so callers must
  // expect null there.
  EXPECT_EQ(table->item(1, 2), nullptr);

  // A layout does not own its widgets, and this one has no parent widget to hand them to, hence
  // the delete at the end.
  QVBoxLayout target;
  qtui::PageTable* placed = qtui::add_table(window, {"a"}, {{"x"}}, -1, {}, &target);
  EXPECT_EQ(target.itemAt(0)->widget(), placed);
  delete placed;
}

TEST(PageRoutines, RefreshWithMessageTakesANewSnapshot) {
  testing::WindowFixture fixture;
  qtui::Window& window = fixture.window();
  // Emptied first, so that finding "kinds" afterwards proves that a new snapshot was taken.
  window.snapshot = json::object();
  qtui::refresh_with_message(window, "Отчёт сохранён.");
  EXPECT_TRUE(window.snapshot.contains("kinds"));
  EXPECT_EQ(testing::find<QLabel>(window, "message")->text(), qtui::tr("Отчёт сохранён."));

  // A refused snapshot leaves the status line as it was.
  window.show_message("");
  window.period_start = "2026-13-01";
  EXPECT_ANY_THROW(qtui::refresh_with_message(window, "Отчёт сохранён."));
  EXPECT_TRUE(testing::find<QLabel>(window, "message")->isHidden());
}

}  // namespace
}  // namespace soleprop
