/*
 * Helpers for dates, whole numbers, money amounts, text and JSON files, which keep no state
 * between calls. Dates travel as YYYY-MM-DD text: the shape is tested first, then the digits
 * become numbers, and then the day is tested against the calendar. Bad dates and numbers and sums
 * out of range are refused with an exception, whereas a JSON file that gives no object is read as
 * an empty one.
 */
#include "core/text_functions.h"

#include <charconv>
#include <limits>
#include <optional>
#include <stdexcept>
#include <system_error>

#include "core/json_parsing.h"
#include "core/json_readers.h"
#include "core/messages.h"
#include "platform/regular_file.h"

namespace soleprop {
namespace {

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

bool is_leap(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

// Tests the form only, so 2023-99-99 passes. It has to come before digits_value and the fixed cuts
// at 0, 5 and 8, which rely on the length and the digits.
bool date_shape(std::string_view text) {
  if (text.size() != 10 || text[4] != '-' || text[7] != '-') return false;
  for (std::size_t i = 0; i < 10; ++i) {
    if (i == 4 || i == 7) continue;
    if (text[i] < '0' || text[i] > '9') return false;
  }
  return true;
}

// Expects digits only and does not test for overflow; the callers here pass at most four
// characters.
int digits_value(std::string_view text) {
  int value = 0;
  for (char c : text) value = value * 10 + (c - '0');
  return value;
}

// Year 0 is refused although it has the right shape, and so is 2023-02-29, as that February has 28
// days.
bool date_exists(int year, int month, int day) {
  return year >= 1 && month >= 1 && month <= 12 && day >= 1 && day <= days_in_month(year, month);
}

}  // namespace

// A month outside 1 to 12 gives 0 rather than reading past the table. 1900 is no leap year, while
// 2000 is one.
int days_in_month(int year, int month) {
  static constexpr int lengths[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month < 1 || month > 12) return 0;
  if (month == 2 && is_leap(year)) return 29;
  return lengths[month - 1];
}

std::string trim(std::string_view text) {
  std::size_t begin = 0;
  std::size_t end = text.size();
  while (begin < end && is_blank(text[begin])) ++begin;
  while (end > begin && is_blank(text[end - 1])) --end;
  return std::string(text.substr(begin, end - begin));
}

// Takes an optional minus and digits, nothing else: an empty text, a lone minus, a plus sign or a
// blank is refused.
int parse_int(std::string_view text) {
  const std::size_t digits_from = (!text.empty() && text[0] == '-') ? 1 : 0;
  if (text.size() <= digits_from || !all_digits(text.substr(digits_from))) {
    throw std::runtime_error(translate("Укажите целое число."));
  }
  int value = 0;
  const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The digits are known to be good here, so this catches a value that does not fit an int, such
  // as 2147483648.
  if (ec != std::errc() || ptr != text.data() + text.size()) {
    throw std::runtime_error(translate("Укажите целое число."));
  }
  return value;
}

bool all_digits(std::string_view text) {
  if (text.empty()) return false;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

std::int64_t checked_add(std::int64_t a, std::int64_t b) {
  std::int64_t result = 0;
  if (__builtin_add_overflow(a, b, &result)) {
    throw std::runtime_error(translate("Сумма начислений превышает допустимый диапазон."));
  }
  return result;
}

// The smallest 64-bit value has no positive counterpart, so negating it would overflow.
std::int64_t checked_abs(std::int64_t a) {
  if (a == std::numeric_limits<std::int64_t>::min()) throw std::runtime_error(translate("Сумма слишком велика."));
  return a < 0 ? -a : a;
}

// Hands the text back unchanged, so a call can both test and pass on a date. A wrong form and a
// day that does not exist, such as 2024-02-30, get different messages.
std::string check_date(std::string text) {
  if (!date_shape(text)) throw std::runtime_error(translate("Укажите дату в формате ГГГГ-ММ-ДД."));
  const std::string_view view(text);
  if (!date_exists(digits_value(view.substr(0, 4)), digits_value(view.substr(5, 2)), digits_value(view.substr(8, 2)))) {
    throw std::runtime_error(translate("Укажите действительную дату."));
  }
  return text;
}

// Makes the same two tests as check_date, but with one message for both and numbers as the result.
CalendarDate parse_date(std::string_view text) {
  if (!date_shape(text)) fail("Дата должна быть в формате ГГГГ-ММ-ДД.");
  const CalendarDate date{digits_value(text.substr(0, 4)), digits_value(text.substr(5, 2)),
                          digits_value(text.substr(8, 2))};
  if (!date_exists(date.year, date.month, date.day)) fail("Дата должна быть в формате ГГГГ-ММ-ДД.");
  return date;
}

// Adding the first day lets check_date test the month as well, so the cuts below are within the
// text. For 2024-02 the result is 2024-02-01 and 2024-02-29.
std::pair<std::string, std::string> month_range(std::string_view month) {
  std::string first = check_date(std::string(month) + "-01");
  const int year = parse_int(month.substr(0, 4));
  const int number = parse_int(month.substr(5, 2));
  return {std::move(first), format_date({year, number, days_in_month(year, number)})};
}

std::string format_date(const CalendarDate& date) {
  return zero_padded(date.year, 4) + "-" + zero_padded(date.month, 2) + "-" + zero_padded(date.day, 2);
}

std::string format_month(int year, int month) { return zero_padded(year, 4) + "-" + zero_padded(month, 2); }

// The day is that of a clock five hours ahead of UTC, whatever the computer's time zone: 20:00 UTC
// already belongs to the next date.
std::string today_at(std::chrono::system_clock::time_point moment) {
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(moment.time_since_epoch()).count() + 5 * 3600;
  std::int64_t days = seconds / 86400;
  // Division rounds towards zero, so a moment before 1970 needs one day less: -1 second is day -1,
  // not day 0.
  if (seconds % 86400 < 0) --days;
  const std::chrono::year_month_day date{std::chrono::sys_days{std::chrono::days{days}}};
  return format_date({static_cast<int>(date.year()), static_cast<int>(static_cast<unsigned>(date.month())),
                      static_cast<int>(static_cast<unsigned>(date.day()))});
}

std::string today() { return today_at(std::chrono::system_clock::now()); }

// Both ends are included. Comparing as text gives calendar order only because the dates have fixed
// width with the year first.
bool date_between(std::string_view date, std::string_view from, std::string_view to) {
  return from <= date && date <= to;
}

std::string to_hex(std::string_view bytes) {
  static constexpr char digits[] = "0123456789abcdef";
  std::string result;
  result.reserve(bytes.size() * 2);
  for (const char b : bytes) {
    // A char may be signed; without the cast a byte from 0x80 up could give a negative index into
    // the digits.
    const auto u = static_cast<unsigned char>(b);
    result.push_back(digits[u >> 4]);
    result.push_back(digits[u & 0x0F]);
  }
  return result;
}

std::string group_thousands(std::int64_t value) {
  const std::string digits = std::to_string(value);
  const std::size_t sign = (!digits.empty() && digits[0] == '-') ? 1 : 0;
  const std::size_t count = digits.size() - sign;
  std::string result = digits.substr(0, sign);
  for (std::size_t i = 0; i < count; ++i) {
    // A separator goes where a multiple of three digits remains: in 1234567 before the 2 and the
    // 5. The sign is not counted, so -123 gets none. The narrow no-break space keeps the number on
    // one line.
    if (i > 0 && (count - i) % 3 == 0) result += "\u202F";
    result.push_back(digits[sign + i]);
  }
  return result;
}

// A longer number is kept whole. Meant for values from zero up, as the zeros would go in front of
// a minus sign.
std::string zero_padded(int value, std::size_t width) {
  std::string text = std::to_string(value);
  if (text.size() < width) text.insert(0, width - text.size(), '0');
  return text;
}

// Rounds halves away from zero: 149 gives 1, 150 gives 2 and -150 gives -2. The remainder has the
// sign of the amount, hence the two tests.
std::int64_t round_tenge(std::int64_t tiyn) {
  std::int64_t result = tiyn / 100;
  const std::int64_t remainder = tiyn % 100;
  if (remainder >= 50) ++result;
  if (remainder <= -50) --result;
  return result;
}

json read_json_file(const std::filesystem::path& path) { return read_json_file(path, 2'000'000); }

json read_json_file(const std::filesystem::path& path, std::uintmax_t limit) {
  const std::optional<std::string> content = platform::read_regular_file(path, limit);
  if (!content) return json::object();
  json value = parse_json_or_discarded(*content);
  // Callers can read members straight away, but cannot tell an unusable file from an empty object.
  if (value.is_discarded() || !value.is_object()) return json::object();
  return value;
}

// The text is built anew in one pass: replacing in place would move the rest
// of the text at every occurrence.
void replace_all(std::u16string& text, std::u16string_view what, std::u16string_view with) {
  // An empty text is found at every position, so the loop below would never move on.
  if (what.empty()) return;
  std::size_t position = text.find(what);
  if (position == std::u16string::npos) return;
  std::u16string result;
  result.reserve(text.size());
  std::size_t copied = 0;
  // The search goes on in the old text after the match, so inserted text is never searched again:
  // replacing aa by a in aaaa gives aa.
  for (; position != std::u16string::npos; position = text.find(what, copied)) {
    result.append(text, copied, position - copied);
    result.append(with);
    copied = position + what.size();
  }
  result.append(text, copied);
  text = std::move(result);
}

}  // namespace soleprop
