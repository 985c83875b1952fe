/*
 * Checks how cell texts are folded, trimmed, matched against lists and turned into UTF-8, and how
 * statement JSON is built from next to no input. Literal samples pin single rules. Two sweeps over
 * the 16-bit units instead work out the expected answer from the platform's character classes, so
 * that a shortcut in the tested code is measured against something other than itself. The tests
 * share no state and can run in any order.
 */
#include "import/statement_text.h"

#include <gtest/gtest.h>

#include "import/statement_record.h"
#include "platform/text_case.h"
#include "test_support.h"

namespace soleprop {
namespace {

TEST(StatementText, NormalizeKeepsLettersDigitsPercentAndNumberSign) {
  // The slash, the brackets and the double blanks all act as separators, a run of them gives one
  // space, and none stays at the ends; Ё also folds to е.
  EXPECT_EQ(normalize_text(u"*  Дата/время  операции (ЁЖ)*"), u"дата время операции еж");
  EXPECT_EQ(normalize_text(u"№ документа"), u"№ документа");
  EXPECT_EQ(normalize_text(u"НДС, %"), u"ндс %");
  EXPECT_EQ(normalize_text(u"Қазақ\u00A0тілі"), u"қазақ тілі");
  EXPECT_EQ(normalize_text(u" -- "), u"");
}

// The direct paths for Latin and Russian letters must agree with the platform's
// classes for every unit.
TEST(StatementText, NormalizeAgreesWithThePlatformClassesForEveryUnit) {
  // The counter is wider than char16_t, which would wrap from 0xFFFF to 0 and keep the loop from
  // ending.
  for (char32_t unit = 1; unit <= 0xFFFF; ++unit) {
    const auto c = static_cast<char16_t>(unit);
    char16_t lower = platform::lower_unit(c);
    // The fold to е follows the lowering, so Ё is caught by the same test as ё.
    if (lower == u'ё') lower = u'е';
    const bool kept = platform::is_letter(lower) || platform::is_digit(lower) || lower == u'%' || lower == u'№';
    // Letters on both sides keep a separator from being trimmed away: it must show as exactly one
    // space.
    const std::u16string text = {u'a', c, u'b'};
    const std::u16string expected = kept ? std::u16string{u'a', lower, u'b'} : std::u16string(u"a b");
    ASSERT_EQ(normalize_text(text), expected) << "unit " << static_cast<unsigned>(unit);
    // folded_unit lowers and folds but does not drop, so it is compared with the unit itself even
    // where normalizing gives a space.
    ASSERT_EQ(folded_unit(c), lower) << "unit " << static_cast<unsigned>(unit);
  }
}

// Trimming takes Basic Latin and Cyrillic directly; it must agree with the
// platform's white space (and the four extra blanks) for every unit.
TEST(StatementText, TrimAgreesWithThePlatformBlanksForEveryUnit) {
  for (char32_t unit = 1; unit <= 0xFFFF; ++unit) {
    const auto c = static_cast<char16_t>(unit);
    const bool blank = platform::is_space(c) || c == 0x00A0 || c == 0x2007 || c == 0x202F || c == 0xFEFF;
    // The unit stands on both sides, so one comparison covers trimming at the start and at the
    // end.
    const std::u16string text = {c, u'a', c};
    ASSERT_EQ(trim_cell_view(text), blank ? std::u16string_view(u"a") : std::u16string_view(text))
        << "unit " << static_cast<unsigned>(unit);
  }
}

TEST(StatementText, NormalizerJoinsPartsAndStopsAtItsLimit) {
  TextNormalizer whole;
  for (const std::u16string_view part : {u"", u" Итого:", u"", u"12 операций "}) {
    // separate() also runs before the first part and around empty ones, yet no leading or double
    // space may come of it.
    whole.separate();
    whole.add(part);
  }
  EXPECT_EQ(whole.text(), u"итого 12 операций");
  TextNormalizer start;
  // The limit counts units of the result: eight letters, one space for the two blanks, and one
  // more letter make ten.
  start.add(u"Входящий  остаток на", 10);
  EXPECT_EQ(start.text(), u"входящий о");
  EXPECT_EQ(padded_normalized(u" Kaspi-QR "), u" kaspi qr ");
  // The padding is added even to an empty text, which gives two spaces.
  EXPECT_EQ(padded_normalized(u""), u"  ");
}

TEST(StatementText, TrimCellAndLists) {
  EXPECT_EQ(trim_cell(u" \u00A0\uFEFF\u2007\u202F\t"), u"");
  EXPECT_EQ(trim_cell(u"\u00A0a b\r\n"), u"a b");
  // An empty entry counts as found, even in an empty text.
  EXPECT_TRUE(contains_any(u"", {u""}));
  EXPECT_TRUE(contains_any(u"итого обороты", {u"сальдо", u"итого"}));
  EXPECT_FALSE(contains_any(u"дата", {u"сумма"}));
  EXPECT_TRUE(starts_with_any(u"итого", {u"ит"}));
  EXPECT_FALSE(starts_with_any(u"итого", {u"то"}));
  EXPECT_EQ(change_case(u"Ёж", LetterCase::upper), u"ЁЖ");
}

TEST(StatementText, FileTextMustBeValid) {
  EXPECT_EQ(file_text_to_utf8(u"Қ"), "Қ");
  // 0xDC00 is the second half of a surrogate pair; alone it has no UTF-8 form, so the conversion
  // must throw.
  EXPECT_EQ(testing::thrown_text<std::runtime_error>([] { file_text_to_utf8(std::u16string(1, char16_t(0xDC00))); }),
            "Файл содержит некорректные символы.");
}

TEST(StatementRecord, EmptyStatementWarnsAndBalancesStayNull) {
  const json statement = build_statement("abc", "a.csv", json::array(), json::array(), StatementHeader{});
  EXPECT_EQ(statement["warnings"], json::array({"Строк операций за выбранный период нет."}));
  EXPECT_TRUE(statement["opening_balance"].is_null());
  EXPECT_TRUE(statement["closing_balance"].is_null());
  // This is the SHA-256 of "abc", so the digest is taken from the first argument and not from the
  // name.
  EXPECT_EQ(statement["sha256"], "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  StatementHeader header;
  // A balance of zero is a known balance and must come out as 0, not as null.
  header.opening = 0;
  const json with_rows = build_statement("", "b", json::array({json::object()}), json::array(), header);
  EXPECT_TRUE(with_rows["warnings"].empty());
  EXPECT_EQ(with_rows["opening_balance"], 0);
}

}  // namespace
}  // namespace soleprop
