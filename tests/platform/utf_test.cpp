#include "platform/utf.h"

#include <gtest/gtest.h>

#include "platform/code_pages.h"

namespace soleprop::platform {
namespace {

TEST(StrictUtf, RefusesEveryMalformedUtf8Form) {
  const char* const malformed[] = {
      "\xC0\xAF",          // overlong "/"
      "\xE0\x80\xAF",      // overlong three-byte
      "\xED\xA0\x80",      // encoded high surrogate
      "\xF4\x90\x80\x80",  // above U+10FFFF
      "\xE2\x82",          // truncated
      "\xD0",              // truncated two-byte form
      "\xD0\x41",          // two-byte lead without its continuation
      "\x80",              // stray continuation
      "a\xFF",             // never valid
  };
  for (const char* bytes : malformed) {
    EXPECT_FALSE(utf8_to_utf16(bytes).has_value()) << bytes;
    EXPECT_FALSE(is_valid_utf8(bytes));
  }
}

TEST(StrictUtf, RoundTripsAllPlanesAndNul) {
  const std::string text = std::string("a\0b", 3) + "Қазақ ₸ \U0001F600";
  const auto wide = utf8_to_utf16(text);
  ASSERT_TRUE(wide.has_value());
  EXPECT_EQ(wide->size(), 3u + 8u + 2u);  // the emoji takes two units
  EXPECT_EQ(utf16_to_utf8(*wide), text);
}

TEST(StrictUtf, RefusesUnpairedSurrogates) {
  EXPECT_FALSE(utf16_to_utf8(std::u16string(1, char16_t(0xD83D))).has_value());
  EXPECT_FALSE(utf16_to_utf8(std::u16string{char16_t(0xDE00), u'a'}).has_value());
  EXPECT_FALSE(utf16_to_utf8(std::u16string{char16_t(0xD83D), u'a'}).has_value());
}

TEST(CodePages, MapCyrillicAndTheUndefinedByte) {
  EXPECT_EQ(decode_cp1251("\xC0\xFF\xA8\xB8\xB9"), u"АяЁё№");
  EXPECT_EQ(decode_cp1251("\x98"), std::u16string(1, char16_t(0x0098)));
  EXPECT_EQ(decode_cp866("\x80\xAF\xE0\xEF\xF0\xF1"), u"АпряЁё");
  EXPECT_EQ(decode_cp866("abc"), u"abc");
}

}  // namespace
}  // namespace soleprop::platform
