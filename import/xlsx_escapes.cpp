#include "import/xlsx_escapes.h"

#include <optional>
#include <string>

namespace soleprop {
namespace {

constexpr std::size_t escape_length = 7;  // "_xHHHH_"

int hex_digit(char16_t c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  return -1;
}

// The unit of the escape that begins at text[at], if one does.
std::optional<char16_t> escape_at(std::u16string_view text, std::size_t at) {
  if (text.size() - at < escape_length || text[at] != u'_' || text[at + 1] != u'x' || text[at + 6] != u'_') {
    return std::nullopt;
  }
  unsigned unit = 0;
  for (std::size_t k = at + 2; k < at + 6; ++k) {
    const int digit = hex_digit(text[k]);
    if (digit < 0) return std::nullopt;
    unit = unit * 16 + static_cast<unsigned>(digit);
  }
  return static_cast<char16_t>(unit);
}

// Excel shows nothing for the control characters but the tab and the line
// ends, which no XML text can carry as they stand: decoded, they are left out.
bool shown(char16_t c) { return c >= 0x20 || c == u'\t' || c == u'\n' || c == u'\r'; }

bool is_high_surrogate(char16_t c) { return c >= 0xD800 && c < 0xDC00; }
bool is_low_surrogate(char16_t c) { return c >= 0xDC00 && c < 0xE000; }

}  // namespace

bool holds_excel_escape(std::u16string_view text) {
  for (std::size_t at = text.find(u'_'); at != std::u16string_view::npos; at = text.find(u'_', at + 1)) {
    if (escape_at(text, at)) return true;
  }
  return false;
}

std::size_t decode_excel_escapes(std::u16string_view text, char16_t* const out) {
  // What is written never passes what is still to be read: in place, each
  // unit is read before its place is written over.
  std::size_t written = 0;
  const auto put = [&](char16_t unit) { out[written++] = unit; };
  std::size_t at = 0;
  for (std::size_t found = text.find(u'_'); found != std::u16string_view::npos;) {
    const std::optional<char16_t> unit = escape_at(text, found);
    if (!unit) {
      found = text.find(u'_', found + 1);
      continue;
    }
    std::char_traits<char16_t>::move(out + written, text.data() + at, found - at);
    written += found - at;
    at = found + escape_length;
    if (is_high_surrogate(*unit)) {
      const std::optional<char16_t> low = escape_at(text, at);
      if (low && is_low_surrogate(*low)) {
        put(*unit);
        put(*low);
        at += escape_length;
      } else {
        put(u'\uFFFD');
      }
    } else if (is_low_surrogate(*unit)) {
      put(u'\uFFFD');
    } else if (shown(*unit)) {
      put(*unit);
    }
    found = text.find(u'_', at);
  }
  std::char_traits<char16_t>::move(out + written, text.data() + at, text.size() - at);
  return written + (text.size() - at);
}

}  // namespace soleprop
