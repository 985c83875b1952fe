/*
 * Turns the text of a date cell into an ISO date and, when a time is present, a timestamp.
 * parse_operation_date trims the cell and tries the forms in a fixed order: eight bare digits, an
 * Excel serial number, then the first written date that find_date locates, with a time looked for
 * after it. Bare-digit and written dates pass through check_operation_date, while serials have
 * their own year range. Input that fits no form, or fits one with impossible values, ends in a
 * std::runtime_error.
 */
#include "import/operation_date.h"

#include <charconv>
#include <cmath>
#include <stdexcept>

#include "core/messages.h"
#include "import/statement_text.h"
#include "platform/text_case.h"
#include "tax/money_parsing.h"

namespace soleprop {

// The lookahead keeps a three-digit year from being read as a two-digit one: "15.01.202" gives no
// match.
const std::u16string_view date_pattern_text =
    u"\\b([0-9]{4}[-./][0-9]{1,2}[-./][0-9]{1,2}|[0-9]{1,2}[./-][0-9]{1,2}[./-](?:[0-9]{4}|[0-9]{2}))(?=[^0-9]|$)";

namespace {

constexpr int unix_epoch_serial_1900 = 25569;  // 1970-01-01 in the 1900 date system
// 1462 less than the 1900 value, so the same serial means a day 1462 days later in a 1904
// workbook.
constexpr int unix_epoch_serial_1904 = 24107;

bool digit(char16_t c) { return platform::is_ascii_digit(c); }
bool word_unit(char16_t c) {
  return digit(c) || (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || c == u'_';
}
bool date_separator(char16_t c) { return c == u'-' || c == u'.' || c == u'/'; }

// Gives 0 when `at` lies at or past the end, so callers may probe beyond the text without checking
// first.
std::size_t digits_at(std::u16string_view text, std::size_t at) {
  std::size_t end = at;
  while (end < text.size() && digit(text[end])) ++end;
  return end - at;
}

// Expects nothing but digits and does not check for overflow; the callers here pass at most six.
// An empty run gives 0.
int number_of(std::u16string_view digits) {
  int value = 0;
  for (const char16_t c : digits) value = value * 10 + (c - u'0');
  return value;
}

// The date of one alternative starting at `at`, or 0 when it does not fit. The runs
// of digits decide alone: a {1,2} run before a separator or before a non-digit
// cannot give back a digit and still match.
std::size_t date_length_at(std::u16string_view text, std::size_t at) {
  const std::size_t first = digits_at(text, at);
  const auto separator_at = [&](std::size_t i) { return i < text.size() && date_separator(text[i]); };
  // Year first. For "2025-01-15" the second run starts at 5 and the third at 8, which makes the
  // length 10. The two separators need not be the same character.
  if (first == 4 && separator_at(at + 4)) {
    const std::size_t second = digits_at(text, at + 5);
    if (second >= 1 && second <= 2 && separator_at(at + 5 + second)) {
      const std::size_t third_at = at + 6 + second;
      const std::size_t third = digits_at(text, third_at);
      if (third >= 1 && third <= 2) return third_at + third - at;
    }
  }
  if (first >= 1 && first <= 2 && separator_at(at + first)) {
    const std::size_t second_at = at + first + 1;
    const std::size_t second = digits_at(text, second_at);
    if (second >= 1 && second <= 2 && separator_at(second_at + second)) {
      const std::size_t third_at = second_at + second + 1;
      const std::size_t third = digits_at(text, third_at);
      if (third == 4 || third == 2) return third_at + third - at;
    }
  }
  return 0;
}

// "DATE" + "T" + "HH:MM:SS" for a time of day (0 <= seconds < 86400).
std::string timestamp_of(const std::string& date, long long seconds) {
  std::string text;
  text.reserve(date.size() + 9);
  text += date;
  const auto two_digits = [&](char before, long long value) {
    text += before;
    text += static_cast<char>('0' + value / 10);
    text += static_cast<char>('0' + value % 10);
  };
  two_digits('T', seconds / 3600);
  two_digits(':', seconds / 60 % 60);
  two_digits(':', seconds % 60);
  return text;
}

// For "45672.6125" in the 1900 system, 45672 - 25569 = 20103 days after 1970-01-01 is 2025-01-15,
// and 0.6125 * 86400 = 52920 seconds is 14:42:00. The caller has already made sure that there are
// only digits around at most one point or comma.
OperationDate excel_serial_date(std::u16string_view text, bool date1904) {
  const std::size_t point = text.find_first_of(u".,");
  const int serial = number_of(text.substr(0, point));
  const std::int32_t day = serial - (date1904 ? unix_epoch_serial_1904 : unix_epoch_serial_1900);
  const int year = year_number(day);
  // The range also turns away a bare year: "2025" read as a serial falls in 1905.
  if (year < 1990 || year > 2100) throw std::runtime_error(translate("Некорректная дата Excel"));
  OperationDate result{date_text(day), {}};
  if (point == std::u16string_view::npos) return result;
  std::string fraction = "0.";
  // Rebuilt with a point because std::from_chars does not accept a decimal comma.
  for (const char16_t c : text.substr(point + 1, 14)) fraction.push_back(static_cast<char>(c));
  double part = 0;
  std::from_chars(fraction.data(), fraction.data() + fraction.size(), part);
  const long long seconds = std::llround(part * 86400.0);
  // A fraction that rounds to zero seconds counts as no time, so "45672.0" leaves the timestamp
  // empty.
  if (seconds == 0) return result;
  // Rounding can reach the full day: 0.999999 gives 86399.91, hence 86400 seconds, which is
  // midnight of the next day.
  if (seconds >= 86400) {
    result.date = date_text(day + 1);
    result.timestamp = result.date + "T00:00:00";
    return result;
  }
  result.timestamp = timestamp_of(result.date, seconds);
  return result;
}

// "([0-9]{1,2}):([0-9]{2})(?::([0-9]{2}))?", the first match.
struct TimeMatch {
  int hours = 0;
  int minutes = 0;
  int seconds = 0;
};
// Takes the leftmost match and prefers two hour digits to one. Ranges are not checked here, so
// "25:70" is returned and the caller rejects it. Incomplete seconds are ignored: "14:32:5" gives
// 14:32:00.
std::optional<TimeMatch> find_time(std::u16string_view text) {
  const auto digits_pair = [&](std::size_t i) { return i + 1 < text.size() && digit(text[i]) && digit(text[i + 1]); };
  for (std::size_t at = 0; at < text.size(); ++at) {
    if (!digit(text[at])) continue;
    for (const std::size_t hour_digits : {std::size_t{2}, std::size_t{1}}) {
      const std::size_t colon = at + hour_digits;
      if (hour_digits == 2 && !(at + 1 < text.size() && digit(text[at + 1]))) continue;
      if (colon >= text.size() || text[colon] != u':' || !digits_pair(colon + 1)) continue;
      TimeMatch match;
      match.hours = number_of(text.substr(at, hour_digits));
      match.minutes = number_of(text.substr(colon + 1, 2));
      const std::size_t rest = colon + 3;
      if (rest < text.size() && text[rest] == u':' && digits_pair(rest + 1)) match.seconds = number_of(text.substr(rest + 1, 2));
      return match;
    }
  }
  return std::nullopt;
}

}  // namespace

std::optional<DateMatch> find_date(std::u16string_view text, std::size_t from) {
  for (std::size_t at = from; at < text.size(); ++at) {
    // Looks at the unit before `at` even when that lies before `from`, so a continued search
    // cannot start inside a number. Cyrillic letters are not word units, as with \b in the regular
    // expression, so a date may follow one directly.
    if (!digit(text[at]) || (at > 0 && word_unit(text[at - 1]))) continue;
    if (const std::size_t length = date_length_at(text, at)) return DateMatch{at, length};
  }
  return std::nullopt;
}

CalendarDate check_operation_date(int year, int month, int day) {
  // The month is tested first, so days_in_month is called only with 1 to 12.
  if (month < 1 || month > 12 || day < 1 || day > days_in_month(year, month) || year < 1900 || year > 2100) {
    throw std::runtime_error(translate("Некорректная дата операции"));
  }
  return CalendarDate{year, month, day};
}

std::string iso_date_text(const CalendarDate& date) { return format_date(date); }

OperationDate parse_operation_date(std::u16string_view original, bool date1904) {
  const std::u16string_view text = trim_cell_view(original);
  if (text.empty()) throw std::runtime_error(translate("Дата операции отсутствует"));
  const std::size_t leading = digits_at(text, 0);
  if (leading == text.size() && leading == 8) {
    const std::u16string_view v = text;
    return {iso_date_text(check_operation_date(number_of(v.substr(0, 4)), number_of(v.substr(4, 2)),
                                               number_of(v.substr(6, 2)))),
            {}};
  }
  if (leading >= 4 && leading <= 6) {
    const bool whole = leading == text.size();
    // The digits after the point must reach the end of the text. "2025.01.15" therefore is no
    // serial and goes on to find_date, but "2025.01" is taken as one.
    const bool with_fraction = leading + 1 < text.size() && (text[leading] == u'.' || text[leading] == u',') &&
                               digits_at(text, leading + 1) == text.size() - leading - 1;
    if (whole || with_fraction) return excel_serial_date(text, date1904);
  }

  const auto found = find_date(text);
  if (!found) throw std::runtime_error(format_message("Некорректная дата «{0}»", file_text_to_utf8(original)));
  const std::u16string_view date = std::u16string_view(text).substr(found->start, found->length);
  const std::size_t first = date.find_first_of(u".-/");
  const std::size_t last = date.find_last_of(u".-/");
  const int a = number_of(date.substr(0, first));
  const int b = number_of(date.substr(first + 1, last - first - 1));
  const int c = number_of(date.substr(last + 1));
  CalendarDate checked;
  if (first == 4) {
    checked = check_operation_date(a, b, c);
  } else {
    // Day first; a year below 100 is put in this century, so "15.01.25" is 2025-01-15.
    checked = check_operation_date(c < 100 ? c + 2000 : c, b, a);
  }
  OperationDate result{iso_date_text(checked), {}};
  // Only the text after the date is searched, so a time written before it is ignored.
  if (const auto time = find_time(std::u16string_view(text).substr(found->start + found->length))) {
    if (time->hours > 23 || time->minutes > 59 || time->seconds > 59) {
      throw std::runtime_error(translate("Некорректное время операции"));
    }
    result.timestamp = timestamp_of(result.date, time->hours * 3600LL + time->minutes * 60LL + time->seconds);
  }
  return result;
}

}  // namespace soleprop
