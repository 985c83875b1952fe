/*
 * Checks how a statement's heading row is found and its columns named. The tests go from the parts
 * to the whole: normalize_heading and is_summary_row on single texts, is_heading against
 * normalize_heading, map_columns on one row with and without the user's settings, and last
 * find_heading_row, which picks a row out of a table. Columns and rows are counted from 0
 * throughout.
 */
#include "import/heading_row.h"

#include <gtest/gtest.h>

#include "table_fixture.h"

namespace soleprop {
namespace {

using Cells = std::vector<std::u16string>;
using testing::row_of;
using testing::table_of;

TEST(HeadingRow, NormalisedHeadingsAndSummaryRows) {
  EXPECT_EQ(normalize_heading(u"Сумма, KZT"), u"сумма");
  EXPECT_EQ(normalize_heading(u"Кредит в тенге"), u"кредит");
  EXPECT_EQ(normalize_heading(u"Сумма в тенге"), u"сумма");
  EXPECT_EQ(normalize_heading(u"Остаток (казахстанских тенге)"), u"остаток");
  // Only one currency word is taken off the end: "тенге" goes, the "тг" before it stays.
  EXPECT_EQ(normalize_heading(u"Сумма тг тенге"), u"сумма тг");
  EXPECT_TRUE(is_summary_row(u"итого 12 операций"));
  EXPECT_TRUE(is_summary_row(u"период 01 01 2026 31 01 2026"));
  EXPECT_FALSE(is_summary_row(u"дата операции"));
  // The leading empty cell leaves nothing, but the one between a and b keeps its separator, hence
  // two spaces.
  EXPECT_EQ(row_text(row_of({u"", u"a", u"", u"b"})), u"a  b");
}

// is_heading is normalize_heading compared, for every pair of these texts.
TEST(HeadingRow, IsHeadingAgreesWithNormalizedHeadings) {
  const std::u16string_view texts[] = {u"",        u" -- ",          u"Дата",          u"«Дата»",
                                       u"дата, тг", u"Дата операции", u"01.01.2026",    u"Сумма, KZT",
                                       u"Сумма",    u"сумма тг тенге", u"Д",            u"ата"};
  // One scratch serves all 144 pairs, so text left over from a long comparison would show up in
  // the next one.
  TextNormalizer scratch;
  for (std::size_t h = 0; h < std::size(texts); ++h) {
    const std::u16string normalized = normalize_heading(texts[h]);
    for (std::size_t t = 0; t < std::size(texts); ++t) {
      EXPECT_EQ(is_heading(texts[t], normalized, scratch), normalize_heading(texts[t]) == normalized)
          << "text " << t << ", heading " << h;
    }
  }
}

TEST(HeadingRow, ColumnsBySynonymsAndSettings) {
  const Cells headings = {u"Дата/время операции", u"Сумма", u"Описание", u"сумма", u"Кредит в тенге"};
  ColumnMap columns = map_columns(row_of(headings), nullptr);
  // Both "Сумма" and "сумма" fit the amount; the first, column 1, wins over column 3.
  EXPECT_EQ(columns, (ColumnMap{{"amount", 1}, {"date", 0}, {"description", 2}, {"incoming", 4}}));

  // Settings replace the synonyms for their key. "Итог" is no heading here, so amount is left out
  // rather than falling back to "Сумма"; 7 is taken as it stands though the row has five cells; "
  // ОПИСАНИЕ " is normalised before it is compared and gives column 2.
  columns = map_columns(row_of(headings), json{{"amount", "Итог"}, {"description", 7}, {"fee", " ОПИСАНИЕ "}});
  EXPECT_EQ(columns, (ColumnMap{{"date", 0}, {"description", 7}, {"fee", 2}, {"incoming", 4}}));
  // An empty name finds the column whose heading is empty.
  EXPECT_EQ(map_columns(row_of({u"a", u"", u"b"}), json{{"id", ""}}).at("id"), 1u);
  // A byte that is not valid UTF-8 matches nothing, and the synonym is not used in its place.
  EXPECT_FALSE(map_columns(row_of(headings), json{{"amount", "\xFF"}}).contains("amount"));
}

// Headings are compared only as far as they can match, which must not change
// what a long cell matches: its normalised text counts, not its raw length.
TEST(HeadingRow, LongCellsMatchWhatTheyNormaliseTo) {
  const std::u16string blanks(100'000, u' ');
  const std::u16string named = u"Назначение " + std::u16string(300, u'ж');
  // The second cell shrinks to "сумма" despite its 100,000 blanks and must match; the third stays
  // long after normalising and must not match "Описание".
  const Cells headings = {u"Дата", u"Сумма" + blanks + u"тенге", u"Описание" + std::u16string(100'000, u'x'),
                          named + u", тенге"};
  EXPECT_EQ(map_columns(row_of(headings), nullptr), (ColumnMap{{"amount", 1}, {"date", 0}}));
  std::string wanted = "НАЗНАЧЕНИЕ ";
  for (int i = 0; i < 300; ++i) wanted += "Ж";
  EXPECT_EQ(map_columns(row_of(headings), json{{"point", wanted}}), (ColumnMap{{"amount", 1}, {"date", 0}, {"point", 3}}));
  // A title of many blanks before its summary word is still a summary row.
  const HeadingMatch match =
      find_heading_row(table_of({{blanks + u"Итого", u"Дата", u"Сумма"}, {u"Дата", u"Сумма"}}), true, nullptr);
  ASSERT_TRUE(match.found);
  EXPECT_EQ(match.row, 1u);
}

// The third row holds both a date and a sum heading but starts with "Итого", so it is passed over
// as a summary and the fourth, index 3, is taken.
TEST(HeadingRow, FindsTheHeadingRowBelowTitles) {
  const StatementTable table = table_of({
      {u"Выписка по счету KZ12345"},
      {u"Период: 01.01.2026 - 31.01.2026"},
      {u"Итого: 12 операций", u"Дата", u"Сумма"},
      {u"Дата", u"Дебет", u"Кредит"},
      {u"15.01.2026", u"", u"100"},
  });
  const HeadingMatch bank = find_heading_row(table, true, nullptr);
  ASSERT_TRUE(bank.found);
  EXPECT_EQ(bank.row, 3u);
  EXPECT_EQ(bank.columns, (ColumnMap{{"date", 0}, {"incoming", 2}, {"outgoing", 1}}));
  // With false, a date beside debit and credit is not enough, while a date beside a sum of refunds
  // is.
  EXPECT_FALSE(find_heading_row(table, false, nullptr).found);
  EXPECT_TRUE(find_heading_row(table_of({{u"Дата", u"Сумма возврата"}}), false, nullptr).found);
}

TEST(HeadingRow, DataRowsAndFarRowsAreNoHeadings) {
  // With integer settings a row of data is passed over: its date cell reads as a date.
  const json settings{{"amount", 1}, {"date", 0}};
  const StatementTable data = table_of({{u"15.01.2026", u"100"}, {u"когда", u"сколько"}});
  const HeadingMatch match = find_heading_row(data, true, settings);
  ASSERT_TRUE(match.found);
  EXPECT_EQ(match.row, 1u);
  EXPECT_EQ(map_columns(row_of({u"Дата", u"Сумма"}), json{{"amount", 5}}).at("amount"), 5u);
  // map_columns accepts column 5 for a row of two cells, but such a row cannot be the heading row.
  EXPECT_FALSE(find_heading_row(table_of({{u"Дата", u"Сумма"}}), true, json{{"amount", 5}}).found);

  // Only the first 160 rows are searched: the heading at index 160 is missed, and once a row above
  // it is erased it stands at 159 and is found.
  std::vector<Cells> rows(160, Cells{u"x"});
  rows.push_back({u"Дата", u"Сумма"});
  EXPECT_FALSE(find_heading_row(table_of(rows), true, nullptr).found);
  rows.erase(rows.begin());
  const HeadingMatch last = find_heading_row(table_of(rows), true, nullptr);
  ASSERT_TRUE(last.found);
  EXPECT_EQ(last.row, 159u);
}

}  // namespace
}  // namespace soleprop
