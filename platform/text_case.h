#pragma once
// Locale-independent case mapping and character classes of UTF-16 units.
// Each unit is mapped on its own by the simple one-to-one Unicode mapping;
// surrogate units stay as they are, so the length never changes.
// Never use the C library's tow*/isw* instead: they follow the process locale.
#include <string>
#include <string_view>

namespace soleprop::platform {

char16_t lower_unit(char16_t c);
char16_t upper_unit(char16_t c);
void lower_in_place(std::u16string& text);
void upper_in_place(std::u16string& text);
std::u16string lowered(std::u16string_view text);
std::u16string uppered(std::u16string_view text);

// Character classes of one unit (Unicode general categories).
bool is_space(char16_t c);          // white space, including U+00A0, U+202F and line breaks
bool is_digit(char16_t c);          // any decimal digit (Nd)
bool is_ascii_digit(char16_t c);    // 0-9 only
bool is_letter(char16_t c);
bool is_letter_or_digit(char16_t c);
bool is_punctuation(char16_t c);
bool is_upper(char16_t c);
bool is_lower(char16_t c);

// Ordinal comparison ignoring case (each unit upper-cased), as for file paths.
bool equal_ignoring_case(std::u16string_view a, std::u16string_view b);

}  // namespace soleprop::platform
