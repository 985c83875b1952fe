/*
 * Maps and classifies single UTF-16 units with Qt's Unicode tables, which do not depend on the
 * locale. The string functions and the comparison all go through the two unit mappings, so they
 * agree on what case means.
 */
#include "platform/text_case.h"

#include <QChar>

namespace soleprop::platform {
namespace {

bool is_surrogate(char16_t c) { return c >= 0xD800 && c <= 0xDFFF; }

}  // namespace

char16_t lower_unit(char16_t c) {
  // ASCII is settled without a table lookup: "A" is 65 and becomes 97, "a".
  if (c < 0x80) return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c + 32) : c;
  if (is_surrogate(c)) return c;
  const char32_t mapped = QChar::toLower(static_cast<char32_t>(c));
  // A result that does not fit one unit is dropped and the unit kept, so the length holds.
  return mapped <= 0xFFFF ? static_cast<char16_t>(mapped) : c;
}

char16_t upper_unit(char16_t c) {
  if (c < 0x80) return (c >= u'a' && c <= u'z') ? static_cast<char16_t>(c - 32) : c;
  if (is_surrogate(c)) return c;
  const char32_t mapped = QChar::toUpper(static_cast<char32_t>(c));
  return mapped <= 0xFFFF ? static_cast<char16_t>(mapped) : c;
}

void lower_in_place(std::u16string& text) {
  for (auto& c : text) c = lower_unit(c);
}

void upper_in_place(std::u16string& text) {
  for (auto& c : text) c = upper_unit(c);
}

std::u16string lowered(std::u16string_view text) {
  std::u16string result(text);
  lower_in_place(result);
  return result;
}

std::u16string uppered(std::u16string_view text) {
  std::u16string result(text);
  upper_in_place(result);
  return result;
}

// U+FEFF is added by hand, as Unicode does not class it as white space.
bool is_space(char16_t c) { return QChar::isSpace(static_cast<char32_t>(c)) || c == 0xFEFF; }
bool is_digit(char16_t c) { return QChar::isDigit(static_cast<char32_t>(c)); }
bool is_ascii_digit(char16_t c) { return c >= u'0' && c <= u'9'; }
bool is_letter(char16_t c) { return !is_surrogate(c) && QChar::isLetter(static_cast<char32_t>(c)); }
bool is_letter_or_digit(char16_t c) { return !is_surrogate(c) && QChar::isLetterOrNumber(static_cast<char32_t>(c)); }
bool is_punctuation(char16_t c) { return QChar::isPunct(static_cast<char32_t>(c)); }
bool is_upper(char16_t c) { return QChar::isUpper(static_cast<char32_t>(c)); }
bool is_lower(char16_t c) { return QChar::isLower(static_cast<char32_t>(c)); }

bool equal_ignoring_case(std::u16string_view a, std::u16string_view b) {
  // One-to-one mapping makes unequal lengths a sure difference: "ß" never equals "SS".
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    // Upper-casing brings both Greek small sigmas to the same capital; lower-casing would keep
    // them apart.
    if (upper_unit(a[i]) != upper_unit(b[i])) return false;
  }
  return true;
}

}  // namespace soleprop::platform
