#include "storage/payload_reader.h"

#include <gtest/gtest.h>

#include <string>

#include "core/json_parsing.h"

namespace soleprop {
namespace {

// What the full parser makes of the text: the value with its number types, or its error.
std::string full_parse(const std::string& text) {
  try {
    const json value = parse_json(text);
    return "value " + value.dump() + " " + std::to_string(static_cast<int>(value.type()));
  } catch (const json::exception& error) {
    return std::string("error ") + error.what();
  }
}

std::string quick_parse(const std::string& text) {
  try {
    const json value = read_payload(text);
    return "value " + value.dump() + " " + std::to_string(static_cast<int>(value.type()));
  } catch (const json::exception& error) {
    return std::string("error ") + error.what();
  }
}

TEST(PayloadReader, ReadsEveryTextAsTheFullParserDoes) {
  const std::string cases[] = {
      R"({"account":"bank","amount":-339900,"fee":0,"kind":"expense","taxable":true,"balance":null})",
      R"({"description":"income Точка 1","point":"Точка 1","note":"€ 𝄞"})",
      R"({"list":[1,[2,{"a":[]}],{}],"empty":{},"nothing":[]})",
      R"({"b":1,"a":2,"b":3})",  // out of order, and a repeated name keeps its last value
      R"({"text":"a\"b\\c\/d\b\f\n\r\t"})",
      " \t\r\n{ \"a\" : [ 1 , 2 ] , \"b\" : { } } \n",
      R"({"big":18446744073709551615,"low":-9223372036854775808,"zero":-0,"one":0})",
      // The full parser's own cases: fractions, exponents, huge numbers, \u escapes.
      R"({"rate":0.1,"e":1e5,"E":2E-3,"huge":18446744073709551616,"deep":-9223372036854775809})",
      R"({"u":"\u0410\ud834\udd1e"})",
      // Damaged texts: each must fail with the full parser's message.
      "", "   ", "{", "{\"a\":1", "{\"a\":1,}", "{\"a\" 1}", "[1,]", "{\"a\":01}", "{\"a\":-}", "{\"a\":+1}",
      "{\"a\":tru}", "{\"a\":truex}", "{\"a\":nul}", "{\"a\":1}x", "{a:1}", "{\"a\":\"\x01\"}", "{\"a\":\"x",
      "{\"a\":\"\\x\"}", "{\"a\":\"\\u12\"}", "{\"a\":\"\xC3\"}", "{\"a\":\"\xC0\xAF\"}", "{\"a\":\"\xED\xA0\x80\"}",
      "{\"a\":\"\xF4\x90\x80\x80\"}", "{\"a\":\"\xFF\"}", "\xEF\xBB\xBF{\"a\":1}", "[1]", "7", "\"text\"", "null",
      std::string("{\"a\":\"x\0y\"}", 11),
      // As deep as the book may nest, and deeper: refused as damaged.
      std::string(64, '[') + std::string(64, ']'),
      std::string(65, '[') + std::string(65, ']'),
      std::string(100, '[') + std::string(100, ']'),
  };
  for (const std::string& text : cases) EXPECT_EQ(quick_parse(text), full_parse(text)) << text;
}

}  // namespace
}  // namespace soleprop
