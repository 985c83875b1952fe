#include "declarations/deadlines.h"

#include <gtest/gtest.h>

#include "test_support.h"

namespace soleprop {
namespace {

using testing::thrown_text;

TEST(Deadlines, WeekendsMoveToMonday) {
  struct Case {
    int year, last_month, day;
    const char* due;
  };
  const Case cases[] = {
      {2026, 6, 15, "17.08.2026"},   // 15 August 2026 is a Saturday
      {2026, 6, 25, "25.08.2026"},   // a Tuesday
      {2026, 12, 15, "15.02.2027"},  // December runs into the next year
      {2026, 12, 25, "25.02.2027"},
      {2026, 3, 15, "15.05.2026"},   // a Friday
      {2026, 9, 15, "16.11.2026"},   // a Sunday
      {2026, 11, 15, "15.01.2027"},  // November gives January of the next year
      {2026, 12, 31, "03.03.2027"},  // 31 February runs on to 3 March, a Wednesday
      {2026, 6 + 256, 15, "17.08.2026"},  // only the low 8 bits of the month count
  };
  for (const Case& c : cases) {
    EXPECT_EQ(due_date(c.year, c.last_month, c.day), c.due) << c.year << "/" << c.last_month << "/" << c.day;
  }
}

TEST(Deadlines, FormPeriodIsCheckedYearFirst) {
  constexpr const char* year_text = "Шаблоны форм предназначены для отчётных периодов 2026 года.";
  constexpr const char* period_text = "Проверьте номер отчётного периода.";
  EXPECT_NO_THROW(check_form_period(2026, 1, 2));
  EXPECT_NO_THROW(check_form_period(2026, 4, 4));
  EXPECT_EQ(thrown_text<std::invalid_argument>([] { check_form_period(2025, 1, 2); }), year_text);
  EXPECT_EQ(thrown_text<std::invalid_argument>([] { check_form_period(2027, 9, 2); }), year_text);
  EXPECT_EQ(thrown_text<std::invalid_argument>([] { check_form_period(2026, 0, 2); }), period_text);
  EXPECT_EQ(thrown_text<std::invalid_argument>([] { check_form_period(2026, 3, 2); }), period_text);
  EXPECT_EQ(thrown_text<std::invalid_argument>([] { check_form_period(2026, 5, 4); }), period_text);
  testing::LanguageScope english(2);
  EXPECT_EQ(thrown_text<std::invalid_argument>([] { check_form_period(2026, 5, 4); }),
            "Check the reporting period number.");
}

}  // namespace
}  // namespace soleprop
