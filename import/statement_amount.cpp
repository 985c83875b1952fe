/*
 * Turns the text of an amount into a whole number of hundredths, in two independent ways that
 * share one upper limit. The general reader never goes through floating point: it normalizes the
 * text, takes off currency marks and signs, separates whole digits from decimals and shifts the
 * digits to two places, throwing on what it can't read. The other reader takes only long texts
 * that look like a written-out double, and yields nothing rather than throw, so its caller can
 * tell such a cell from an ordinary amount.
 */
#include "import/statement_amount.h"

#include <charconv>
#include <cmath>
#include <stdexcept>
#include <string_view>

#include "core/messages.h"
#include "import/statement_text.h"
#include "platform/text_case.h"

namespace soleprop {
namespace {

constexpr std::int64_t largest_amount = 1'000'000'000'000'000;  // 10^15 tiyn

// Reports the text as it was given, not the normalized working copy.
[[noreturn]] void bad_amount(std::u16string_view original) {
  throw std::runtime_error(format_message("Некорректная сумма «{0}»", file_text_to_utf8(original)));
}

// True for an empty text, so callers that need a digit test for emptiness themselves.
bool only_digits(std::u16string_view text) {
  for (const char16_t c : text) {
    if (!platform::is_ascii_digit(c)) return false;
  }
  return true;
}

// "[0-9]{1,3}(S[0-9]{3})+" with the separator S, as a whole.
bool grouped_in_threes(std::u16string_view text, char16_t separator) {
  const std::size_t first = text.find(separator);
  if (first == std::u16string_view::npos || first < 1 || first > 3) return false;
  if (!only_digits(text.substr(0, first))) return false;
  std::size_t at = first;
  // Each step takes a separator and three digits: "1.234.567" is checked at 1 and 5 and ends
  // exactly at its size, while "1.23" runs out of digits and fails.
  while (at < text.size()) {
    if (text[at] != separator || at + 4 > text.size() || !only_digits(text.substr(at + 1, 3))) return false;
    at += 4;
  }
  return true;
}

void remove_designation(std::u16string& text, std::u16string_view designation) {
  std::size_t found = text.find(designation);
  if (found == std::u16string::npos) return;
  std::u16string kept;
  kept.reserve(text.size());
  std::size_t at = 0;
  for (; found != std::u16string::npos; found = text.find(designation, at)) {
    kept.append(text, at, found - at);
    at = found + designation.size();
    // The dot of an abbreviation goes with it; left in "1500 тг." it would later be taken for a
    // decimal point.
    if (at < text.size() && text[at] == u'.') ++at;
  }
  kept.append(text, at, std::u16string::npos);
  text = std::move(kept);
}

// The text without the blanks trim_cell removes, in place.
void trim_in_place(std::u16string& text) {
  // The view points into the text itself, so its offset has to be taken before the text is
  // changed.
  const std::u16string_view kept = trim_cell_view(text);
  const std::size_t begin = static_cast<std::size_t>(kept.data() - text.data());
  text.resize(begin + kept.size());
  text.erase(0, begin);
}

bool is_number_space(char16_t c) {
  return platform::is_space(c) || c == u'\'' || c == 0x00A0 || c == 0x2007 || c == 0x202F || c == 0xFEFF;
}

// A decimal number as its digits without leading and trailing zeros and the
// power of ten of the last of them: "4618.5600000000004" and
// "4.6185600000000004e+03" are both 46185600000000004 and -13.
struct DecimalDigits {
  bool negative = false;
  // Since this views the object's own room, a copy would still point at the room of the object it
  // was copied from; pass these by reference.
  std::string_view digits;  // in `room`
  int power = 0;
  char room[40];

  // Comparing the parts is enough because read_decimal leaves one form for each number.
  bool operator==(const DecimalDigits& other) const {
    return negative == other.negative && digits == other.digits && power == other.power;
  }
};

// False for anything but an optional "-", digits with at most one ".", and an
// optional exponent: "e" or "E", an optional sign and at most three digits.
bool read_decimal(std::string_view text, DecimalDigits& number) {
  std::size_t at = 0;
  number.negative = at < text.size() && text[at] == '-';
  if (number.negative) ++at;
  std::size_t size = 0;
  int fraction = 0;
  bool point = false;
  bool any = false;
  for (; at < text.size(); ++at) {
    const char c = text[at];
    if (c == '.' && !point) {
      point = true;
    } else if (c >= '0' && c <= '9') {
      any = true;
      // Leading zeros take no room: "0.05" keeps only "5", with two fraction digits counted and so
      // a power of -2.
      if (size == 0 && c == '0') {
        if (point) ++fraction;  // a leading zero only moves the point
        continue;
      }
      if (size == sizeof number.room) return false;
      number.room[size++] = c;
      if (point) ++fraction;
    } else {
      break;
    }
  }
  if (!any) return false;
  int exponent = 0;
  if (at < text.size()) {
    if (text[at] != 'e' && text[at] != 'E') return false;
    ++at;
    bool negative_power = false;
    if (at < text.size() && (text[at] == '-' || text[at] == '+')) negative_power = text[at++] == '-';
    const std::size_t first = at;
    for (; at < text.size() && at - first < 3 && text[at] >= '0' && text[at] <= '9'; ++at) {
      exponent = exponent * 10 + (text[at] - '0');
    }
    // A fourth exponent digit is left unread by the loop above and fails here, as does any other
    // trailing character.
    if (at == first || at != text.size()) return false;
    if (negative_power) exponent = -exponent;
  }
  number.power = exponent - fraction;
  // Trailing zeros move into the power, so "1500.50" and "1500.5" both end as 15005 and -1.
  while (size > 0 && number.room[size - 1] == '0') {
    --size;
    ++number.power;
  }
  number.digits = std::string_view(number.room, size);
  // Zero has no digits left to tell its forms apart; without this "-0.00" and "0" would compare as
  // different.
  if (size == 0) {  // zero
    number.negative = false;
    number.power = 0;
  }
  return true;
}

// Whether `written` is the number `value` in `digits` significant digits, or
// with none given in the fewest digits that read back as it.
bool written_as(const DecimalDigits& written, double value, int digits = 0) {
  // Scientific format counts the digits after the point, hence one less than the significant
  // digits asked for.
  char text[64];
  const auto result = digits > 0
                          ? std::to_chars(text, text + sizeof text, value, std::chars_format::scientific, digits - 1)
                          : std::to_chars(text, text + sizeof text, value);
  DecimalDigits number;
  return result.ec == std::errc() && read_decimal(std::string_view(text, result.ptr), number) && number == written;
}

}  // namespace

std::optional<std::int64_t> number_cell_amount(std::u16string_view text) {
  constexpr std::size_t longest = 32;
  // The upper bound also keeps the copy below within its array.
  if (text.size() < shortest_differing_double || text.size() > longest) return std::nullopt;
  char ascii[longest];
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i];
    // Only ASCII passes, so the narrowing cast loses nothing, and words such as "nan" never reach
    // the number parser.
    if (!((c >= u'0' && c <= u'9') || c == u'.' || c == u'-' || c == u'+' || c == u'e' || c == u'E')) {
      return std::nullopt;
    }
    ascii[i] = static_cast<char>(c);
  }
  const std::string_view written_text(ascii, text.size());
  DecimalDigits written;
  if (!read_decimal(written_text, written)) return std::nullopt;
  double value = 0;
  const auto read = std::from_chars(written_text.data(), written_text.data() + written_text.size(), value);
  // The limit is divided by 100 because the value is still in whole units here; it also keeps the
  // rounding to hundredths below within range.
  if (read.ec != std::errc() || read.ptr != written_text.data() + written_text.size() || !std::isfinite(value) ||
      std::fabs(value) > static_cast<double>(largest_amount) / 100) {
    return std::nullopt;
  }
  // Excel writes 17 significant digits; other writers 16 (openpyxl) or the fewest.
  if (!written_as(written, value, 17) && !written_as(written, value, 16) && !written_as(written, value)) {
    return std::nullopt;
  }
  // Below 10^13 the doubles lie closer than a tiyn: at most one two-decimal
  // amount has this double for its nearest, and it is the one nearest to it.
  const long long tiyn = std::llround(value * 100);
  const unsigned long long magnitude = tiyn < 0 ? 0ULL - static_cast<unsigned long long>(tiyn) : tiyn;
  char amount[32];
  char* end = amount;
  if (tiyn < 0) *end++ = '-';
  end = std::to_chars(end, amount + 24, magnitude / 100).ptr;
  *end++ = '.';
  *end++ = static_cast<char>('0' + magnitude % 100 / 10);
  *end++ = static_cast<char>('0' + magnitude % 10);
  // Reading the two-decimal text back must give the very same double. "4618.5600000000004" rounds
  // to 461856, and "4618.56" reads as the same double, so it is accepted; "0.30000000000000004"
  // rounds to 30, but "0.30" is a different double, so it is refused.
  double nearest = 0;
  if (std::from_chars(amount, end, nearest).ec != std::errc() || nearest != value) return std::nullopt;
  return static_cast<std::int64_t>(tiyn);
}

// Expects trimmed text. A lone dash stands for no amount, which parse_amount turns into 0.
bool is_blank_amount(std::u16string_view text) {
  return text.empty() || text == u"-" || text == u"\u2212" || text == u"\u2014" || text == u"\u2013";
}

void strip_number_spaces(std::u16string& text) { std::erase_if(text, is_number_space); }

std::int64_t parse_amount(std::u16string_view original) {
  const std::u16string_view trimmed = trim_cell_view(original);
  if (is_blank_amount(trimmed)) return 0;
  // Every amount of a statement passes here: the working texts keep their memory.
  thread_local std::u16string text;
  thread_local std::u16string integer_part;
  thread_local std::u16string digits;
  text.assign(trimmed);
  // The grouped branches below append to this text, which still holds the digits of the previous
  // call on this thread.
  integer_part.clear();
  for (char16_t& c : text) {
    if (c == 0x2212 || c == 0x2013) c = u'-';
    if (c == 0x2019) c = u'\'';
    // Lower case lets the currency marks match in any case and leaves one exponent letter to look
    // for.
    c = platform::lower_unit(c);
    if (c == u'ё') c = u'е';
  }
  for (const std::u16string_view designation : {u"kzt", u"тенге", u"теңге", u"тг", u"₸"}) {
    remove_designation(text, designation);
  }
  // Taking "тг" off "(500) тг" leaves a blank at the end, which would hide the closing parenthesis
  // from the sign checks.
  trim_in_place(text);

  const bool in_parentheses = !text.empty() && text.front() == u'(' && text.back() == u')';
  const bool trailing_minus = !text.empty() && text.back() == u'-';
  if (in_parentheses) {
    text.pop_back();
    text.erase(0, 1);
  }
  if (trailing_minus) text.pop_back();
  strip_number_spaces(text);
  // The sign marks don't cancel out: "(-5)" is -500, just like "(5)". Blanks are gone by now, so
  // "- 5" is recognized too.
  bool negative = in_parentheses || trailing_minus || (!text.empty() && text.front() == u'-');
  if (!text.empty() && (text.front() == u'+' || text.front() == u'-')) text.erase(0, 1);

  // From here on the parts are views into the working text, which must not change any more.
  std::u16string_view number = text;
  int exponent = 0;
  if (const std::size_t e = number.find(u'e'); e != std::u16string_view::npos) {
    std::u16string_view power = number.substr(e + 1);
    number = number.substr(0, e);
    bool negative_power = false;
    if (!power.empty() && power.front() == u'-') {
      negative_power = true;
      power.remove_prefix(1);
    } else if (!power.empty() && power.front() == u'+') {
      power.remove_prefix(1);
    }
    // Two digits at most keep the exponent within 99 either way, so the shift computed later stays
    // small.
    if (power.empty() || power.size() > 2 || !only_digits(power)) bad_amount(original);
    for (const char16_t c : power) exponent = exponent * 10 + (c - u'0');
    if (negative_power) exponent = -exponent;
  }

  std::u16string_view fraction;
  const std::size_t first_dot = number.find(u'.');
  const std::size_t first_comma = number.find(u',');
  const bool has_dot = first_dot != std::u16string_view::npos;
  const bool has_comma = first_comma != std::u16string_view::npos;
  if (has_dot && has_comma) {
    // Whichever separator comes first groups the thousands and the other is the decimal point:
    // both "1,234.56" and "1.234,56" give 1234 and 56.
    const bool comma_groups = first_comma < first_dot;
    const std::size_t point = comma_groups ? first_dot : first_comma;
    const std::u16string_view grouped = number.substr(0, point);
    const char16_t group_separator = comma_groups ? u',' : u'.';
    if (!grouped_in_threes(grouped, group_separator)) bad_amount(original);
    for (const char16_t c : grouped) {
      if (c != group_separator) integer_part.push_back(c);
    }
    fraction = number.substr(point + 1);
  } else if (has_dot || has_comma) {
    const char16_t separator = has_dot ? u'.' : u',';
    const std::size_t first = has_dot ? first_dot : first_comma;
    // A separator that occurs twice or more can only group, so "1.234.567" has no fraction. A
    // single one is the decimal point even before three digits: "1,234" has three decimals and is
    // refused further down.
    if (number.find(separator, first + 1) != std::u16string_view::npos) {
      if (!grouped_in_threes(number, separator)) bad_amount(original);
      for (const char16_t c : number) {
        if (c != separator) integer_part.push_back(c);
      }
    } else {
      integer_part = number.substr(0, first);
      fraction = number.substr(first + 1);
    }
  } else {
    integer_part = number;
  }
  // One of the parts may be empty, as in ",5" or "5,", but not both. Stray signs, letters and
  // separators left over are caught here.
  if (!only_digits(integer_part) || !only_digits(fraction) || (integer_part.empty() && fraction.empty())) {
    bad_amount(original);
  }

  digits.assign(integer_part);
  digits.append(fraction);
  // Leading zeros must not count towards the length limit. The first digit left is not zero, so
  // the loop below throws before it could empty the text.
  const std::size_t significant = digits.find_first_not_of(u'0');
  if (significant == std::u16string::npos) return 0;
  digits.erase(0, significant);

  // How many digits stand beyond the second decimal; negative when zeros are to be added. "12.500"
  // has 1 and drops a zero to give 1250, "12.5" has -1 and gains one for the same 1250, and
  // "1.5e3" has -4 and becomes 150000.
  int excess = static_cast<int>(fraction.size()) - exponent - 2;
  for (; excess > 0; --excess) {
    if (digits.back() != u'0') {
      throw std::runtime_error(
          format_message("В сумме больше двух десятичных знаков «{0}»", file_text_to_utf8(original)));
    }
    digits.pop_back();
  }
  // Sixteen digits always fit in 64 bits, so the sum below can't overflow; the exact limit, itself
  // allowed, is checked on the finished value.
  if (digits.size() + static_cast<std::size_t>(-excess) > 16) {
    throw std::runtime_error(translate("Сумма вне допустимого диапазона"));
  }
  digits.append(static_cast<std::size_t>(-excess), u'0');
  std::int64_t value = 0;
  for (const char16_t c : digits) value = value * 10 + (c - u'0');
  if (value > largest_amount) throw std::runtime_error(translate("Сумма вне допустимого диапазона"));
  return negative ? -value : value;
}

}  // namespace soleprop
