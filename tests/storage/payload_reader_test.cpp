#include "storage/payload_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "core/json_parsing.h"
#include "member_order_checks.h"

namespace soleprop {
namespace {

// The library's own parser and record, which share nothing with the reader
// (neither its quick path nor its fallback): the value with its number
// types, or the error.
std::string library_parse(const std::string& text) {
  try {
    const nlohmann::json value = nlohmann::json::parse(text);
    return "value " + value.dump() + " " + std::to_string(static_cast<int>(value.type()));
  } catch (const nlohmann::json::exception& error) {
    return std::string("error ") + error.what();
  }
}

std::string quick_parse(const std::string& text) {
  try {
    const json value = read_payload(text);
    return "value " + value.dump() + " " + std::to_string(static_cast<int>(value.type()));
  } catch (const json::exception& error) {
    return std::string("error ") + error.what();
  } catch (const JsonTooDeep& error) {
    return std::string("too deep ") + error.what();
  }
}

// Members whose names come in the order given, nested objects among them.
std::string object_of(const std::vector<std::string>& names) {
  std::string text = "{";
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i > 0) text += ',';
    text += "\"" + names[i] + "\":" + (i % 4 == 0 ? "{\"z\":" + std::to_string(i) + ",\"a\":[]}" : std::to_string(i));
  }
  return text + "}";
}

TEST(PayloadReader, ReadsEveryTextAsTheLibraryDoes) {
  std::vector<std::string> cases = {
      R"({"account":"bank","amount":-339900,"fee":0,"kind":"expense","taxable":true,"balance":null})",
      R"({"description":"income Точка 1","point":"Точка 1","note":"€ 𝄞"})",
      R"({"list":[1,[2,{"a":[]}],{}],"empty":{},"nothing":[]})",
      R"({"b":1,"a":2,"b":3})",  // out of order, and a repeated name keeps its last value
      R"({"b":{"y":1,"x":2,"y":3},"a":[{"d":1,"c":2}]})",
      R"({"text":"a\"b\\c\/d\b\f\n\r\t"})",
      " \t\r\n{ \"a\" : [ 1 , 2 ] , \"b\" : { } } \n",
      R"({"big":18446744073709551615,"low":-9223372036854775808,"zero":-0,"one":0})",
      // Beyond the quick path: fractions, exponents, huge numbers, \u escapes.
      R"({"rate":0.1,"e":1e5,"E":2E-3,"huge":18446744073709551616,"deep":-9223372036854775809})",
      R"({"u":"\u0410\ud834\udd1e","b":1,"a":2})",
      // Names beside the ones the record before had in their places.
      R"({"account":"bank","amount":1,"date":"2026-01-01"})", R"({"accounts":"bank","amoun":1,"date":"2026-01-01"})",
      R"({"account\"":"bank","am\u006fount":1,"dat":2})", R"({"account":"cash","amount":2,"date":"2026-01-02"})",
      R"({"accountx:1,"amount":2})",
      // Names of the same length as those known in their places, other in one byte of their middle or end.
      R"({"description":"a","settlement_needs_date":true})", R"({"descriptioN":"a","settlement_nEeds_date":true})",
      // Damaged texts: each must fail with the library's message.
      "", "   ", "{", "{\"a\":1", "{\"a\":1,}", "{\"a\" 1}", "[1,]", "{\"a\":01}", "{\"a\":-}", "{\"a\":+1}",
      "{\"a\":tru}", "{\"a\":truex}", "{\"a\":nul}", "{\"a\":1}x", "{a:1}", "{\"a\":\"\x01\"}", "{\"a\":\"x",
      "{\"a\":\"\\x\"}", "{\"a\":\"\\u12\"}", "{\"a\":\"\xC3\"}", "{\"a\":\"\xC0\xAF\"}", "{\"a\":\"\xED\xA0\x80\"}",
      "{\"a\":\"\xF4\x90\x80\x80\"}", "{\"a\":\"\xFF\"}", "\xEF\xBB\xBF{\"a\":1}", "[1]", "7", "\"text\"", "null",
      std::string("{\"a\":\"x\0y\"}", 11),
      // As deep as the book may nest.
      std::string(64, '[') + std::string(64, ']'),
  };
  // A record of a thousand members in reverse and in random order, once on
  // the quick path and once through the fallback (a fraction at its end).
  std::vector<std::string> names;
  for (int i = 0; i < 1000; ++i) names.push_back("n" + std::to_string(100000 + i));
  names.push_back("amount");
  names.push_back("n100007");  // repeated
  std::reverse(names.begin(), names.end());
  cases.push_back(object_of(names));
  std::shuffle(names.begin(), names.end(), std::mt19937(3));
  cases.push_back(object_of(names));
  cases.push_back(cases.back().substr(0, cases.back().size() - 1) + ",\"rate\":0.5}");
  // Sound and broken characters at every place of the eight bytes the reader takes at once.
  for (const std::string& inner :
       {std::string("Жёлтый дом"), std::string("\xC3x"), std::string("\xC0\xAFЖ"), std::string("Ж\x80Ж"),
        std::string("Ж€Ж"), std::string("Ж\xED\xA0\x80"), std::string("Ж\xE2\x82xЖ"), std::string("ЖЖ\xD0"),
        std::string("ЖЖ\xD0\""), std::string("Ж\"Ж"), std::string("Ж\x1FЖ"), std::string("Ж\\nЖ"),
        std::string("ЖЖЖЖЖ\xF0\x9D\x84\x9E")}) {
    for (std::size_t offset = 0; offset < 9; ++offset) {
      cases.push_back("{\"a\":\"" + std::string(offset, 'x') + inner + "ЖЖЖЖxx\",\"b\":1}");
    }
  }
  for (const std::string& text : cases) EXPECT_EQ(quick_parse(text), library_parse(text)) << text.substr(0, 80);
}

// Deeper than the book nests is refused as damaged, on the quick path and
// through the fallback alike; the library itself would read these.
TEST(PayloadReader, DeeperThanTheBookNestsIsRefused) {
  const std::string expected = "too deep JSON text nested deeper than 64 levels at byte 65";
  for (const std::string& text : {std::string(65, '[') + std::string(65, ']'),
                                  std::string(65, '[') + "0.5" + std::string(65, ']'),
                                  std::string(100, '[') + std::string(100, ']')}) {
    EXPECT_EQ(quick_parse(text), expected) << text;
  }
}

}  // namespace
}  // namespace soleprop

namespace soleprop {
namespace {

// A record whose names come out of order is ordered once.
TEST(PayloadReader, MembersOutOfOrderAreOrderedOnce) {
  testing::expect_reversed_members_ordered_once([](const std::string& text) { return read_payload(text); });
}

}  // namespace
}  // namespace soleprop
