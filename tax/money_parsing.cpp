/*
 * Converts user and record texts into exact integers and formats them back, without floating
 * point. Money and percentages are first brought to a plain decimal text, which parse_decimal then
 * scales and rounds. Dates go through day numbers, so ranges and half-years can be computed with
 * integers. Bad input is reported through fail, and values that are too large through the overflow
 * error. Integers already in tiyn are read by amount_of and are not scaled again.
 */
#include "tax/money_parsing.h"

#include <charconv>
#include <limits>

#include "core/json_readers.h"
#include "core/messages.h"
#include "core/text_functions.h"
#include "tax/money_arithmetic.h"

namespace soleprop {
namespace {

struct Civil {
  int year;
  int month;
  int day;
};

// Inverse of days_from_civil. Years are counted from 1 March, which puts the leap day last, in
// eras of 400 years or 146,097 days. The shift of 719,468 is the distance from 0000-03-01 to
// 1970-01-01.
Civil civil_from_days(std::int64_t z) {
  z += 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const auto doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const std::int64_t y = static_cast<std::int64_t>(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  const unsigned d = doy - (153 * mp + 2) / 5 + 1;
  // Month 0 of the shifted year is March, so 10 and 11 are January and February, which belong to
  // the next calendar year.
  const unsigned m = mp < 10 ? mp + 3 : mp - 9;
  return {static_cast<int>(y + (m <= 2 ? 1 : 0)), static_cast<int>(m), static_cast<int>(d)};
}

// The marker must not be empty: an empty one would be found at the same position forever.
void remove_all(std::string& text, std::string_view marker) {
  std::size_t position = 0;
  while ((position = text.find(marker, position)) != std::string::npos) text.erase(position, marker.size());
}

void replace_every(std::string& text, std::string_view what, std::string_view with) {
  std::string result;
  result.reserve(text.size());
  std::size_t from = 0;
  // The result is built separately, so inserted text is never searched again.
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, from)) {
    result.append(text, from, at - from).append(with);
    from = at + what.size();
  }
  text = result.append(text, from, std::string::npos);
}

// "-" followed by text[from, from + count).
std::string negated(const std::string& text, std::size_t from, std::size_t count) {
  std::string result(1, '-');
  return result.append(text, from, count);
}

// 1 to 3 characters, then one or more groups of "," and exactly three characters.
bool comma_groups(std::string_view text) {
  const std::size_t first = text.find(',');
  // A text without a comma gives npos, which is above 3 and refused here too.
  if (first < 1 || first > 3) return false;
  std::size_t position = first;
  while (position < text.size()) {
    // At least four characters must remain, which also keeps the index below within the text. Thus
    // 1,234,567 passes and 12,5 doesn't. Digits are not checked here; parse_decimal does that.
    if (text[position] != ',' || text.size() - position < 4) return false;
    for (std::size_t k = 1; k <= 3; ++k) {
      if (text[position + k] == ',') return false;
    }
    position += 4;
  }
  return true;
}

}  // namespace

void remove_blanks(std::string& text) {
  for (const std::string_view blank : {"\u00A0", "\u202F", " ", "\t", "\n", "\r", "\v", "\f"}) remove_all(text, blank);
}

// Returns the number times 10 to the power n, rounded half away from zero. With n = 2, 12.345 has
// the digits 12345, of which four are kept; the fifth is 5, so 1234 becomes 1235.
std::int64_t parse_decimal(std::string_view text, int n) {
  if (text.empty() || text.size() > 160) fail("Некорректное число.");
  bool negative = false;
  if (text[0] == '-' || text[0] == '+') {
    negative = text[0] == '-';
    text.remove_prefix(1);
  }
  int exponent = 0;
  const std::size_t letter = text.find_first_of("eE");
  std::string_view mantissa = text;
  if (letter != std::string_view::npos) {
    std::string_view power = text.substr(letter + 1);
    // from_chars doesn't accept a leading plus, so it is dropped first.
    if (!power.empty() && power[0] == '+') power.remove_prefix(1);
    const std::size_t digits_from = (!power.empty() && power[0] == '-') ? 1 : 0;
    bool well_formed = power.size() > digits_from;
    for (std::size_t i = digits_from; i < power.size() && well_formed; ++i) {
      well_formed = power[i] >= '0' && power[i] <= '9';
    }
    int value = 0;
    if (well_formed) {
      const auto [ptr, ec] = std::from_chars(power.data(), power.data() + power.size(), value);
      well_formed = ec == std::errc() && ptr == power.data() + power.size();
    }
    if (!well_formed || value < -100 || value > 100) fail("Некорректная степень числа.");
    exponent = value;
    mantissa = text.substr(0, letter);
  }

  std::string digits;
  digits.reserve(mantissa.size());
  std::size_t point = std::string_view::npos;
  for (const char c : mantissa) {
    if (c >= '0' && c <= '9') {
      digits.push_back(c);
    } else if (c == '.' && point == std::string_view::npos) {
      point = digits.size();
    } else {
      fail("Некорректное число.");
    }
  }
  if (digits.empty()) fail("Некорректное число.");

  const auto count = static_cast<std::int64_t>(digits.size());
  const std::int64_t p = point == std::string_view::npos ? count : static_cast<std::int64_t>(point);
  // d is how many leading digits stay in the result once the point is moved by the exponent and n.
  // It can be negative or exceed the number of digits.
  const std::int64_t d = p + exponent + n;
  const std::size_t first_nonzero = digits.find_first_not_of('0');
  if (first_nonzero == std::string::npos) return 0;
  const auto k = static_cast<std::int64_t>(first_nonzero);
  // The first dropped digit is then a zero too, so nothing rounds up. When d equals k it still
  // can: 0.005 with n = 2 keeps no nonzero digit, but its 5 gives 1.
  if (d < k) return 0;
  // Twenty significant digits can't fit 64 bits. Shorter values that are still too large are
  // caught by the checked steps in the loop.
  if (d - k >= 20) throw_overflow();

  std::int64_t value = 0;
  for (std::int64_t i = k; i < d; ++i) {
    // Positions past the written digits count as zeros, as in 5e2.
    const int digit = i < count ? digits[static_cast<std::size_t>(i)] - '0' : 0;
    value = add_amounts(multiply_amount(value, 10), digit);
  }
  if (d >= 0 && d < count && digits[static_cast<std::size_t>(d)] >= '5') value = add_amounts(value, 1);
  return negative ? -value : value;
}

std::int64_t parse_money(std::string_view input) {
  std::string text(input);
  remove_blanks(text);
  // Forms with a dot come before those without, or the dot of "тг." would stay behind and be read
  // as a decimal point.
  for (const std::string_view marker : {"тг.", "тг", "ТГ.", "ТГ", "Тг.", "Тг", "тенге", "ТЕНГЕ", "Тенге", "kzt", "KZT",
                                        "Kzt", "₸", "\u2019", "'"}) {
    remove_all(text, marker);
  }
  // This must precede the test for a trailing minus, which knows only the ASCII sign.
  replace_every(text, "\u2212", "-");
  // Brackets or a trailing minus mark a negative sum: (500) and 500- both give -50,000 tiyn. Using
  // both leaves two signs, which parse_decimal refuses.
  if (text.size() >= 2 && text.front() == '(' && text.back() == ')') text = negated(text, 1, text.size() - 2);
  if (!text.empty() && text.back() == '-') text = negated(text, 0, text.size() - 1);

  const std::size_t comma = text.find(',');
  const std::size_t dot = text.find('.');
  // A lone comma separates thousands if exactly three characters follow each one, so 1,234 is 1234
  // but 12,5 is 12.5. A dot without commas is always the decimal point.
  if (comma != std::string::npos && dot == std::string::npos) {
    const std::size_t sign = (!text.empty() && (text[0] == '-' || text[0] == '+')) ? 1 : 0;
    if (comma_groups(std::string_view(text).substr(sign))) {
      remove_all(text, ",");
    } else {
      replace_every(text, ",", ".");
    }
  } else if (comma != std::string::npos && dot != std::string::npos) {
    // Whichever separator comes first groups thousands and the other is the decimal point, so
    // 1.234,56 and 1,234.56 give the same sum.
    if (dot < comma) {
      remove_all(text, ".");
      replace_every(text, ",", ".");
    } else {
      remove_all(text, ",");
    }
  }
  return parse_decimal(text, 2);
}

std::uint64_t parse_percent(const json& value) {
  std::string text = value.is_string() ? value.get<std::string>() : value.dump();
  remove_blanks(text);
  replace_every(text, ",", ".");
  const std::int64_t rate = parse_decimal(text, 6);
  // A negative rate becomes a huge number in the cast, so this one comparison checks both ends of
  // the range.
  if (static_cast<std::uint64_t>(rate) > whole_rate) fail("Процент должен находиться в пределах от 0 до 100.");
  return static_cast<std::uint64_t>(rate);
}

// Writes value ÷ 10^n without trailing zeros. With n = 2, 5 is padded to 005 and gives 0.05, 350
// gives 3.5 and 300 gives 3.
std::string fixed_text(std::uint64_t value, int n) {
  const std::string number = std::to_string(value);
  const auto width = static_cast<std::size_t>(n) + 1;
  std::string digits(number.size() < width ? width - number.size() : 0, '0');
  digits += number;
  if (n > 0) {
    const std::size_t point = digits.size() - static_cast<std::size_t>(n);
    std::string fraction = digits.substr(point);
    digits.resize(point);
    digits.append(".").append(fraction);
  }
  // Zeros are cut only after a point, so with n = 0 the number 100 stays whole.
  if (digits.find('.') != std::string::npos) {
    while (!digits.empty() && digits.back() == '0') digits.pop_back();
    if (!digits.empty() && digits.back() == '.') digits.pop_back();
  }
  return digits;
}

const json& member_or_null(const json& record, std::string_view key) { return json_member(record, key); }

const std::string& string_member(const json& record, std::string_view key) {
  // The static text gives the returned reference something lasting to point to when the member
  // isn't a text.
  static const std::string empty;
  const json& member = member_or_null(record, key);
  return member.is_string() ? member.get_ref<const std::string&>() : empty;
}

std::int64_t amount(const json& record, std::string_view key, std::int64_t fallback) {
  return amount_of(member_or_null(record, key), fallback);
}

std::int64_t amount_of(const json& member, std::int64_t fallback) {
  if (member.is_null()) return fallback;
  // Unsigned numbers also count as integers in the JSON library, so they are tested first; a value
  // above the signed range throws instead of turning negative.
  if (member.is_number_unsigned()) return to_signed_amount(member.get<std::uint64_t>());
  if (member.is_number_integer()) return member.get<std::int64_t>();
  if (member.is_string()) {
    const std::string& text = member.get_ref<const std::string&>();
    // A text must be whole digits with an optional minus. "1200" gives 1200 here, while
    // parse_money would read it as tenge and give 120,000.
    const std::size_t from = (!text.empty() && text[0] == '-') ? 1 : 0;
    bool digits = text.size() > from;
    for (std::size_t i = from; i < text.size() && digits; ++i) digits = text[i] >= '0' && text[i] <= '9';
    std::int64_t value = 0;
    if (digits) {
      const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
      if (ec == std::errc() && ptr == text.data() + text.size()) return value;
    }
  }
  fail("Для расчёта требуется целое значение.");
}

// The stored sign is ignored: 500 and -500 both give -500 when negative is asked for.
std::int64_t signed_amount(const json& operation, bool negative) {
  const std::int64_t value = safe_abs(amount(operation, "amount", 0));
  return negative ? -value : value;
}

std::int32_t day_number(std::string_view text) {
  if (text.size() != 10 || text[4] != '-' || text[7] != '-') fail("Укажите дату ГГГГ-ММ-ДД.");
  int parts[3] = {0, 0, 0};
  const std::pair<std::size_t, std::size_t> spans[3] = {{0, 4}, {5, 2}, {8, 2}};
  for (int i = 0; i < 3; ++i) {
    for (std::size_t k = 0; k < spans[i].second; ++k) {
      const char c = text[spans[i].first + k];
      if (c < '0' || c > '9') fail("Укажите дату ГГГГ-ММ-ДД.");
      parts[i] = parts[i] * 10 + (c - '0');
    }
  }
  const auto [year, month, day] = parts;
  // The month is checked before days_in_month is called with it. A date such as 2026-02-29 is
  // refused here.
  if (year == 0 || month < 1 || month > 12 || day == 0 || day > days_in_month(year, month)) {
    fail("Укажите действительную календарную дату.");
  }
  return days_from_civil(year, month, day);
}

// January and February count as months 10 and 11 of the previous year. For 1970-01-01 that is year
// 1969 and day 306 of it, which ends in 0. The arguments are not checked; day_number does so
// before calling.
std::int32_t days_from_civil(int year, int month, int day) {
  const int y = year - (month <= 2 ? 1 : 0);
  const int era = (y >= 0 ? y : y - 399) / 400;
  const auto yoe = static_cast<unsigned>(y - era * 400);
  const auto doy = static_cast<unsigned>((153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1);
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<int>(doe) - 719468;
}

std::string two_digit_text(unsigned value) {
  std::string text = std::to_string(value);
  return value < 10 ? "0" + text : text;
}

std::string date_text(std::int32_t day) {
  const Civil c = civil_from_days(day);
  std::string year = std::to_string(c.year);
  // Four-digit years keep the texts in date order when they are compared as strings.
  if (year.size() < 4) year.insert(0, 4 - year.size(), '0');
  return year + "-" + two_digit_text(static_cast<unsigned>(c.month)) + "-" + two_digit_text(static_cast<unsigned>(c.day));
}

int year_number(std::int32_t day) { return civil_from_days(day).year; }
int month_number(std::int32_t day) { return civil_from_days(day).month; }

std::int32_t half_year_start(std::int32_t day) {
  const Civil c = civil_from_days(day);
  return days_from_civil(c.year, c.month <= 6 ? 1 : 7, 1);
}

std::int32_t half_year_end(std::int32_t day) {
  const Civil c = civil_from_days(day);
  return c.month <= 6 ? days_from_civil(c.year, 6, 30) : days_from_civil(c.year, 12, 31);
}

std::pair<std::int32_t, std::int32_t> day_range(std::string_view from, std::string_view to) {
  const std::int32_t first = day_number(from);
  const std::int32_t last = day_number(to);
  if (last < first) fail("Дата окончания раньше даты начала.");
  return {first, last};
}

std::int64_t money(const json& record, std::string_view key) {
  const std::string text = trim(json_text(record, key, std::string()));
  // Blank text returns here because parse_decimal refuses an empty one.
  if (text.empty()) return 0;
  return parse_money(text);
}

}  // namespace soleprop
