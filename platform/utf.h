#pragma once
// Strict conversion between UTF-8 and UTF-16. Nothing is ever substituted:
// overlong forms, encoded surrogates, values above U+10FFFF, truncated or
// stray bytes and unpaired surrogates make the conversion fail.
#include <optional>
#include <string>
#include <string_view>

namespace soleprop::platform {

std::optional<std::u16string> utf8_to_utf16(std::string_view text);
std::optional<std::string> utf16_to_utf8(std::u16string_view text);

// True when the bytes are well-formed UTF-8.
bool is_valid_utf8(std::string_view text);

}  // namespace soleprop::platform
