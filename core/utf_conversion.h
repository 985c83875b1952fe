#pragma once
// Strict conversion between UTF-8 (the program's texts) and UTF-16 ("wide" text,
// as Windows has it). Two pairs with the same conversion and different failures.
#include <string>
#include <string_view>

namespace soleprop {

// std::runtime_error "Некорректная кодировка UTF-8." / "Некорректная строка Windows.".
std::u16string to_wide(std::string_view text);
std::string from_wide(std::u16string_view text);

// fail("Текст должен быть в UTF-8.") (std::invalid_argument) for either direction.
std::u16string utf8_to_wide(std::string_view text);
std::string wide_to_utf8(std::u16string_view text);

}  // namespace soleprop
