#include "core/json_parsing.h"

#include <string>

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

}  // namespace

bool json_depth_within(std::string_view text, std::size_t limit) { return too_deep_at(text, limit) == within; }

json parse_json(std::string_view text) {
  const std::size_t at = too_deep_at(text, json_depth_limit);
  if (at != within) {
    throw json::parse_error::create(
        101, at + 1, "syntax error while parsing value - nested deeper than " + std::to_string(json_depth_limit) + " levels",
        nullptr);
  }
  return json::parse(text.begin(), text.end());
}

json parse_json_or_discarded(std::string_view text) {
  if (!json_depth_within(text)) return json(json::value_t::discarded);
  return json::parse(text.begin(), text.end(), nullptr, false);
}

}  // namespace soleprop
