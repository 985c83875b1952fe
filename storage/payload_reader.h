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

// The same, told in place for the two-byte sequences of Cyrillic text (a lead
// byte C2 to DF and one continuation byte), which are most of a record's
// texts; any other by sequence_length.
inline std::size_t text_sequence_length(const unsigned char* at, const unsigned char* end) {
  if (*at >= 0xC2 && *at <= 0xDF && end - at >= 2 && (at[1] & 0xC0) == 0x80) return 2;
  return sequence_length(at, end);
}

}  // namespace soleprop
