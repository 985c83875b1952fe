/*
 * Checks write_record_text against the JSON library's own dump(), the reference for both the text
 * produced and the error raised. One test passes valid values through a single reused string; the
 * other compares exception messages for malformed UTF-8.
 */
#include "storage/record_text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

#include "test_support.h"

namespace soleprop {
namespace {

using testing::thrown_text;

TEST(RecordText, IsTheLibrarysCompactTextForEveryKindOfValue) {
  const json records[] = {
      json::object(),
      json::array(),
      json{{"amount", -125'000'00}, {"date", "2026-03-01"}, {"description", "Оплата от покупателя № 1001"}},
      json{{"min", std::numeric_limits<std::int64_t>::min()}, {"max", std::numeric_limits<std::uint64_t>::max()}},
      json{{"flag", true}, {"off", false}, {"none", nullptr}, {"list", json::array({1, "два", json::object()})}},
      json{{"nested", {{"inner", {{"deeper", json::array({json::array(), nullptr})}}}}}},
      // Escapes: quotes, backslashes, every control character, U+007F and
      // characters of two, three and four bytes as they stand.
      json{{"quote \" and \\ in a name", "a \"quoted\" \\ text"}},
      json{{"controls", std::string("\x00\x01\b\t\n\x0b\f\r\x1f end", 14)}, {"del", "\x7f"}},
      json{{"wide", "ß σς € 𝄞 日本"}},
      json{{"rate", 3.5}, {"tiny", 1e-300}},
      json{{"", ""}},
  };
  // Starts non-empty and is reused by every pass, so appending or leaving an old tail would fail:
  // the first record must give just {}.
  std::string text = "left over from an earlier, much longer record";
  for (const json& record : records) {
    write_record_text(record, text);
    EXPECT_EQ(text, record.dump());
  }
}

TEST(RecordText, ATextThatIsNotUtf8FailsAsTheLibraryFails) {
  // A lead byte without its continuation, the surrogate U+D800 in three bytes, and a byte UTF-8
  // never uses, after valid text.
  for (const std::string& bad : {std::string("\xc3"), std::string("\xed\xa0\x80"), std::string("ok \xff")}) {
    const json record = {{"description", bad}};
    const std::string refused = thrown_text<json::type_error>([&] { (void)record.dump(); });
    // Pins the reference to the invalid UTF-8 error before the messages are compared.
    ASSERT_TRUE(refused.starts_with("[json.exception.type_error.316]")) << refused;
    std::string text;
    EXPECT_EQ(thrown_text<json::type_error>([&] { write_record_text(record, text); }), refused);
  }
}

}  // namespace
}  // namespace soleprop
