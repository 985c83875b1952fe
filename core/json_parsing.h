#pragma once
// Parsing the JSON texts that come from files, the network and the book.
// Nothing the program writes nests arrays and objects more than a few levels
// deep; writing, copying and comparing a value take the stack once per level,
// so a deeper text is refused as damaged before it becomes a value.
#include <cstddef>
#include <string_view>

#include "core/json.h"

namespace soleprop {

// Levels of nested arrays and objects a text may have, the outermost counting as one.
inline constexpr std::size_t json_depth_limit = 64;

// Whether no array or object of the text lies deeper than `limit` levels.
bool json_depth_within(std::string_view text, std::size_t limit = json_depth_limit);

// The value of the text, as json::parse gives it; a damaged text, or one
// nested deeper than the limit, fails with json::parse_error.
json parse_json(std::string_view text);
// The same without exceptions: a discarded value for such a text.
json parse_json_or_discarded(std::string_view text);

}  // namespace soleprop
