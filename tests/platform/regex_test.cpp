/*
 * Pins down how Regex reads patterns and how its searches, whole matches and groups behave on
 * UTF-16 text. Each test builds its own patterns, so none depends on another.
 */
#include "platform/regex.h"

#include <gtest/gtest.h>

namespace soleprop::platform {
namespace {

TEST(Regex, KeepsEcmascriptMeaning) {
  // "\s" takes the no-break spaces, "$" only the very end, "." no line break.
  EXPECT_TRUE(Regex(u"^1\\s000$").match_whole(u"1\u00A0000"));
  EXPECT_TRUE(Regex(u"^1\\s000$").match_whole(u"1\u202F000"));
  EXPECT_FALSE(Regex(u"^abc$").contains(u"abc\n"));
  EXPECT_FALSE(Regex(u"a.c").contains(u"a\nc"));
  // The doubled backslash hands the escape itself to the regex engine, which must decode it.
  EXPECT_TRUE(Regex(u"\\u0410").contains(u"А"));
  // "\d" stays ASCII.
  EXPECT_FALSE(Regex(u"\\d").contains(u"\u0661"));
}

TEST(Regex, CaseInsensitiveOnCyrillicAndGroups) {
  const Regex regex(u"(итого)\\s+(\\d+)", true);
  const std::u16string subject = u"x ИТОГО  42";
  const auto match = regex.search(subject);
  ASSERT_TRUE(match);
  EXPECT_EQ(match->group(subject, 1), u"ИТОГО");
  EXPECT_EQ(match->group(subject, 2), u"42");
  // Index 3 is already inside the word, past its first letter at 2, so no full match remains.
  EXPECT_FALSE(regex.search(subject, 3));
}

TEST(Regex, WholeMatchTriesLongerAlternatives) {
  // Stopping at the first alternative would match only "a" and leave "b" over.
  EXPECT_TRUE(Regex(u"a|ab").match_whole(u"ab"));
  EXPECT_FALSE(Regex(u"a|ab").match_whole(u"abc"));
}

TEST(Regex, LongSubjectsDoNotCrash) {
  const std::u16string digits(50000, u'7');
  EXPECT_TRUE(Regex(u"^[0-9]+$").match_whole(digits));
  const std::u16string blanks(30000, u' ');
  EXPECT_TRUE(Regex(u"^\\s*$").match_whole(blanks));
  EXPECT_EQ(Regex(u"7").search_all(u"a7b77").size(), 3u);
}

}  // namespace
}  // namespace soleprop::platform
