#pragma once
// Text helpers that every statement reader shares. File texts are UTF-16 while
// they are parsed; whatever goes into a record or a message becomes UTF-8.
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>

namespace soleprop {

// Strict conversion; an unpaired surrogate fails with "Файл содержит некорректные символы.".
std::string file_text_to_utf8(std::u16string_view text);
// Without leading and trailing white space, U+00A0, U+2007, U+202F and U+FEFF.
std::u16string trim_cell(std::u16string_view text);
enum class LetterCase { upper, lower };
std::u16string change_case(std::u16string_view text, LetterCase to);
// Lower case, "ё" as "е", letters, digits, "%" and "№" kept, every other run one blank.
std::u16string normalize_text(std::u16string_view text);
bool contains_any(std::u16string_view text, std::span<const std::u16string_view> list);
bool contains_any(std::u16string_view text, std::initializer_list<std::u16string_view> list);
bool starts_with_any(std::u16string_view text, std::span<const std::u16string_view> list);
bool starts_with_any(std::u16string_view text, std::initializer_list<std::u16string_view> list);

}  // namespace soleprop
