#pragma once
// Readers of record members that never fail on a missing member, a member of
// another type or a value that is not an object: they return the caller's fallback.
#include <cstdint>
#include <string>
#include <string_view>

#include "core/json.h"

namespace soleprop {

std::string json_text(const json& object, std::string_view key, std::string fallback);
// The member's text without a copy, or the empty text; for loops over large lists.
const std::string& json_text_ref(const json& object, std::string_view key);
std::string json_nonempty_text(const json& object, std::string_view key, std::string fallback);
// Signed or unsigned JSON integers; an unsigned value above INT64_MAX gives the fallback.
std::int64_t json_integer(const json& object, std::string_view key, std::int64_t fallback);
// Booleans as they are; a text is true when it is not empty; anything else the fallback.
bool json_flag(const json& object, std::string_view key, bool fallback);
json json_value(const json& object, std::string_view key, json fallback);
// The member itself, or one shared null value.
const json& json_member(const json& object, std::string_view key);
// Numbers of rules and packages; NaN when the value is no number.
double number_value(const json& value);
// Trimmed text cut to `limit` UTF-16 units without splitting a surrogate pair.
std::string text_field(const json& object, std::string_view key, std::size_t limit);
std::string first_non_empty(std::string a, std::string b);

// Cuts UTF-8 text to at most `limit` UTF-16 units, dropping a high surrogate left at the cut.
std::string cut_to_units(std::string_view text, std::size_t limit);

}  // namespace soleprop
