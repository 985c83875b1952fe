/*
 * Checks the readers that turn text and JSON members into the integers the tax code works with:
 * tiyn, scaled decimals, percent rates and day numbers. Money typed by people is read leniently,
 * while stored amounts and dates must match a strict form. Failures are told apart by exception
 * type and message, so the tests compare the text as well. The last test covers the built-in
 * calculation values.
 */
#include "tax/money_parsing.h"

#include <gtest/gtest.h>

#include "tax/calculation_defaults.h"
#include "test_support.h"

namespace soleprop {
namespace {

using testing::thrown_text;

TEST(ParseMoney, SeparatorsMarkersAndSigns) {
  // A lone comma followed by three digits groups thousands when one to three digits precede it, so
  // "1,234" is 1234 tenge and "0,500" is 500. In "1234,567" it is the decimal sign, and the value
  // rounds to 1234.57. When both signs occur, the later one is the decimal sign.
  const std::pair<const char*, std::int64_t> cases[] = {
      {"1 234,56 ₸", 123456}, {"1,234", 123400},    {"1,23", 123},          {"0,500", 50000},
      {"1234,567", 123457},  {"1.234,56", 123456}, {"1,234.56", 123456},   {"(150)", -15000},
      {"150-", -15000},      {"\u2212150 тг.", -15000}, {"12,5 тенге", 1250}, {"1\u00A0000 KZT", 100000},
      {"-1,234,567", -123456700}, {"+5", 500},     {"1’000", 100000},      {"0", 0},
  };
  for (const auto& [text, tiyn] : cases) EXPECT_EQ(parse_money(text), tiyn) << text;
  // Commas may repeat as group separators but dots may not, and a sign on both ends is refused.
  for (const char* bad : {"1.234.567", "-100-", "", "abc", "1,2,3"}) {
    EXPECT_EQ(thrown_text<std::invalid_argument>([&] { parse_money(bad); }), "Некорректное число.") << bad;
  }
}

TEST(ParseMoney, MoneyMember) {
  EXPECT_EQ(money(json{{"a", " 1 234,56 "}}, "a"), 123456);
  EXPECT_EQ(money(json{{"a", "  "}}, "a"), 0);
  // A number is not read as money here: a member that is not text counts as zero, like a blank
  // one.
  EXPECT_EQ(money(json{{"a", 150}}, "a"), 0);
  EXPECT_THROW(money(json{{"a", "abc"}}, "a"), std::invalid_argument);
}

TEST(ParseDecimal, ScaleRoundingAndLimits) {
  // The second argument is the count of decimal places kept, so "1e2" becomes 10000. Half a unit
  // rounds away from zero, and the long value is exactly INT64_MAX in hundredths.
  const std::pair<const char*, std::int64_t> cases[] = {
      {"0.005", 1}, {"-0.005", -1}, {"0.004", 0}, {"1e2", 10000}, {".5", 50}, {"5.", 500},
      {"92233720368547758.07", 9223372036854775807}, {"-0", 0}, {"1E-2", 1}, {"1e+1", 1000},
  };
  for (const auto& [text, value] : cases) EXPECT_EQ(parse_decimal(text, 2), value) << text;
  // An oversized exponent is reported as a bad power, not as an overflow.
  for (const char* bad : {"1e101", "1e", "1e+", "1e1.5", "1e-"}) {
    EXPECT_EQ(thrown_text<std::invalid_argument>([&] { parse_decimal(bad, 2); }), "Некорректная степень числа.")
        << bad;
  }
  // The text of 161 digits fails on its length, with the message for a malformed number, before
  // its size matters.
  for (const std::string& bad : {std::string("."), std::string(), std::string(161, '1'), std::string("1..2"),
                                std::string("1 2")}) {
    EXPECT_EQ(thrown_text<std::invalid_argument>([&] { parse_decimal(bad, 2); }), "Некорректное число.") << bad;
  }
  EXPECT_EQ(thrown_text<std::overflow_error>([] { parse_decimal("92233720368547758.08", 2); }),
            "Превышен допустимый диапазон суммы.");
  EXPECT_THROW(parse_decimal("123456789012345678901", 0), std::overflow_error);
  // A 160-byte text is still read.
  EXPECT_EQ(parse_decimal("0." + std::string(158, '0'), 2), 0);
}

TEST(ParsePercent, RateUnits) {
  EXPECT_EQ(parse_percent(json("3,5")), 3500000u);
  EXPECT_EQ(parse_percent(json(24.8)), 24800000u);
  EXPECT_EQ(parse_percent(json("100")), 100000000u);
  // Rounding to millionths of a percent comes before the range check: 100.0000001 rounds to
  // exactly 100 and passes, while 100.000001 is one unit too many.
  EXPECT_EQ(parse_percent(json("100.0000001")), 100000000u);
  EXPECT_EQ(parse_percent(json("-0")), 0u);
  for (const json& bad : {json("100.000001"), json("-1")}) {
    EXPECT_EQ(thrown_text<std::invalid_argument>([&] { parse_percent(bad); }),
              "Процент должен находиться в пределах от 0 до 100.");
  }
  EXPECT_THROW(parse_percent(json()), std::invalid_argument);
}

TEST(FixedText, TrimsTrailingZeros) {
  EXPECT_EQ(fixed_text(403000, 4), "40.3");
  EXPECT_EQ(fixed_text(10000000, 6), "10");
  EXPECT_EQ(fixed_text(5, 4), "0.0005");
  EXPECT_EQ(fixed_text(0, 4), "0");
  EXPECT_EQ(fixed_text(1500000, 6), "1.5");
}

TEST(AmountReaders, WholeValuesOnly) {
  // Parsing from text fixes the stored types: 42.0 is a float and is refused though whole, and
  // 9223372036854775808 is one above INT64_MAX.
  const json record = json::parse(R"({"s": "-42", "f": 42.0, "i": 7, "p": "+1", "b": true,
                                       "big": 9223372036854775808, "min": "-9223372036854775808"})");
  EXPECT_EQ(amount(record, "s", 0), -42);
  EXPECT_EQ(amount(record, "i", 0), 7);
  EXPECT_EQ(amount(record, "missing", 9), 9);
  EXPECT_EQ(amount(record, "min", 0), INT64_MIN);
  for (const char* key : {"f", "p", "b"}) {
    EXPECT_EQ(thrown_text<std::invalid_argument>([&] { amount(record, key, 0); }),
              "Для расчёта требуется целое значение.")
        << key;
  }
  // A whole number that is too large is an overflow, not a value of the wrong kind.
  EXPECT_THROW(amount(record, "big", 0), std::overflow_error);
  // The flag alone decides the sign of the result; the stored sign is ignored.
  EXPECT_EQ(signed_amount(json{{"amount", 500}}, true), -500);
  EXPECT_EQ(signed_amount(json{{"amount", -500}}, true), -500);
  EXPECT_EQ(signed_amount(json{{"amount", -500}}, false), 500);
  EXPECT_EQ(string_member(json{{"a", 1}}, "a"), "");
  EXPECT_TRUE(member_or_null(json(1), "a").is_null());
}

TEST(DayNumbers, CalendarArithmetic) {
  // Days are counted from 1970-01-01, so earlier dates are negative.
  EXPECT_EQ(day_number("1970-01-01"), 0);
  EXPECT_EQ(day_number("2024-02-29") + 1, day_number("2024-03-01"));
  EXPECT_EQ(date_text(day_number("2026-12-31")), "2026-12-31");
  EXPECT_EQ(date_text(-1), "1969-12-31");
  EXPECT_EQ(date_text(days_from_civil(1, 1, 1)), "0001-01-01");
  // These have the right shape but name no real day. The next list fails on shape, with a
  // different message.
  for (const char* bad : {"2026-02-29", "0000-01-01", "2026-00-10", "2026-01-00"}) {
    EXPECT_EQ(thrown_text<std::invalid_argument>([&] { day_number(bad); }), "Укажите действительную календарную дату.")
        << bad;
  }
  for (const char* bad : {"2026-1-05", "2026/01/05", "20a6-01-05"}) {
    EXPECT_EQ(thrown_text<std::invalid_argument>([&] { day_number(bad); }), "Укажите дату ГГГГ-ММ-ДД.") << bad;
  }
  EXPECT_EQ(date_text(half_year_start(day_number("2026-06-30"))), "2026-01-01");
  EXPECT_EQ(date_text(half_year_end(day_number("2026-07-01"))), "2026-12-31");
  EXPECT_EQ(year_number(day_number("2026-07-01")), 2026);
  EXPECT_EQ(month_number(day_number("2026-07-01")), 7);
  EXPECT_EQ(two_digit_text(7), "07");
  EXPECT_EQ(day_range("2026-01-05", "2026-01-05").first, day_range("2026-01-05", "2026-01-05").second);
  EXPECT_EQ(thrown_text<std::invalid_argument>([] { day_range("2026-01-05", "2026-01-04"); }),
            "Дата окончания раньше даты начала.");
}

TEST(CalculationDefaults, ThirtyOneFreshValues) {
  json defaults = calculation_defaults();
  EXPECT_EQ(defaults.size(), 31u);
  // The two disability ceilings have no built-in value, so rules that need them must supply them.
  EXPECT_FALSE(defaults.contains("disability_12_year_mrp"));
  EXPECT_FALSE(defaults.contains("disability_3_year_mrp"));
  EXPECT_EQ(defaults["mrp"], 4325);
  EXPECT_EQ(defaults["owner_vosms_mzp"], "1.4");
  // Changing the returned object must not leak into later calls.
  defaults["mrp"] = 1;
  EXPECT_EQ(calculation_defaults()["mrp"], 4325);
}

}  // namespace
}  // namespace soleprop
