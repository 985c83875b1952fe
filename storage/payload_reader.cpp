#include "storage/payload_reader.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cstring>
#include <cstdint>
#include <optional>
#include <string>
#include <system_error>
#include <tuple>
#include <utility>
#include <vector>

#include "core/json_parsing.h"

namespace soleprop {

// The length of the well-formed UTF-8 sequence that starts at `at` with a
// byte of 0x80 or above (no overlong forms, no surrogates, nothing above
// U+10FFFF), or 0.
std::size_t sequence_length(const unsigned char* at, const unsigned char* end) {
  const unsigned char lead = at[0];
  std::size_t length = 0;
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  if (static_cast<std::size_t>(end - at) < length || at[1] < low || at[1] > high) return 0;
  for (std::size_t i = 2; i < length; ++i) {
    if (at[i] < 0x80 || at[i] > 0xBF) return 0;
  }
  return length;
}

const char* plain_text_end(const char* at, const char* end) noexcept {
  constexpr std::uint64_t ones = 0x0101010101010101u;
  constexpr std::uint64_t highs = 0x8080808080808080u;
  constexpr bool little = std::endian::native == std::endian::little;
  // The bytes of `word` that are zero, as their high bits: exact up to the first one.
  const auto zeros = [](std::uint64_t word) { return (word - ones) & ~word & highs; };
  const auto* p = reinterpret_cast<const unsigned char*>(at);
  const auto* const stop = reinterpret_cast<const unsigned char*>(end);
  while (p != stop) {
    while (stop - p >= 8) {
      std::uint64_t word;
      std::memcpy(&word, p, sizeof word);
      const std::uint64_t special =
          zeros(word ^ (ones * '"')) | zeros(word ^ (ones * '\\')) | ((word - ones * 0x20) & ~word & highs);
      const std::uint64_t high = word & highs;
      if ((special | high) == 0) {
        p += 8;
        continue;
      }
      if (little && special == 0) {
        // Two-byte characters only: each lead byte C2 to DF followed by a
        // continuation byte, and a lead in the last byte taken with the next word.
        const std::uint64_t sixth = (word << 1) & highs;
        const std::uint64_t lead = high & sixth;
        const std::uint64_t continuation = high & ~sixth;
        const std::uint64_t long_lead = lead & (word << 2);
        const std::uint64_t not_overlong = ((word & (ones * 0x1E)) + ones * 0x7F) & highs;
        const std::uint64_t last = lead & (std::uint64_t{0x80} << 56);
        if (long_lead == 0 && (lead & ~not_overlong) == 0 && continuation == (lead ^ last) << 8) {
          p += last != 0 ? 7 : 8;
          continue;
        }
      }
      const std::uint64_t marked = special | high;
      p += (little ? std::countr_zero(marked) : std::countl_zero(marked)) / 8;
      break;
    }
    if (p == stop) break;
    const unsigned char c = *p;
    if (c < 0x80) {
      if (c == '"' || c == '\\' || c < 0x20) break;
      ++p;
      continue;
    }
    const std::size_t length = sequence_length(p, stop);
    if (length == 0) break;
    p += length;
  }
  return reinterpret_cast<const char*>(p);
}

namespace {

// The names of the table that the records read last on this thread had, by place.
thread_local std::array<const std::string*, 32> recent_names{};

}  // namespace

const std::string* known_name(std::size_t place, const char*& at, const char* end) noexcept {
  if (place >= recent_names.size() || recent_names[place] == nullptr) return nullptr;
  const std::string& known = *recent_names[place];
  if (static_cast<std::size_t>(end - at) < known.size() + 2 || at[known.size() + 1] != '"' ||
      !member_order::same_text(std::string_view(at + 1, known.size()), known)) {
    return nullptr;
  }
  at += known.size() + 2;
  return &known;
}

void remember_name(std::size_t place, const std::string* shared) noexcept {
  if (place < recent_names.size() && shared != nullptr) recent_names[place] = shared;
}

namespace {

// Deeper nesting than any record of the book goes to the full parser, which refuses it.
constexpr int max_depth = static_cast<int>(json_depth_limit);


// The character of a one-letter escape, or 0 for a \u escape or none.
char escaped(char letter) {
  static constexpr std::string_view pairs = "\"\"\\\\//b\bf\fn\nr\rt\t";
  for (std::size_t i = 0; i < pairs.size(); i += 2) {
    if (pairs[i] == letter) return pairs[i + 1];
  }
  return 0;
}

// Reads one JSON text. Every step answers false where the text is beyond this
// reader; the full parser then reads the text from its start.
class QuickReader {
 public:
  QuickReader(std::string_view text, std::size_t spare_members)
      : at_(text.data()), end_(text.data() + text.size()), spare_members_(spare_members) {}

  bool read(json& value) {
    skip_blanks();
    if (!read_value(value, 0)) return false;
    skip_blanks();
    return at_ == end_;
  }

 private:
  // A scalar value as read, before it is made.
  struct Scalar {
    enum Kind : std::uint8_t { text, unsigned_number, signed_number, flag, null } kind = null;
    std::uint64_t unsigned_value = 0;
    std::int64_t signed_value = 0;
    bool flag_value = false;
  };
  // A member name as read: the same as the record's before at its place, in
  // place in the text, or made without its escapes.
  struct Name {
    const std::string* known = nullptr;
    std::optional<std::string_view> plain;
    std::string text;
  };

  void skip_blanks() {
    while (at_ != end_ && (*at_ == ' ' || *at_ == '\t' || *at_ == '\n' || *at_ == '\r')) ++at_;
  }

  bool next_is(char c) const { return at_ != end_ && *at_ == c; }

  bool read_value(json& value, int depth) {
    if (at_ == end_) return false;
    switch (*at_) {
      case '{':
        return depth < max_depth && read_object(value, depth + 1);
      case '[':
        return depth < max_depth && read_array(value, depth + 1);
      case '"':
        value = json::value_t::string;
        return read_string(value.get_ref<std::string&>());
      default: {
        Scalar scalar;
        if (!read_scalar(scalar)) return false;
        with_scalar(scalar, [&](auto made) { value = made; });
        return true;
      }
    }
  }

  // A value that is neither an object, an array nor a string.
  bool read_scalar(Scalar& scalar) {
    for (const auto& [word, kind, flag] : {std::tuple{std::string_view("true"), Scalar::flag, true},
                                           std::tuple{std::string_view("false"), Scalar::flag, false},
                                           std::tuple{std::string_view("null"), Scalar::null, false}}) {
      if (*at_ != word[0]) continue;
      if (static_cast<std::size_t>(end_ - at_) < word.size() || std::string_view(at_, word.size()) != word) return false;
      at_ += word.size();
      scalar.kind = kind;
      scalar.flag_value = flag;
      return true;
    }
    return read_integer(scalar);
  }

  // Hands the value of a scalar, as the type the full parser makes it, to `make`.
  template <class Make>
  static void with_scalar(const Scalar& scalar, const Make& make) {
    switch (scalar.kind) {
      case Scalar::unsigned_number:
        return make(scalar.unsigned_value);
      case Scalar::signed_number:
        return make(scalar.signed_value);
      case Scalar::flag:
        return make(scalar.flag_value);
      default:
        return make(nullptr);
    }
  }

  // The members go into the object as they come, each value made in its
  // place; a record's object is made with room for as many as the last one
  // read on this thread had, so that it is mostly allocated once, at its size.
  bool read_object(json& value, int depth) {
    value = json::object();
    json::object_t& members = value.get_ref<json::object_t&>();
    const bool record = depth == 1;
    if (record) members.reserve(std::min(recent_members, most_room) + spare_members_);
    bool closed = open('}');
    Name name;
    while (!closed) {
      if (!next_is('"')) return false;
      name.plain.reset();
      name.text.clear();
      name.known = record ? known_name(members.size(), at_, end_) : nullptr;
      if (name.known == nullptr && !read_string(name.text, &name.plain)) return false;
      skip_blanks();
      if (!next_is(':')) return false;
      ++at_;
      skip_blanks();
      if (at_ == end_) return false;
      const char first = *at_;
      if (first == '"') {
        add_member(members, name, record, json::value_t::string);
        if (!read_string(members.back().second.get_ref<std::string&>())) return false;
      } else if (first == '{' || first == '[') {
        add_member(members, name, record, nullptr);
        if (!read_value(members.back().second, depth)) return false;
      } else {
        Scalar scalar;
        if (!read_scalar(scalar)) return false;
        with_scalar(scalar, [&](auto made) { add_member(members, name, record, made); });
      }
      if (!step_after_element('}', closed)) return false;
    }
    if (record) recent_members = members.size();
    // The book writes names in order, so nothing moves; a repeated name keeps
    // its last value, as with the full parser.
    members.finish_appending();
    return true;
  }

  // Appends a member of the name, its value made of `value`: the name as it
  // stands in the text unless it has escapes.
  template <class Value>
  void add_member(json::object_t& members, Name& name, bool record, Value&& value) {
    const auto add = [&](auto&& made_name) {
      members.append(std::piecewise_construct, std::forward_as_tuple(std::forward<decltype(made_name)>(made_name)),
                     std::forward_as_tuple(std::forward<Value>(value)));
    };
    if (name.known != nullptr) return add(MemberName::of_shared(*name.known));
    if (!name.plain) return add(std::move(name.text));
    const std::size_t place = members.size();
    add(*name.plain);
    if (record) remember_name(place, members.back().first.shared_text());
  }

  bool read_array(json& value, int depth) {
    value = json::array();
    json::array_t& items = value.get_ref<json::array_t&>();
    bool closed = open(']');
    while (!closed) {
      items.emplace_back();
      if (!read_value(items.back(), depth) || !step_after_element(']', closed)) return false;
    }
    return true;
  }

  // Steps over the opening bracket; true when the closing one follows at once.
  bool open(char close) {
    ++at_;
    skip_blanks();
    const bool empty = next_is(close);
    if (empty) ++at_;
    return empty;
  }

  // After a member or an item: steps over the comma before the next one, or
  // over the closing bracket and sets `closed`; false on anything else.
  bool step_after_element(char close, bool& closed) {
    skip_blanks();
    closed = next_is(close);
    if (!closed && !next_is(',')) return false;
    ++at_;
    skip_blanks();
    return true;
  }

  // A string without \u escapes, its bytes well-formed UTF-8 without control
  // characters. Given `plain`, a string without escapes is not copied: `plain`
  // then views it in the text and `text` stays empty.
  bool read_string(std::string& text, std::optional<std::string_view>* plain = nullptr) {
    ++at_;
    bool escapes = false;
    for (;;) {
      const char* const run = at_;
      at_ = plain_text_end(at_, end_);
      if (at_ == end_) return false;
      if (*at_ == '"') {
        if (plain != nullptr && !escapes) {
          *plain = std::string_view(run, static_cast<std::size_t>(at_ - run));
        } else {
          text.append(run, at_);
        }
        ++at_;
        return true;
      }
      if (*at_ != '\\') return false;  // a control character or a damaged sequence
      escapes = true;
      text.append(run, at_);
      if (++at_ == end_) return false;
      const char replaced = escaped(*at_);
      if (replaced == 0) return false;
      text.push_back(replaced);
      ++at_;
    }
  }

  // A whole number that fits its type: unsigned without a sign, signed with
  // one, as the full parser stores them.
  bool read_integer(Scalar& scalar) {
    const char* digits = next_is('-') ? at_ + 1 : at_;
    const char* stop = digits;
    while (stop != end_ && *stop >= '0' && *stop <= '9') ++stop;
    if (stop == digits || (*digits == '0' && stop - digits > 1)) return false;
    if (stop != end_ && (*stop == '.' || *stop == 'e' || *stop == 'E')) return false;
    if (digits == at_) {
      if (std::from_chars(at_, stop, scalar.unsigned_value).ec != std::errc()) return false;
      scalar.kind = Scalar::unsigned_number;
    } else {
      if (std::from_chars(at_, stop, scalar.signed_value).ec != std::errc()) return false;
      scalar.kind = Scalar::signed_number;
    }
    at_ = stop;
    return true;
  }

  const char* at_;
  const char* end_;
  const std::size_t spare_members_;
  // The number of members of the record read last on this thread.
  static inline thread_local std::size_t recent_members = 0;
  // The most room a record's object is made with before its members are read.
  static constexpr std::size_t most_room = 64;
};

}  // namespace

json read_payload(std::string_view text, std::size_t spare_members) {
  json value;
  if (QuickReader(text, spare_members).read(value)) return value;
  return parse_json(text);
}

}  // namespace soleprop
