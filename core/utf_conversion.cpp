/*
 * Converts text through the platform's UTF-8 and UTF-16 functions and turns their empty result on
 * malformed input into an exception. Empty text returns at once without a platform call. The first
 * pair throws std::runtime_error with a translated message, while the second hands its message to
 * fail.
 */
#include "core/utf_conversion.h"

#include <stdexcept>

#include "core/messages.h"
#include "platform/utf.h"

namespace soleprop {

std::u16string to_wide(std::string_view text) {
  if (text.empty()) return {};
  auto result = platform::utf8_to_utf16(text);
  if (!result) throw std::runtime_error(translate("Некорректная кодировка UTF-8."));
  return std::move(*result);
}

std::string from_wide(std::u16string_view text) {
  if (text.empty()) return {};
  auto result = platform::utf16_to_utf8(text);
  if (!result) throw std::runtime_error(translate("Некорректная строка Windows."));
  return std::move(*result);
}

std::u16string utf8_to_wide(std::string_view text) {
  if (text.empty()) return {};
  auto result = platform::utf8_to_utf16(text);
  if (!result) fail("Текст должен быть в UTF-8.");
  return std::move(*result);
}

std::string wide_to_utf8(std::u16string_view text) {
  if (text.empty()) return {};
  auto result = platform::utf16_to_utf8(text);
  if (!result) fail("Текст должен быть в UTF-8.");
  return std::move(*result);
}

}  // namespace soleprop
