#include "platform/text_case.h"

#include <gtest/gtest.h>

namespace soleprop::platform {
namespace {

TEST(TextCase, MapsEachUnitAndKeepsSurrogates) {
  std::u16string text = u"ҚАЗАҚСТАН ӘҢҒҮҰҺІ ABC \U0001F600";
  lower_in_place(text);
  EXPECT_EQ(text, u"қазақстан әңғүұһі abc \U0001F600");
  EXPECT_EQ(uppered(u"ёлка"), u"ЁЛКА");
  EXPECT_EQ(lower_unit(char16_t(0xD83D)), char16_t(0xD83D));
}

TEST(TextCase, ClassesFollowUnicodeNotTheLocale) {
  EXPECT_TRUE(is_space(u' '));
  EXPECT_TRUE(is_space(char16_t(0x00A0)));
  EXPECT_TRUE(is_space(char16_t(0x202F)));
  EXPECT_FALSE(is_space(u'a'));
  EXPECT_TRUE(is_letter(u'Қ'));
  EXPECT_TRUE(is_digit(u'7'));
  EXPECT_FALSE(is_letter(u'7'));
  EXPECT_TRUE(equal_ignoring_case(u"C:\\Данные", u"c:\\дАННЫЕ"));
  EXPECT_FALSE(equal_ignoring_case(u"a", u"ab"));
}

}  // namespace
}  // namespace soleprop::platform
