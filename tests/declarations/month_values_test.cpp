/*
 * Checks how monthly amounts in tiyn become the rows of a form's sheet. month_values rounds them
 * to whole tenge under Roman-numeral keys with a total, and sheet_row prints that object under the
 * columns that sheet_header names. month_of and integer_at read single members of a record, and
 * differ in strictness: a malformed month text throws, while a value that is no integer reads as
 * 0.
 */
#include "declarations/month_values.h"

#include <gtest/gtest.h>

#include "test_support.h"

namespace soleprop {
namespace {

using testing::thrown_text;

TEST(MonthValues, MonthsRoundOneByOneAndTheTotalAddsTheRoundedMonths) {
  // 1.49, 1.50 and −1.50 tenge become 1, 2 and −2, so halves go away from zero.
  EXPECT_EQ(month_values({149, 150, -150}), json::parse(R"({"I": 1, "II": 2, "III": -2, "total": 1})"));
  // Three months of 50 tiyn: 1 + 1 + 1, not the 2 tenge of the summed 150 tiyn.
  EXPECT_EQ(month_values({50, 50, 50}), json::parse(R"({"I": 1, "II": 1, "III": 1, "total": 3})"));
  EXPECT_EQ(month_values({-49, 0, 0, 0, 0, 12345678}),
            json::parse(R"({"I": 0, "II": 0, "III": 0, "IV": 0, "V": 0, "VI": 123457, "total": 123457})"));
  // Whole tenge of six extreme months still add up without overflow.
  EXPECT_EQ(month_values(std::vector<std::int64_t>(6, INT64_MAX))["total"], 6 * 92233720368547758LL);
}

TEST(MonthValues, MonthOfARecord) {
  struct Case {
    const char* record;
    const char* fallback;
    const char* month;
  };
  // A month number takes its year from the argument, and a full date is cut to its month, in the
  // fallback as well.
  const Case cases[] = {
      {R"({"month": 3})", "", "2026-03"},
      {R"({"month": 12})", "", "2026-12"},
      {R"({"month": "2026-03"})", "", "2026-03"},
      {R"({"month": "2026-03-15"})", "", "2026-03"},
      {R"({"month": ""})", "2026-05-31", "2026-05"},
      {R"({})", "2026-02", "2026-02"},
      {R"({})", "", ""},
      {R"({"month": 13})", "2026-07-01", "2026-07"},  // no month number: the fallback
  };
  for (const Case& c : cases) {
    EXPECT_EQ(month_of(json::parse(c.record), "month", 2026, c.fallback), c.month) << c.record << " " << c.fallback;
  }
  constexpr const char* date_text = "Дата должна быть в формате ГГГГ-ММ-ДД.";
  // A text that is present but malformed throws, whereas the number 13 above goes to the fallback.
  // The day is checked too, although only the month is returned: 30 February is refused.
  for (const char* bad : {R"({"month": "2026-13"})", R"({"month": "2026-02-30"})", R"({"month": "март"})",
                          R"({"month": "2026-3"})"}) {
    EXPECT_EQ(thrown_text<std::invalid_argument>([&] { month_of(json::parse(bad), "month", 2026, ""); }), date_text)
        << bad;
  }
}

TEST(MonthValues, IntegersOnly) {
  const json record = json::parse(R"({"a": 5, "b": "5", "c": 5.5, "d": 18446744073709551615, "e": -7})");
  EXPECT_EQ(integer_at(record, "a"), 5);
  EXPECT_EQ(integer_at(record, "b"), 0);
  EXPECT_EQ(integer_at(record, "c"), 0);
  EXPECT_EQ(integer_at(record, "d"), 0);  // beyond the signed range: not wrapped to -1
  EXPECT_EQ(integer_at(record, "e"), -7);
  // A null value in place of a record also gives 0.
  EXPECT_EQ(integer_at(json(), "a"), 0);
}

TEST(MonthValues, SheetRowsFollowTheHeader) {
  // The arguments are the first month and the number of months; the width is that number plus two
  // label columns and the total.
  EXPECT_EQ(sheet_header(4, 3), (std::vector<std::string>{"Строка", "Показатель", "Апрель", "Май", "Июнь", "Итого"}));
  const auto half_year = sheet_header(7, 6);
  ASSERT_EQ(half_year.size(), 9u);
  EXPECT_EQ(half_year[2], "Июль");
  EXPECT_EQ(half_year[7], "Декабрь");
  EXPECT_EQ(half_year[8], "Итого");
  // Gives 1234567, −2 and 0, so the total is 1234565. sheet_row receives whole tenge and only
  // formats them.
  const json values = month_values({123456700, -150, 0});
  EXPECT_EQ(sheet_row("200.00.001", "ИПН", values, 3),
            (std::vector<std::string>{"200.00.001", "ИПН", "1\u202F234\u202F567", "-2", "0", "1\u202F234\u202F565"}));
  // Missing months read as 0, so a row always has the header's width.
  EXPECT_EQ(sheet_row("x", "y", json::object(), 6).size(), 9u);
}

}  // namespace
}  // namespace soleprop
