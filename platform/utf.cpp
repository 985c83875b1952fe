/*
 * Converts between UTF-8 and UTF-16 in two passes over the input: the first checks it and counts
 * the exact output size, the second writes through a bare pointer. The second pass has no checks
 * of its own, so both must step through the text alike and agree on the size of each character.
 */
#include "platform/utf.h"

#include <cstdint>

namespace soleprop::platform {

// Both conversions first measure the result, which also finds malformed input
// before anything is allocated, and then write it in place.

namespace {

// A two-byte form (U+0080 to U+07FF, Cyrillic among them) at text[at]: never
// overlong, never a surrogate.
bool two_byte_form(std::string_view text, std::size_t at) {
  const auto lead = static_cast<unsigned char>(text[at]);
  return lead >= 0xC2 && lead <= 0xDF && at + 1 < text.size() && (static_cast<unsigned char>(text[at + 1]) & 0xC0) == 0x80;
}

}  // namespace

std::optional<std::u16string> utf8_to_utf16(std::string_view text) {
  std::size_t units = 0;
  for (std::size_t i = 0; i < text.size();) {
    if (static_cast<unsigned char>(text[i]) < 0x80) {
      ++i;
      ++units;
      continue;
    }
    // A shortcut only: a malformed pair fails this test and is then refused by the full decoder
    // below.
    if (two_byte_form(text, i)) {
      i += 2;
      ++units;
      continue;
    }
    char32_t c = 0;
    const std::size_t used = decode_utf8_at(text, i, c);
    if (used == 0) return std::nullopt;
    i += used;
    units += c < 0x10000 ? 1 : 2;
  }
  std::u16string result(units, u'\0');
  char16_t* out = result.data();
  for (std::size_t i = 0; i < text.size();) {
    const auto b = static_cast<unsigned char>(text[i]);
    if (b < 0x80) {
      *out++ = b;
      ++i;
      continue;
    }
    // For D1 8F, 0x11 shifted left by 6 is 0x440, and the low bits 0x0F make it U+044F.
    if (two_byte_form(text, i)) {
      *out++ = static_cast<char16_t>(((b & 0x1F) << 6) | (static_cast<unsigned char>(text[i + 1]) & 0x3F));
      i += 2;
      continue;
    }
    char32_t c = 0;
    // Cannot return 0 here, which would loop forever, as the first pass refused such input.
    i += decode_utf8_at(text, i, c);
    if (c < 0x10000) {
      *out++ = static_cast<char16_t>(c);
    } else {
      // U+1F600 leaves 0xF600: its upper bits 0x3D give D83D, its lower ten 0x200 give DE00.
      c -= 0x10000;
      *out++ = static_cast<char16_t>(0xD800 + (c >> 10));
      *out++ = static_cast<char16_t>(0xDC00 + (c & 0x3FF));
    }
  }
  return result;
}

std::optional<std::string> utf16_to_utf8(std::u16string_view text) {
  std::size_t bytes = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i];
    if (c < 0x80) {
      bytes += 1;
    } else if (c < 0x800) {
      bytes += 2;
    } else if (c >= 0xD800 && c <= 0xDBFF) {
      if (i + 1 >= text.size() || text[i + 1] < 0xDC00 || text[i + 1] > 0xDFFF) return std::nullopt;
      // The pair makes one character of four bytes, so its low unit is skipped here.
      bytes += 4;
      ++i;
    } else if (c >= 0xDC00 && c <= 0xDFFF) {
      return std::nullopt;
    } else {
      bytes += 3;
    }
  }
  std::string result(bytes, '\0');
  char* out = result.data();
  for (std::size_t i = 0; i < text.size(); ++i) {
    char32_t c = text[i];
    // Reading the next unit is within bounds, as the first pass found a low surrogate after each
    // high one.
    if (c >= 0xD800 && c <= 0xDBFF) c = 0x10000 + ((c - 0xD800) << 10) + (text[++i] - 0xDC00);
    out = encode_utf8(out, c);
  }
  return result;
}

bool is_valid_utf8(std::string_view text) {
  size_t i = 0;
  while (i < text.size()) {
    if (static_cast<unsigned char>(text[i]) < 0x80) {
      ++i;
      continue;
    }
    char32_t c = 0;
    const size_t used = decode_utf8_at(text, i, c);
    if (used == 0) return false;
    i += used;
  }
  return true;
}

}  // namespace soleprop::platform
