#include "storage/payload_reader.h"

#include <charconv>
#include <cstdint>
#include <optional>
#include <string>
#include <system_error>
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

namespace {

// Deeper nesting than any record of the book goes to the full parser, which refuses it.
constexpr int max_depth = static_cast<int>(json_depth_limit);
// Members gathered at once before the gathering stack grows: a record of the book and its nested objects.
constexpr std::size_t gathered_room = 48;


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
      : at_(text.data()), end_(text.data() + text.size()), spare_members_(spare_members) {
    gathered_.reserve(gathered_room);
  }

  bool read(json& value) {
    skip_blanks();
    if (!read_value(value, 0)) return false;
    skip_blanks();
    return at_ == end_;
  }

 private:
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
      case '"': {
        std::string text;
        if (!read_string(text)) return false;
        value = std::move(text);
        return true;
      }
      case 't':
        return read_word("true", value, json(true));
      case 'f':
        return read_word("false", value, json(false));
      case 'n':
        return read_word("null", value, json());
      default:
        return read_integer(value);
    }
  }

  // The members are gathered on a stack shared by every level of nesting and go
  // into the object at its end, so that the object is allocated once, at its size.
  bool read_object(json& value, int depth) {
    const std::size_t first = gathered_.size();
    bool closed = open('}');
    while (!closed) {
      if (!next_is('"')) return false;
      std::optional<MemberName> name = read_name();
      if (!name) return false;
      skip_blanks();
      if (!next_is(':')) return false;
      ++at_;
      skip_blanks();
      json member;
      if (!read_value(member, depth) || !step_after_element('}', closed)) return false;
      gathered_.emplace_back(std::move(*name), std::move(member));
    }
    value = json::object();
    json::object_t& members = value.get_ref<json::object_t&>();
    members.reserve(gathered_.size() - first + (depth == 1 ? spare_members_ : 0));
    for (std::size_t i = first; i < gathered_.size(); ++i) members.append(std::move(gathered_[i]));
    gathered_.resize(first);
    // The book writes names in order, so nothing moves; a repeated name keeps
    // its last value, as with the full parser.
    members.finish_appending();
    return true;
  }

  // A member name: taken from the text as it stands unless it has escapes.
  std::optional<MemberName> read_name() {
    std::string text;
    std::optional<std::string_view> plain;
    if (!read_string(text, &plain)) return std::nullopt;
    if (plain) return MemberName(*plain);
    return MemberName(std::move(text));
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
    const char* run = at_;
    bool escapes = false;
    while (at_ != end_) {
      const auto c = static_cast<unsigned char>(*at_);
      if (c == '"') {
        if (plain != nullptr && !escapes) {
          *plain = std::string_view(run, static_cast<std::size_t>(at_ - run));
        } else {
          text.append(run, at_);
        }
        ++at_;
        return true;
      }
      if (c == '\\') {
        escapes = true;
        text.append(run, at_);
        if (++at_ == end_) return false;
        const char replaced = escaped(*at_);
        if (replaced == 0) return false;
        text.push_back(replaced);
        run = ++at_;
      } else if (c < 0x20) {
        return false;
      } else if (c < 0x80) {
        ++at_;
      } else {
        const std::size_t length = text_sequence_length(reinterpret_cast<const unsigned char*>(at_),
                                                        reinterpret_cast<const unsigned char*>(end_));
        if (length == 0) return false;
        at_ += length;
      }
    }
    return false;
  }

  bool read_word(std::string_view word, json& value, json literal) {
    if (static_cast<std::size_t>(end_ - at_) < word.size() || std::string_view(at_, word.size()) != word) return false;
    at_ += word.size();
    value = std::move(literal);
    return true;
  }

  // A whole number that fits its type: unsigned without a sign, signed with
  // one, as the full parser stores them.
  bool read_integer(json& value) {
    const char* digits = next_is('-') ? at_ + 1 : at_;
    const char* stop = digits;
    while (stop != end_ && *stop >= '0' && *stop <= '9') ++stop;
    if (stop == digits || (*digits == '0' && stop - digits > 1)) return false;
    if (stop != end_ && (*stop == '.' || *stop == 'e' || *stop == 'E')) return false;
    if (digits == at_) {
      std::uint64_t number = 0;
      if (std::from_chars(at_, stop, number).ec != std::errc()) return false;
      value = number;
    } else {
      std::int64_t number = 0;
      if (std::from_chars(at_, stop, number).ec != std::errc()) return false;
      value = number;
    }
    at_ = stop;
    return true;
  }

  const char* at_;
  const char* end_;
  const std::size_t spare_members_;
  std::vector<json::object_t::value_type> gathered_;
};

}  // namespace

json read_payload(std::string_view text, std::size_t spare_members) {
  json value;
  if (QuickReader(text, spare_members).read(value)) return value;
  return parse_json(text);
}

}  // namespace soleprop
