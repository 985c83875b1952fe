/*
 * Checks how the text of a statement cell becomes a date. Tables of accepted and refused texts go
 * through parse_operation_date, which gives a date with an optional timestamp or throws a
 * runtime_error whose message is compared word for word. The last test sets find_date, the search
 * for a date inside longer text, beside the regular expression in date_pattern_text, on fixed and
 * generated texts.
 */
#include "import/operation_date.h"

#include <gtest/gtest.h>

#include <random>

#include "import/statement_text.h"
#include "platform/regex.h"
#include "test_support.h"

namespace soleprop {
namespace {

// The fraction of a serial is a share of the day, rounded to whole seconds: 0.6125 of 86400 is
// 52920 seconds, or 14:42:00. Rounding 45658.99999999 reaches midnight and must carry the date on
// to 2025-01-02, while 0.000001 of a day rounds to zero and leaves the timestamp empty.
TEST(OperationDate, ReadsDatesTimesAndExcelSerials) {
  const struct {
    std::u16string_view text;
    // Selects the day count from 1904, which runs 1462 days behind the usual one: 44196 here is
    // the same day as 45658 there.
    bool date1904;
    std::string date;
    std::string timestamp;
  } cases[] = {
      {u"20250115", false, "2025-01-15", ""},
      {u"45658", false, "2025-01-01", ""},
      {u"45658.5", false, "2025-01-01", "2025-01-01T12:00:00"},
      {u"45658,25", false, "2025-01-01", "2025-01-01T06:00:00"},
      {u"45658.99999999", false, "2025-01-02", "2025-01-02T00:00:00"},
      {u"45658.000001", false, "2025-01-01", ""},
      {u"45672.6125", false, "2025-01-15", "2025-01-15T14:42:00"},
      {u"44196", true, "2025-01-01", ""},
      {u"15.01.2025 14:32", false, "2025-01-15", "2025-01-15T14:32:00"},
      {u"2025-01-15T09:05:07", false, "2025-01-15", "2025-01-15T09:05:07"},
      {u"15/01/25", false, "2025-01-15", ""},
      {u"5-1-2025", false, "2025-01-05", ""},
      {u"2025.1.5 7:05", false, "2025-01-05", "2025-01-05T07:05:00"},
      {u"29.02.2024", false, "2024-02-29", ""},
      {u"Операция от 15.01.2025", false, "2025-01-15", ""},
      {u"\u00A0 02.09.2026 09:14:27 ", false, "2026-09-02", "2026-09-02T09:14:27"},
      {u"02.09.2026 в 123:45", false, "2026-09-02", "2026-09-02T23:45:00"},
  };
  for (const auto& c : cases) {
    const OperationDate date = parse_operation_date(c.text, c.date1904);
    EXPECT_EQ(date.date, c.date) << file_text_to_utf8(c.text);
    EXPECT_EQ(date.timestamp, c.timestamp) << file_text_to_utf8(c.text);
  }
}

// The message tells how far a text got: 12000 is taken for a serial and refused for its value,
// while 450 is not taken for a date at all and is quoted back.
TEST(OperationDate, RefusesWhatIsNoDate) {
  const struct {
    std::u16string_view text;
    std::string message;
  } cases[] = {
      {u" ", "Дата операции отсутствует"},
      {u"20250230", "Некорректная дата операции"},
      {u"12000", "Некорректная дата Excel"},
      {u"450", "Некорректная дата «450»"},
      {u"вчера", "Некорректная дата «вчера»"},
      {u"29.02.2025", "Некорректная дата операции"},
      {u"29.02.2100", "Некорректная дата операции"},
      {u"31.12.1899", "Некорректная дата операции"},
      {u"15.13.2025", "Некорректная дата операции"},
      {u"15.01.2025 24:00", "Некорректное время операции"},
      {u"15.01.2025 10:60", "Некорректное время операции"},
      {u"1.2.345", "Некорректная дата «1.2.345»"},
      {u"a15.01.2025", "Некорректная дата «a15.01.2025»"},
      {u"15.01.20251", "Некорректная дата «15.01.20251»"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(testing::thrown_text<std::runtime_error>([&] { parse_operation_date(c.text, false); }), c.message)
        << file_text_to_utf8(c.text);
  }
}

// The scanner stands in for the pattern: both must find the same date in any text.
TEST(OperationDate, DateSearchAgreesWithItsPattern) {
  const platform::Regex pattern(date_pattern_text);
  std::vector<std::u16string> texts = {u"за 15.01.2025 и 2025-1-5", u"x2025-01-15", u"_1.1.25", u"1.1.251.1.25",
                                       u"2025-01-150 01.02.03", u"12.01.2025.", u"9/9/99/9", u"2025.12.31-",
                                       u"Ж1.2.2025", u"11111.1.1"};
  // The constant seed gives the same texts on each run, so a failure can be repeated.
  std::mt19937 random(20250115);
  // Separators and the space stand twice to be drawn more often, which makes near-dates likelier;
  // the letters and the underscore try the edges of a match.
  const std::u16string alphabet = u"0123456789..--//  aЖ_";
  for (int i = 0; i < 4000; ++i) {
    std::u16string text;
    const int length = static_cast<int>(random() % 16);
    for (int k = 0; k < length; ++k) text.push_back(alphabet[random() % alphabet.size()]);
    texts.push_back(text);
  }
  for (const auto& text : texts) {
    const auto expected = pattern.search(text);
    const auto found = find_date(text);
    ASSERT_EQ(found.has_value(), expected.has_value()) << file_text_to_utf8(text);
    if (!found) continue;
    // Group 1 is compared, not the whole match, so what the pattern takes in around the date does
    // not count.
    EXPECT_EQ(found->start, expected->groups[1].start) << file_text_to_utf8(text);
    EXPECT_EQ(found->length, expected->groups[1].length) << file_text_to_utf8(text);
  }
}

}  // namespace
}  // namespace soleprop
