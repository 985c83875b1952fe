#include "core/json_parsing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "test_support.h"

namespace soleprop {
namespace {

using testing::thrown_text;

// The library's own record, whose objects are trees of nodes: the reference
// that shares nothing of the program's reading.
using tree_json = nlohmann::json;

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
  EXPECT_EQ(parse_json(testing::nested_objects(json_depth_limit)).dump().size(), json_depth_limit * 6 + 1);

  // Refused with the place of the first bracket too deep, counted from 1.
  const std::string too_deep = R"({"a":[)" + nested(json_depth_limit - 1) + "]}";
  EXPECT_EQ(thrown_text<JsonTooDeep>([&] { parse_json(too_deep); }),
            "JSON text nested deeper than 64 levels at byte 69");
  EXPECT_TRUE(parse_json_or_discarded(too_deep).is_discarded());
  EXPECT_EQ(thrown_text<JsonTooDeep>([&] { parse_json(testing::nested_objects(json_depth_limit + 1)); }),
            "JSON text nested deeper than 64 levels at byte 321");
  EXPECT_EQ(parse_json(R"({"a":[1,"[[["]})"), json({{"a", {1, "[[["}}}));
}

// The parser stops at the first level too deep, whatever follows.
TEST(JsonDepth, MillionsOfLevelsAreRefusedAtOnce) {
  const std::string text = testing::nested_objects(2'000'000);
  EXPECT_TRUE(parse_json_or_discarded(text).is_discarded());
  EXPECT_NE(thrown_text<JsonTooDeep>([&] { parse_json(text); }), "<no exception>");
}

// What the library's own parser makes of the text: its value as text, or its error.
std::string library_parse(const std::string& text) {
  try {
    return tree_json::parse(text).dump();
  } catch (const tree_json::exception& error) {
    return std::string("error ") + error.what();
  }
}

std::string program_parse(const std::string& text) {
  try {
    return parse_json(text).dump();
  } catch (const json::exception& error) {
    return std::string("error ") + error.what();
  }
}

// Objects whose names come in any order, nested and repeated, read as the
// library reads them: a repeated name keeps its last value. A damaged text
// fails with the library's own error (a number out of range included).
TEST(ParseJson, ReadsEveryTextAsTheLibraryDoes) {
  std::vector<std::string> names;
  for (int i = 0; i < 2000; ++i) names.push_back("\"n" + std::to_string(i * 7919 % 2000) + "\"");
  for (const char* own : {"\"amount\"", "\"date\"", "\"Дата\"", "\"\"", "\"a\\u0062\"", "\"amount\""}) names.push_back(own);
  std::mt19937 random(5);
  std::vector<std::string> texts = {
      R"({"b":1,"a":2,"b":{"x":1},"c":[{"z":0,"y":1,"z":2}]})",
      R"([{"k":1,"j":2},{"k":3,"k":4},{}])",
      R"({"deep":{"z":{"y":{"x":{"w":1,"v":2},"u":3}}},"a":null})",
      R"({"n":1.5,"e":1e400,"u":18446744073709551615,"s":-9223372036854775808,"t":"\ud834\udd1e"})",
      "{\"a\":1", "{\"a\":1,}", "{\"a\" 1}", "[1,]", "{\"a\":01}", "{\"a\":\"\xC3\"}", "{\"a\":1}x", "", "  ",
  };
  for (int round = 0; round < 3; ++round) {
    std::shuffle(names.begin(), names.end(), random);
    std::string text = "{";
    for (std::size_t i = 0; i < names.size(); ++i) {
      if (i > 0) text += ',';
      text += names[i] + ":" + (i % 3 == 0 ? "{\"q\":" + std::to_string(i) + ",\"p\":[]}" : std::to_string(i));
    }
    texts.push_back(text + "}");
  }
  for (const std::string& text : texts) {
    EXPECT_EQ(program_parse(text), library_parse(text)) << text.substr(0, 80);
    const json discarded = parse_json_or_discarded(text);
    EXPECT_EQ(discarded.is_discarded() ? "discarded" : discarded.dump(),
              library_parse(text).starts_with("error") ? "discarded" : library_parse(text));
  }
}

}  // namespace
}  // namespace soleprop
