#pragma once
// Parsing the JSON texts that come from files, the network and the book.
// Nothing the program writes nests arrays and objects more than a few levels
// deep; writing, copying and comparing a value take the stack once per level,
// so a deeper text is refused as damaged before it becomes a value. Reading a
// text takes time in proportion to its bytes, whatever the order of the names
// of its objects.
#include <cstddef>
#include <stdexcept>
#include <string_view>

#include "core/json.h"

namespace soleprop {

// Levels of nested arrays and objects a text may have, the outermost counting as one.
inline constexpr std::size_t json_depth_limit = 64;

// Whether no array or object of the text lies deeper than `limit` levels.
bool json_depth_within(std::string_view text, std::size_t limit = json_depth_limit);

// A text nested deeper than json_depth_limit: damaged, as a text the parser
// cannot read is, and refused beside the parser's json::parse_error.
class JsonTooDeep : public std::runtime_error {
 public:
  // `byte`: the place of the first bracket too deep, counted from 1.
  explicit JsonTooDeep(std::size_t byte);
  std::size_t byte;
};

// The value of the text, as json::parse gives it (a repeated name keeps its
// last value); a damaged text fails with json::parse_error, one nested deeper
// than the limit with JsonTooDeep.
json parse_json(std::string_view text);
// The same without exceptions: a discarded value for such a text.
json parse_json_or_discarded(std::string_view text);

}  // namespace soleprop
