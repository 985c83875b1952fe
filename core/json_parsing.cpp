#include "core/json_parsing.h"

#include <cstdint>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace soleprop {
namespace {

constexpr std::size_t within = std::string_view::npos;

// The place of the first bracket deeper than `limit`, or `within`. The text is
// read as JSON reads it: a bracket inside a string does not count. Where the
// text is no JSON the answer may be anything, since the parser refuses it anyway.
std::size_t too_deep_at(std::string_view text, std::size_t limit) {
  std::size_t depth = 0;
  bool in_string = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (in_string) {
      if (c == '\\') {
        ++i;
      } else if (c == '"') {
        in_string = false;
      }
    } else if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      if (++depth > limit) return i;
    } else if ((c == ']' || c == '}') && depth > 0) {
      --depth;
    }
  }
  return within;
}

// Builds the value from the parser's events as the library's own builder
// does, but appends the members of an object as they come and orders them
// once the object is complete, and stops at a level deeper than the limit.
class ValueBuilder {
 public:
  ValueBuilder(json& root, bool throw_errors) : root_(root), throw_errors_(throw_errors) {}

  bool null() { return add(nullptr); }
  bool boolean(bool value) { return add(value); }
  bool number_integer(std::int64_t value) { return add(value); }
  bool number_unsigned(std::uint64_t value) { return add(value); }
  bool number_float(double value, const std::string&) { return add(value); }
  // The parser's texts are its own buffers, cleared before each next token.
  bool string(std::string& value) { return add(std::move(value)); }
  bool binary(json::binary_t& value) { return add(std::move(value)); }

  bool start_object(std::size_t) { return open(json::value_t::object); }
  bool start_array(std::size_t) { return open(json::value_t::array); }
  bool key(std::string& name) {
    members().append(std::piecewise_construct, std::forward_as_tuple(std::move(name)), std::forward_as_tuple());
    return true;
  }
  bool end_object() {
    members().finish_appending();
    open_.pop_back();
    return true;
  }
  bool end_array() {
    open_.pop_back();
    return true;
  }

  // The parser's own error, of its own type (json::parse_error or json::out_of_range).
  template <class Error>
  bool parse_error(std::size_t, const std::string&, const Error& error) {
    if (throw_errors_) throw error;
    return false;
  }

 private:
  json::object_t& members() { return *open_.back()->get_ptr<json::object_t*>(); }

  // The new value's place: the root, the next item of the open array, or the
  // value of the member whose name came last.
  template <class Value>
  json* place(Value&& value) {
    if (open_.empty()) {
      root_ = json(std::forward<Value>(value));
      return &root_;
    }
    if (json::array_t* items = open_.back()->get_ptr<json::array_t*>(); items != nullptr) {
      items->emplace_back(std::forward<Value>(value));
      return &items->back();
    }
    json& member = members().back().second;
    member = json(std::forward<Value>(value));
    return &member;
  }

  template <class Value>
  bool add(Value&& value) {
    place(std::forward<Value>(value));
    return true;
  }

  // A container opens one level below those open; the levels open hold
  // their places, since no member or item is added to them meanwhile.
  bool open(json::value_t type) {
    if (open_.size() >= json_depth_limit) return false;
    open_.push_back(place(type));
    return true;
  }

  json& root_;
  const bool throw_errors_;
  std::vector<json*> open_;
};

}  // namespace

bool json_depth_within(std::string_view text, std::size_t limit) { return too_deep_at(text, limit) == within; }

JsonTooDeep::JsonTooDeep(std::size_t byte)
    : std::runtime_error("JSON text nested deeper than " + std::to_string(json_depth_limit) + " levels at byte " +
                         std::to_string(byte)),
      byte(byte) {}

json parse_json(std::string_view text) {
  json value;
  ValueBuilder builder(value, true);
  // A parse error has been thrown; a refusal of the builder is a level too deep.
  if (!json::sax_parse(text.begin(), text.end(), &builder)) throw JsonTooDeep(too_deep_at(text, json_depth_limit) + 1);
  return value;
}

json parse_json_or_discarded(std::string_view text) {
  json value;
  ValueBuilder builder(value, false);
  if (!json::sax_parse(text.begin(), text.end(), &builder)) return json(json::value_t::discarded);
  return value;
}

}  // namespace soleprop
