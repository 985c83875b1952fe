/*
 * Pins down how the JSON readers treat fields that are absent, empty or of another type. Most such
 * cases yield the caller's fallback, a shared null or NaN instead of an exception, so callers can
 * read loosely shaped records without checking them first. Text that is not valid UTF-8 is the
 * exception: text_field throws on it.
 */
#include "core/json_readers.h"

#include <cmath>
#include <gtest/gtest.h>

namespace soleprop {
namespace {

TEST(JsonReaders, TextReadersTakeTheFallbackOnEveryOtherShape) {
  const json record = {{"s", "x"}, {"e", ""}, {"n", 5}, {"z", nullptr}};
  EXPECT_EQ(json_text(record, "s", "f"), "x");
  EXPECT_EQ(json_text(record, "e", "f"), "");
  EXPECT_EQ(json_text(record, "n", "f"), "f");
  EXPECT_EQ(json_text(record, "z", "f"), "f");
  EXPECT_EQ(json_text(record, "missing", "f"), "f");
  EXPECT_EQ(json_text(json::array({"x"}), "s", "f"), "f");
  EXPECT_EQ(json_text(json(), "s", "f"), "f");
  EXPECT_EQ(json_nonempty_text(record, "e", "f"), "f");
  EXPECT_EQ(json_nonempty_text(record, "s", "f"), "x");
  // Compares addresses, not texts: the reader must hand back the string inside the record, not a
  // copy.
  EXPECT_EQ(&json_text_ref(record, "s"), &record["s"].get_ref<const std::string&>());
  EXPECT_EQ(json_text_ref(record, "n"), "");
  EXPECT_EQ(json_text_ref(json("s"), "s"), "");
}

TEST(JsonReaders, IntegerReader) {
  const json record = json::parse(R"({"a": 7, "b": -7, "c": 7.0, "d": "7", "e": true,
                                       "big": 18446744073709551615, "max": 9223372036854775807})");
  EXPECT_EQ(json_integer(record, "a", 1), 7);
  EXPECT_EQ(json_integer(record, "b", 1), -7);
  EXPECT_EQ(json_integer(record, "c", 1), 1);
  EXPECT_EQ(json_integer(record, "d", 1), 1);
  EXPECT_EQ(json_integer(record, "e", 1), 1);
  // An unsigned value beyond the signed range never comes back negative.
  EXPECT_EQ(json_integer(record, "big", 1), 1);
  // The parser stores non-negative integers as unsigned, so the reader has to judge by range, not
  // by type: 2^63-1 is still accepted, while 2^64-1 above gives the fallback.
  EXPECT_EQ(json_integer(record, "max", 1), 9223372036854775807);
}

// Texts count as true when not empty; numbers and null give the fallback. The field holding 1 is
// read with both fallbacks to show that its value plays no part.
TEST(JsonReaders, FlagReader) {
  const json record = {{"t", true}, {"f", false}, {"x", "x"}, {"e", ""}, {"one", 1}, {"z", nullptr}};
  EXPECT_TRUE(json_flag(record, "t", false));
  EXPECT_FALSE(json_flag(record, "f", true));
  EXPECT_TRUE(json_flag(record, "x", false));
  EXPECT_FALSE(json_flag(record, "e", true));
  EXPECT_TRUE(json_flag(record, "one", true));
  EXPECT_FALSE(json_flag(record, "one", false));
  EXPECT_TRUE(json_flag(record, "z", true));
}

TEST(JsonReaders, ValueAndMember) {
  const json record = {{"z", nullptr}, {"f", false}};
  EXPECT_EQ(json_value(record, "z", 3), json(3));
  EXPECT_EQ(json_value(record, "f", 3), json(false));
  const json& first = json_member(record, "missing");
  // The temporary record is gone after this line, so the reference stays usable only because it
  // points to the shared null and not into the record.
  const json& second = json_member(json(42), "missing");
  EXPECT_TRUE(first.is_null());
  EXPECT_EQ(&first, &second);
  EXPECT_TRUE(json_member(record, "z").is_null());
  EXPECT_NE(&json_member(record, "z"), &first);
}

TEST(JsonReaders, NumberValue) {
  EXPECT_EQ(number_value(json(" 3,5 ")), 3.5);
  EXPECT_EQ(number_value(json(10)), 10.0);
  EXPECT_EQ(number_value(json("1e3")), 1000.0);
  EXPECT_EQ(number_value(json("-2.5")), -2.5);
  // Spaces are trimmed at the ends but refused inside, and a number too large for a double gives
  // NaN, not infinity.
  for (const json& bad : {json("3.5%"), json("+3"), json(""), json(true), json("inf"), json("nan"), json("1e999"),
                          json("1 000"), json()}) {
    EXPECT_TRUE(std::isnan(number_value(bad))) << bad.dump();
  }
}

TEST(JsonReaders, TextFieldCutsInUtf16UnitsWithoutSplittingPairs) {
  const json record = {{"e", "\U0001F600\U0001F601\U0001F602"}, {"b", "  ab  "}, {"bad", "\xC0\xAF"}};
  EXPECT_EQ(text_field(record, "e", 2), "\U0001F600");
  // Each emoji takes two UTF-16 units, so a limit of 3 has room for one and half of the next; the
  // half is dropped, leaving 2 units.
  EXPECT_EQ(text_field(record, "e", 3), "\U0001F600");
  EXPECT_EQ(text_field(record, "e", 4), "\U0001F600\U0001F601");
  EXPECT_EQ(text_field(record, "b", 240), "ab");
  EXPECT_EQ(text_field(record, "missing", 240), "");
  EXPECT_THROW(text_field(record, "bad", 240), std::runtime_error);
}

}  // namespace
}  // namespace soleprop
