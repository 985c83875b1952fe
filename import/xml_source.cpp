#include "import/xml_source.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>

#include "platform/code_pages.h"
#include "platform/utf.h"

namespace soleprop::xml {
namespace {

// The bytes of `bytes` handed out in order, as a source of pieces.
Source pieces_of(std::string_view bytes) {
  return [bytes](char* out, std::size_t room) mutable {
    const std::size_t length = std::min(room, bytes.size());
    if (length != 0) std::memcpy(out, bytes.data(), length);
    bytes.remove_prefix(length);
    return length;
  };
}

// The UTF-8 of each byte of Windows-1251, at most three bytes long.
struct Cp1251Utf8 {
  std::array<std::array<char, 3>, 256> bytes{};
  std::array<unsigned char, 256> length{};
};
const Cp1251Utf8& cp1251_utf8() {
  static const Cp1251Utf8 table = [] {
    Cp1251Utf8 made;
    for (int b = 0; b < 256; ++b) {
      const char c = static_cast<char>(b);
      const char32_t unit = platform::decode_cp1251(std::string_view(&c, 1))[0];
      made.length[b] =
          static_cast<unsigned char>(platform::encode_utf8(made.bytes[b].data(), unit) - made.bytes[b].data());
    }
    return made;
  }();
  return table;
}

}  // namespace

Input::Input(std::string_view bytes) { begin(bytes, false); }

// The first pieces, enough to tell the encoding by.
Input::Input(Source more) : more_(std::move(more)) {
  while (window_size_ < 3 && pull()) {
  }
  begin(std::string_view(window_.get(), window_size_), true);
}

void Input::begin(std::string_view bytes, bool in_pieces) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
  int order = 0;  // 1 little-endian, 2 big-endian
  std::size_t skip = 0;
  if (bytes.size() >= 2) {
    if (byte(0) == 0xFF && byte(1) == 0xFE) {
      order = 1;
      skip = 2;
    } else if (byte(0) == 0xFE && byte(1) == 0xFF) {
      order = 2;
      skip = 2;
    } else if (byte(0) == '<' && byte(1) == 0) {
      order = 1;
    } else if (byte(0) == 0 && byte(1) == '<') {
      order = 2;
    }
  }
  if (order != 0) {
    encoding_ = Encoding::utf16;
    const Raw from = order == 1 ? Raw::utf16le : Raw::utf16be;
    bytes.remove_prefix(skip);
    if (in_pieces) {
      convert_from(from, bytes, std::move(more_), true);
    } else {
      convert_from(from, {}, pieces_of(bytes), true);
    }
    return;
  }
  if (bytes.starts_with("\xEF\xBB\xBF")) {
    encoding_ = Encoding::utf8_with_mark;
    bytes.remove_prefix(3);
  }
  start = p = bytes.data();
  end = bytes.data() + bytes.size();
}

bool Input::pull() {
  constexpr std::size_t least_room = 1 << 12;
  constexpr std::size_t dropped_at_once = 1 << 20;
  if (!more_) return false;
  char* const base = window_.get();
  std::size_t at = p ? static_cast<std::size_t>(p - base) : 0;
  std::size_t start_at = start ? static_cast<std::size_t>(start - base) : std::string::npos;
  // What lies before the scanner is never read again: dropped once there is much of it.
  if (at >= dropped_at_once) {
    std::memmove(base, base + at, window_size_ - at);
    moved_ += window_size_ - at;
    window_size_ -= at;
    at = 0;
    start_at = std::string::npos;
  }
  // The window grows by doubling, and a token longer than what is left waits
  // for as much again as has come of it, so that it is scanned again only a few times.
  const std::size_t wanted = std::max(least_room, window_size_ - at);
  if (window_capacity_ - window_size_ < wanted) {
    const std::size_t capacity = std::max(window_size_ + wanted, 2 * window_capacity_);
    auto grown = std::make_unique_for_overwrite<char[]>(capacity);
    if (window_size_ != 0) std::memcpy(grown.get(), window_.get(), window_size_);
    moved_ += window_size_;
    window_ = std::move(grown);
    window_capacity_ = capacity;
  }
  const std::size_t got = more_(window_.get() + window_size_, window_capacity_ - window_size_);
  window_size_ += got;
  moved_ += got;
  const char* const data = window_.get();
  start = start_at == std::string::npos ? nullptr : data + start_at;
  p = data + at;
  end = data + window_size_;
  if (got == 0) more_ = nullptr;
  return got != 0;
}

void Input::convert_rest(Declared encoding) {
  const Raw from = encoding == Declared::cp1251 ? Raw::cp1251 : Raw::latin1;
  const std::string_view rest(p, static_cast<std::size_t>(end - p));
  if (window_) {
    convert_from(from, rest, std::move(more_), false);
  } else {
    convert_from(from, {}, pieces_of(rest), false);
  }
}

// From here on the document is `head` and then what `rest` gives, in `from`,
// converted to UTF-8 as the window asks for more. `at_start`: nothing of the
// document came before, so an XML declaration may begin it.
void Input::convert_from(Raw from, std::string_view head, Source rest, bool at_start) {
  raw_input_ = from;
  raw_.assign(head.begin(), head.end());
  raw_at_ = 0;
  raw_more_ = std::move(rest);
  more_ = [this](char* out, std::size_t room) { return converted(out, room); };
  window_size_ = 0;
  start = nullptr;
  p = end = window_.get();
  pull();
  if (at_start) start = p;
}

// The next piece of a converted document, at most `room` bytes of UTF-8 (the
// window always has room for several characters of four bytes); 0 at its end
// and once its bytes are malformed.
std::size_t Input::converted(char* out, std::size_t room) {
  constexpr std::size_t raw_piece = 1 << 16;
  char* o = out;
  char* const o_end = out + room;
  while (!raw_malformed_ && o_end - o >= 4) {
    // A character of UTF-16 takes at most four bytes: those are at hand, or the input has ended.
    if (raw_.size() - raw_at_ < 4 && raw_more_) {
      raw_.erase(raw_.begin(), raw_.begin() + static_cast<std::ptrdiff_t>(raw_at_));
      raw_at_ = 0;
      const std::size_t kept = raw_.size();
      raw_.resize(kept + raw_piece);
      const std::size_t got = raw_more_(raw_.data() + kept, raw_piece);
      raw_.resize(kept + got);
      if (got == 0) raw_more_ = nullptr;
    }
    const auto* const first = reinterpret_cast<const unsigned char*>(raw_.data()) + raw_at_;
    const auto* const last = reinterpret_cast<const unsigned char*>(raw_.data()) + raw_.size();
    const unsigned char* r = first;
    if (raw_input_ == Raw::cp1251 || raw_input_ == Raw::latin1) {
      const auto& table = cp1251_utf8();
      const bool latin1 = raw_input_ == Raw::latin1;
      const std::size_t count = std::min(static_cast<std::size_t>(last - r), static_cast<std::size_t>(o_end - o) / 3);
      for (const unsigned char* const stop = r + count; r != stop; ++r) {
        const unsigned char b = *r;
        if (b < 0x80) {
          *o++ = static_cast<char>(b);
        } else if (latin1) {
          o = platform::encode_utf8(o, b);
        } else {
          std::memcpy(o, table.bytes[b].data(), 3);
          o += table.length[b];
        }
      }
    } else {
      const bool little_endian = raw_input_ == Raw::utf16le;
      const auto unit_at = [&](const unsigned char* at) {
        return little_endian ? static_cast<char32_t>(at[0] | (at[1] << 8)) : static_cast<char32_t>((at[0] << 8) | at[1]);
      };
      while (last - r >= 2 && o_end - o >= 4) {
        char32_t c = unit_at(r);
        std::size_t used = 2;
        if (c >= 0xD800 && c < 0xE000) {
          if (c >= 0xDC00) {
            raw_malformed_ = true;
            break;
          }
          if (last - r < 4) break;  // its other half is still to come, or never comes
          const char32_t low = unit_at(r + 2);
          if (low < 0xDC00 || low >= 0xE000) {
            raw_malformed_ = true;
            break;
          }
          c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
          used = 4;
        }
        o = platform::encode_utf8(o, c);
        r += used;
      }
    }
    raw_at_ += static_cast<std::size_t>(r - first);
    if (r == first && !raw_more_) {
      // A byte or half a character left over at the end.
      if (raw_at_ != raw_.size()) raw_malformed_ = true;
      break;
    }
  }
  return static_cast<std::size_t>(o - out);
}

}  // namespace soleprop::xml
