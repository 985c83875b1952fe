/*
 * Checks how HTML is cut into tables, rows and cells, and how character references are decoded.
 * read_html_tables is given markup that is badly nested, left open or in mixed case, and the tests
 * fix what survives: a table counts once it is closed, and a cell's text once its own end tag
 * comes. decode_html_entities is tested by itself, on texts it must change and texts it must leave
 * alone.
 */
#include "import/html_tables.h"

#include <gtest/gtest.h>

#include "table_fixture.h"

namespace soleprop {
namespace {

using Cells = std::vector<std::u16string>;
using testing::cells_of;

TEST(HtmlTables, CellsRowsAndLines) {
  const auto tables = read_html_tables(
      u"<HTML><table>\n<table></table>\n<TR class=x><td>A&amp;B<br/>C</td><TH>\n  d  </th></tr>\n"
      u"<tr><td>open</tr>\n</table><table><tr><td>2</td></tr></TABLE>\n<table><tr><td>dropped</td></tr>");
  // The empty inner table makes no entry and takes no number, and the last table is dropped
  // because it is never closed.
  ASSERT_EQ(tables.size(), 2u);
  EXPECT_EQ(tables[0].name, u"Таблица 1");
  ASSERT_EQ(tables[0].rows.size(), 2u);
  EXPECT_EQ(cells_of(tables[0].rows[0].cells), (Cells{u"A&B C", u"d"}));
  EXPECT_EQ(tables[0].rows[0].line, 4u);
  // The cell is not closed before its row, so its text is lost while the row is kept.
  EXPECT_EQ(cells_of(tables[0].rows[1].cells), Cells{});
  EXPECT_EQ(tables[0].rows[1].line, 5u);
  EXPECT_EQ(tables[1].name, u"Таблица 2");
  EXPECT_EQ(cells_of(tables[1].rows[0].cells), (Cells{u"2"}));
  // Empty cells keep their places, and a tag's attributes or a long name are no name of its own.
  const auto spaced = read_html_tables(
      u"<table><tr><td> </td><td>x</td><td></td></tr><tr><td>y</td><tableau><trx><td>z</td></TR\tclass=x></table>");
  ASSERT_EQ(spaced.size(), 1u);
  ASSERT_EQ(spaced[0].rows.size(), 2u);
  EXPECT_EQ(cells_of(spaced[0].rows[0].cells), (Cells{u"", u"x", u""}));
  EXPECT_EQ(cells_of(spaced[0].rows[1].cells), (Cells{u"y", u"z"}));
  EXPECT_TRUE(read_html_tables(u"<table><tr><td>1</td></tr>").empty());
  EXPECT_TRUE(read_html_tables(u"<table><tr><td>1").empty());
}

// A row left open when its table ends is finished in the next table, with the
// texts of its cells: many of them, so that the next table's text grows.
TEST(HtmlTables, ARowOpenAcrossTheEndOfItsTableKeepsItsCells) {
  std::u16string html = u"<table><tr><td>первая</td></tr><tr>";
  for (int i = 0; i < 40; ++i) html += u"<td>ячейка, перенесённая в следующую таблицу</td>";
  html += u"</table><table><td>своя</td></tr><tr><td>x</td></tr></table>";
  const auto tables = read_html_tables(html);
  ASSERT_EQ(tables.size(), 2u);
  ASSERT_EQ(tables[1].rows.size(), 2u);
  const Cells carried = cells_of(tables[1].rows[0].cells);
  // The 40 carried cells come first, then the second table's own cell, which has no row tag before
  // it and so joins the open row.
  ASSERT_EQ(carried.size(), 41u);
  EXPECT_EQ(carried[0], u"ячейка, перенесённая в следующую таблицу");
  EXPECT_EQ(carried[39], u"ячейка, перенесённая в следующую таблицу");
  EXPECT_EQ(carried[40], u"своя");
  EXPECT_EQ(cells_of(tables[1].rows[1].cells), (Cells{u"x"}));
}

TEST(HtmlTables, CharacterReferences) {
  const struct {
    std::u16string_view run;
    std::u16string_view decoded;
  } cases[] = {
      {u"&#1047;", u"З"},           {u"&#x41;&lt;&gt;&quot;&apos;&nbsp;", u"A<>\"'\u00A0"},
      {u"&#X41;", u"&#X41;"},       {u"&#xD83D;", u"&#xD83D;"},
      {u"&#128512;", u"&#128512;"}, {u"&copy;", u"&copy;"},
      {u"&#0;", u"&#0;"},           {u"&#65x;", u"A"},
      {u"&amp", u"&amp"},           {u"& a;&amp;", u"& a;&"},
      {u"&abcdefghijklm;", u"&abcdefghijklm;"}, {u"&&amp;", u"&&"},
      {u"&AMP;", u"&AMP;"},         {u"&", u"&"},
  };
  // What cannot be decoded stays as written: a capital X, a lone surrogate, zero, a code above
  // 65,535 such as 128512, an unknown name, a missing semicolon. Digits count up to the first
  // other character, so "&#65x;" gives "A".
  for (const auto& c : cases) EXPECT_EQ(decode_html_entities(c.run), c.decoded);
}

}  // namespace
}  // namespace soleprop
