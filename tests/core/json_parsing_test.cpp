#include "core/json_parsing.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "test_support.h"

namespace soleprop {
namespace {

using testing::thrown_text;

// `levels` arrays, one inside the other.
std::string nested(std::size_t levels) { return std::string(levels, '[') + std::string(levels, ']'); }

TEST(JsonDepth, CountsTheBracketsOfTheValueNotOfItsTexts) {
  const std::pair<std::string, std::size_t> deepest[] = {
      {"1", 0},
      {"[]", 1},
      {R"({"a":[{"b":{}}],"c":[]})", 4},
      {R"(["[[[{{{"])", 1},
      {R"(["\"[[[", "\\", [[]]])", 3},
      {R"({"\\\"{":{}})", 2},
  };
  for (const auto& [text, depth] : deepest) {
    EXPECT_TRUE(json_depth_within(text, depth)) << text;
    if (depth > 0) {
      EXPECT_FALSE(json_depth_within(text, depth - 1)) << text;
    }
  }
}

TEST(JsonDepth, DeeperThanTheLimitIsADamagedText) {
  EXPECT_EQ(parse_json(nested(json_depth_limit)).size(), 1u);
  EXPECT_FALSE(parse_json_or_discarded(nested(json_depth_limit)).is_discarded());

  // Refused as a damaged text is, with the parser's own kind of failure.
  const std::string too_deep = nested(json_depth_limit + 1);
  EXPECT_NE(thrown_text<json::parse_error>([&] { parse_json(too_deep); }), "<no exception>");
  EXPECT_TRUE(parse_json_or_discarded(too_deep).is_discarded());
  EXPECT_NE(thrown_text<json::parse_error>([] { parse_json("{\"a\":"); }), "<no exception>");
  EXPECT_TRUE(parse_json_or_discarded("{\"a\":").is_discarded());
  EXPECT_EQ(parse_json(R"({"a":[1,"[[["]})"), json({{"a", {1, "[[["}}}));
}

TEST(JsonDepth, MillionsOfLevelsAreRefusedAtOnce) {
  const std::string text = testing::nested_objects(2'000'000);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_TRUE(parse_json_or_discarded(text).is_discarded());
  EXPECT_NE(thrown_text<json::parse_error>([&] { parse_json(text); }), "<no exception>");
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
}

}  // namespace
}  // namespace soleprop
