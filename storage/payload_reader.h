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

// The records read in a row have mostly the same member names in the same
// places; a reader first tries the name known at its place. When the JSON
// string at `at` (its opening quote) is the name that a record read before on
// this thread had at `place`, one of the program's table: its shared text, `at`
// stepped past its closing quote; otherwise null. A name without escapes ends
// at its first quote, so the same bytes up to a quote are the same name.
const std::string* known_name(std::size_t place, const char*& at, const char* end) noexcept;
// Keeps the name read at `place` of a record, its shared text or null for a
// name of no table, as the name known there.
void remember_name(std::size_t place, const std::string* shared) noexcept;

// The end of the run of a JSON string's characters that starts at `at` and
// needs no second look: the first quote, backslash or control character, or
// byte that does not begin well-formed UTF-8, by `end`. Plain ASCII is read
// eight bytes at a time, and the two-byte sequences of Cyrillic text (a lead
// byte C2 to DF and one continuation byte) in place.
const char* plain_text_end(const char* at, const char* end) noexcept;

}  // namespace soleprop
