/*
 * Pins down how the text of a statement cell becomes a signed count of tiyn, a hundredth of a
 * tenge, and which texts are refused. Tables of literals drive the first three tests, so a new
 * spelling is one more row. The plain parser comes first, then the reading of workbook number
 * cells, which must agree with the plain parser wherever it does not apply. The last test covers
 * blank cells and the stripping of spaces.
 */
#include "import/statement_amount.h"

#include <gtest/gtest.h>

#include <optional>

#include "import/statement_text.h"
#include "test_support.h"

namespace soleprop {
namespace {

// Where both separators occur, the last is the decimal one: "1.234,56" gives 123456. A separator
// that only repeats groups digits, so "1.234.567" is 1234567 tenge. A lone one is decimal and its
// trailing zeros do not count: "1.500" is 1.50 tenge, or 150 tiyn.
TEST(StatementAmount, ReadsTheHandsOfBankExports) {
  const struct {
    std::u16string_view text;
    std::int64_t tiyn;
  } cases[] = {
      {u"1 000,00", 100000},       {u"1 000.00", 100000},      {u"1,234.56", 123456},
      {u"1.234,56", 123456},       {u"1.234.567", 123456700},  {u"1,234,567.89", 123456789},
      {u"1,5", 150},               {u"1.500", 150},            {u"1,00000", 100},
      {u"(500)", -50000},          {u"500-", -50000},          {u"\u2212500", -50000},
      {u"- 500", -50000},          {u"+500", 50000},           {u"\u2013500", -50000},
      {u"1 500 ₸", 150000},        {u"1500 KZT", 150000},      {u"1500 тг.", 150000},
      {u"1500 Тенге", 150000},     {u"1\u00A0500\u202F000", 150000000}, {u"1'500", 150000},
      {u"1\u2019500", 150000},     {u"1e3", 100000},           {u"1,5e2", 15000},
      {u"1e-2", 1},                {u"1E+2", 10000},           {u"", 0},
      {u"-", 0},                   {u"\u2014", 0},             {u"\u2013", 0},
      {u"0,00", 0},                {u"0", 0},                  {u" 0,000 ", 0},
      {u"10000000000000", 1'000'000'000'000'000},              {u"-10000000000000", -1'000'000'000'000'000},
      {u"0,01", 1},                {u".5", 50},                {u"5.", 500},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(parse_amount(c.text), c.tiyn) << file_text_to_utf8(c.text);
  }
}

// The range ends exactly at 10000000000000 tenge: the test above accepts that amount, and one tiyn
// more is refused here. A lone separator counts as decimal, so "1,234" is refused for its third
// decimal instead of being taken for thousands.
TEST(StatementAmount, RefusesWhatItCannotReadExactly) {
  const struct {
    std::u16string_view text;
    std::string message;
  } cases[] = {
      {u"1,234", "В сумме больше двух десятичных знаков «1,234»"},
      {u"0,001", "В сумме больше двух десятичных знаков «0,001»"},
      {u"100 USD", "Некорректная сумма «100 USD»"},
      {u"1e100", "Некорректная сумма «1e100»"},
      {u"1e", "Некорректная сумма «1e»"},
      {u"1.23.45", "Некорректная сумма «1.23.45»"},
      {u"12,34.5", "Некорректная сумма «12,34.5»"},
      {u"1.234,5.6", "Некорректная сумма «1.234,5.6»"},
      {u"+", "Некорректная сумма «+»"},
      {u"()", "Некорректная сумма «()»"},
      {u" abc ", "Некорректная сумма « abc »"},
      {u"10000000000000,01", "Сумма вне допустимого диапазона"},
      {u"99999999999999999", "Сумма вне допустимого диапазона"},
      {u"1e99", "Сумма вне допустимого диапазона"},
  };
  for (const auto& c : cases) {
    // thrown_text gives "<no exception>" when nothing is thrown, so a text accepted by mistake
    // fails here too.
    EXPECT_EQ(testing::thrown_text<std::runtime_error>([&] { parse_amount(c.text); }), c.message);
  }
}

// Excel writes a number cell as the double it holds, in up to 17 digits: the
// text of the double nearest a two-decimal amount is that amount, and nothing
// else is (a true third decimal, a text that no writer makes of its double).
TEST(StatementAmount, NumberCellsReadAsExcelShowsThem) {
  const struct {
    std::u16string_view text;
    // Empty means that number_cell_amount declines the text, not that it is unreadable: "4618.56"
    // is left to parse_amount. Where it answers, it takes the nearest amount: "19405.509999999998"
    // gives 1940551, while cutting off digits would give 1940550.
    std::optional<std::int64_t> tiyn;
  } cases[] = {
      {u"4618.5600000000004", 461856},
      {u"-4618.5600000000004", -461856},
      {u"19405.509999999998", 1940551},
      {u"14618.559999999999", 1461856},
      {u"0.34999999999999998", 35},
      {u"0.070000000000000007", 7},
      {u"7.0000000000000007E-2", 7},
      {u"-7.0000000000000007e-02", -7},
      {u"99999999999.990005", 9999999999999},
      {u"4.6185600000000004E+3", 461856},
      {u"4618.5600000000000", 461856},  // its value written whole
      {u"8512.440000000001", 851244},   // in 16 digits, as openpyxl writes it
      {u"0.07000000000000001", 7},
      {u"4618.5649999999996", std::nullopt},  // 4618.565, a third decimal
      {u"4618.5600000000001", std::nullopt},  // the same double, but not as any writer puts it
      {u"4618.5600", std::nullopt},  // too short to need it: read exactly
      {u"4618.56", std::nullopt},
      {u"12345678901234567", std::nullopt},   // beyond the amounts
      {u"99999999999999.984", std::nullopt},
      {u"1.0000000000000001E-16", std::nullopt},
      {u"+4618.5600000000004", std::nullopt},
      {u"4618,5600000000004", std::nullopt},
      {u"4618.5600000000004 ", std::nullopt},
      {u"4618.5600000000004e", std::nullopt},
      {u"4.6185600000000004E+1003", std::nullopt},
      {u"1.7976931348623157E+308", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(number_cell_amount(c.text), c.tiyn) << file_text_to_utf8(c.text);
    // A cell that is no number cell is read as every other text.
    const std::string exact = testing::thrown_text<std::runtime_error>([&] { parse_amount(c.text); });
    // With the flag off, the outcome must match parse_amount even for the rows that
    // number_cell_amount can read.
    EXPECT_EQ(testing::thrown_text<std::runtime_error>([&] { cell_amount(c.text, false); }), exact);
    if (c.tiyn) {
      EXPECT_EQ(cell_amount(c.text, true), *c.tiyn);
    } else {
      EXPECT_EQ(testing::thrown_text<std::runtime_error>([&] { cell_amount(c.text, true); }), exact);
    }
  }
  EXPECT_EQ(cell_amount(u"1 000,00", true), 100000);
}

// The blank check does not trim, so " -" is not blank until its space is stripped.
TEST(StatementAmount, BlankAmountsAreOnlyEmptyOrOneDash) {
  EXPECT_TRUE(is_blank_amount(u""));
  EXPECT_TRUE(is_blank_amount(u"\u2212"));
  EXPECT_FALSE(is_blank_amount(u"--"));
  EXPECT_FALSE(is_blank_amount(u" -"));
  // Stripping works in place and takes out the no-break space, apostrophe, tab and U+FEFF along
  // with the plain space.
  std::u16string text = u" 1\u00A0000'5\t\uFEFF";
  strip_number_spaces(text);
  EXPECT_EQ(text, u"10005");
}

}  // namespace
}  // namespace soleprop
