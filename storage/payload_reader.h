#pragma once
// Reading the stored JSON of a record. The book writes its records as compact
// JSON; those are read on a quick path of our own, and whatever that path does
// not take (numbers with a fraction or exponent, \u escapes, damaged text) goes
// to the full parser, so the value or the parse error is the same either way;
// a text nested deeper than json_depth_limit is refused as a damaged one
// (JsonTooDeep). Names in any order cost no more than a sort of them.
#include <cstddef>
#include <string_view>

#include "core/json.h"

namespace soleprop {

// `spare_members`: room kept in a top-level object for members the caller is
// about to add, so that adding them moves nothing.
json read_payload(std::string_view text, std::size_t spare_members = 0);

// The length of the well-formed UTF-8 sequence that starts at `at` with a
// byte of 0x80 or above (no overlong forms, no surrogates, nothing above
// U+10FFFF) and ends by `end`, or 0.
std::size_t sequence_length(const unsigned char* at, const unsigned char* end);

}  // namespace soleprop
