/*
 * Feeds literals to the text, date, number and JSON helpers and compares the results exactly.
 * Refusals go through thrown_text, which is given the exception type and yields the message, so a
 * change to either breaks a test: check_date and month_range refuse with runtime_error, parse_date
 * with invalid_argument. The tests share no state, and those that read files build them in a
 * temporary folder of their own.
 */
#include "core/text_functions.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>

#include "test_support.h"
#include "wait_checks.h"

namespace soleprop {
namespace {

using testing::thrown_text;

TEST(TextFunctions, TrimOnlyTakesAsciiBlanks) {
  EXPECT_EQ(trim(" \t\r\nab c\n "), "ab c");
  EXPECT_EQ(trim(" \t "), "");
  // A no-break space is outside ASCII, so it stays on both sides.
  EXPECT_EQ(trim("\u00A0a\u00A0"), "\u00A0a\u00A0");
}

TEST(TextFunctions, ParseInt) {
  // Written as a subtraction because 2147483648 does not fit an int, and negating it would give a
  // wider type.
  EXPECT_EQ(parse_int("-2147483648"), -2147483647 - 1);
  EXPECT_EQ(parse_int("2147483647"), 2147483647);
  EXPECT_EQ(parse_int("007"), 7);
  // The first entry is one above the int maximum and gets the same message as malformed text.
  for (const char* bad : {"2147483648", "+1", " 1", "", "-", "1 ", "1.0"}) {
    EXPECT_EQ(thrown_text<std::runtime_error>([&] { parse_int(bad); }), "Укажите целое число.") << bad;
  }
}

TEST(TextFunctions, CheckedAdditionAndAbsolute) {
  EXPECT_EQ(thrown_text<std::runtime_error>([] { checked_add(INT64_MAX, 1); }),
            "Сумма начислений превышает допустимый диапазон.");
  EXPECT_EQ(checked_add(INT64_MIN, 0), INT64_MIN);
  EXPECT_EQ(checked_abs(-5), 5);
  // INT64_MIN has no positive counterpart: its magnitude is one more than INT64_MAX, so negating
  // it would overflow.
  EXPECT_EQ(thrown_text<std::runtime_error>([] { checked_abs(INT64_MIN); }), "Сумма слишком велика.");
}

TEST(TextFunctions, Dates) {
  EXPECT_EQ(check_date("2024-02-29"), "2024-02-29");
  EXPECT_EQ(thrown_text<std::runtime_error>([] { check_date("2023-02-29"); }), "Укажите действительную дату.");
  EXPECT_EQ(thrown_text<std::runtime_error>([] { check_date("0000-01-01"); }), "Укажите действительную дату.");
  // A wrong shape has its own message, apart from the one for a well-shaped date that does not
  // exist.
  for (const char* bad : {"2024-2-29", "2024/02/29", "", "2024-02-29 "}) {
    EXPECT_EQ(thrown_text<std::runtime_error>([&] { check_date(bad); }), "Укажите дату в формате ГГГГ-ММ-ДД.");
  }
  // parse_date gives one message for both kinds of error, unlike check_date.
  for (const char* bad : {"2024-13-01", "20x4-01-01", "2024-02-30"}) {
    EXPECT_EQ(thrown_text<std::invalid_argument>([&] { parse_date(bad); }), "Дата должна быть в формате ГГГГ-ММ-ДД.");
  }
  const CalendarDate date = parse_date("2026-07-01");
  EXPECT_EQ(date.year, 2026);
  EXPECT_EQ(date.month, 7);
  EXPECT_EQ(date.day, 1);
  EXPECT_EQ(format_date({12, 3, 4}), "0012-03-04");
  EXPECT_EQ(format_month(2026, 1), "2026-01");
}

TEST(TextFunctions, MonthRange) {
  EXPECT_EQ(month_range("2023-02"), std::make_pair(std::string("2023-02-01"), std::string("2023-02-28")));
  EXPECT_EQ(month_range("2024-02").second, "2024-02-29");
  // 1900 is divisible by 100 but not by 400, so it is no leap year; 2000 is one.
  EXPECT_EQ(month_range("1900-02").second, "1900-02-28");
  EXPECT_EQ(month_range("2000-02").second, "2000-02-29");
  EXPECT_EQ(thrown_text<std::runtime_error>([] { month_range("2024-13"); }), "Укажите действительную дату.");
  EXPECT_EQ(thrown_text<std::runtime_error>([] { month_range("2024-1"); }), "Укажите дату в формате ГГГГ-ММ-ДД.");
}

TEST(TextFunctions, TodayIsKazakhstanTime) {
  using namespace std::chrono;
  // 2025-12-31 20:30 UTC is already 1 January in Kazakhstan.
  const sys_seconds evening = sys_days{year{2025} / 12 / 31} + hours{20} + minutes{30};
  EXPECT_EQ(today_at(evening), "2026-01-01");
  // At UTC+5 this is 23:00 of the same day; an offset of six hours would already give 2 March.
  EXPECT_EQ(today_at(sys_days{year{2026} / 3 / 1} + hours{18}), "2026-03-01");
  EXPECT_EQ(today().size(), 10u);
}

TEST(TextFunctions, SmallFormatters) {
  EXPECT_TRUE(date_between("2026-01-01", "2026-01-01", "2026-01-01"));
  EXPECT_FALSE(date_between("2026-01-02", "2026-01-01", "2026-01-01"));
  // An empty lower bound and "9999" as the upper one leave the range open, as plain text order
  // gives.
  EXPECT_TRUE(date_between("2026-05-05", "", "9999"));
  // The length is passed because the text starts with a zero byte, where a C string would end. The
  // 0xff byte shows that a negative char is not sign-extended.
  EXPECT_EQ(to_hex(std::string("\x00\xff\x10", 3)), "00ff10");
  EXPECT_EQ(to_hex(std::string()), "");
  EXPECT_EQ(group_thousands(0), "0");
  EXPECT_EQ(group_thousands(100), "100");
  EXPECT_EQ(group_thousands(1000), "1\u202F000");
  EXPECT_EQ(group_thousands(-1234), "-1\u202F234");
  // The minus sign does not count as a digit, so no separator follows it.
  EXPECT_EQ(group_thousands(-123), "-123");
  EXPECT_EQ(group_thousands(1234567), "1\u202F234\u202F567");
  EXPECT_EQ(group_thousands(INT64_MIN), "-9\u202F223\u202F372\u202F036\u202F854\u202F775\u202F808");
  EXPECT_EQ(zero_padded(7, 3), "007");
  EXPECT_EQ(zero_padded(12345, 3), "12345");
}

TEST(TextFunctions, RoundTenge) {
  // Halves round away from zero: 150 tiyn give 2 tenge and -150 give -2, while 149 and -149 stay
  // at 1 and -1.
  const std::pair<std::int64_t, std::int64_t> cases[] = {{150, 2}, {149, 1}, {-150, -2}, {-149, -1},
                                                         {50, 1},  {-50, -1}, {49, 0},  {0, 0}};
  for (const auto& [tiyn, tenge] : cases) EXPECT_EQ(round_tenge(tiyn), tenge) << tiyn;
}

TEST(TextFunctions, ReadJsonFile) {
  testing::TemporaryFolder folder;
  const auto path = folder.path() / "x.json";
  EXPECT_EQ(read_json_file(path), json::object());
  EXPECT_EQ(read_json_file({}), json::object());
  testing::write_file(path, "[1, 2]");
  // The array is valid JSON, but anything other than an object reads as an empty object.
  EXPECT_EQ(read_json_file(path), json::object());
  testing::write_file(path, "{\"a\": 1} x");
  EXPECT_EQ(read_json_file(path), json::object());
  testing::write_file(path, "{\"a\": 1}");
  EXPECT_EQ(read_json_file(path), json({{"a", 1}}));
  // Exactly 2,000,000 bytes is read; one more is not.
  std::string big = "{\"a\": \"" + std::string(2'000'000 - 9, 'x') + "\"}";
  // The frame around the filler takes 7 bytes before it and 2 after it, hence the 9 subtracted
  // above.
  ASSERT_EQ(big.size(), 2'000'000u);
  testing::write_file(path, big);
  EXPECT_TRUE(read_json_file(path).contains("a"));
  // A trailing blank is legal JSON, so only the size limit can refuse this file.
  testing::write_file(path, big + " ");
  EXPECT_EQ(read_json_file(path), json::object());
}

// Only a regular file is read: a pipe under the name is not waited on, and a
// text nested deeper than the program writes counts as damaged. Neither is changed.
TEST(TextFunctions, ReadJsonFileOfWhatIsNoPlainJsonFile) {
  testing::TemporaryFolder folder;
  const auto pipe = folder.path() / "pipe.json";
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0644), 0);
  const auto deep = folder.path() / "deep.json";
  const std::string text = testing::nested_objects(100);
  testing::write_file(deep, text);
  json from_pipe;
  // Opening a pipe for reading normally blocks until a writer comes, so the reader must find out
  // the file type before opening it.
  EXPECT_FALSE(testing::fifo_opened_during(pipe, [&] { from_pipe = read_json_file(pipe); }));
  EXPECT_EQ(from_pipe, json::object());
  EXPECT_EQ(read_json_file(deep), json::object());
  EXPECT_EQ(read_json_file(folder.path()), json::object());
  EXPECT_TRUE(std::filesystem::is_fifo(pipe));
  EXPECT_EQ(testing::mode_of(pipe), 0644u);
  EXPECT_EQ(testing::read_file(deep), text);
  // A link to a plain file is followed, as before.
  testing::write_file(folder.path() / "plain.json", "{\"a\": 1}");
  // The target is relative and resolves against the folder that holds the link.
  std::filesystem::create_symlink("plain.json", folder.path() / "link.json");
  EXPECT_EQ(read_json_file(folder.path() / "link.json"), json({{"a", 1}}));
}

// The inserted text itself contains the searched character, so a search that restarted inside it
// would never end.
TEST(TextFunctions, ReplaceAllNeverRescansInsertedText) {
  std::u16string text = u"a&b&&";
  replace_all(text, u"&", u"&amp;");
  EXPECT_EQ(text, u"a&amp;b&amp;&amp;");
}

}  // namespace
}  // namespace soleprop
