#include "import/delimited_text.h"

#include <gtest/gtest.h>

#include "platform/utf.h"
#include "table_fixture.h"
#include "test_support.h"

namespace soleprop {
namespace {

using Cells = std::vector<std::u16string>;
using testing::cells_of;

TEST(DelimitedText, QuotesDelimitersAndLines) {
  const auto table = read_delimited_text(u"\"a;b\";\"say \"\"hi\"\"\";x\"y\n\"multi\nline\"  ;2\r\n3", u';');
  ASSERT_TRUE(table);
  EXPECT_EQ(table->name, u"Текстовый файл");
  EXPECT_FALSE(table->date1904);
  ASSERT_EQ(table->rows.size(), 3u);
  EXPECT_EQ(cells_of(table->rows[0].cells), (Cells{u"a;b", u"say \"hi\"", u"x\"y"}));
  EXPECT_EQ(table->rows[0].line, 1u);
  EXPECT_EQ(cells_of(table->rows[1].cells), (Cells{u"multi\nline  ", u"2"}));
  EXPECT_EQ(table->rows[1].line, 3u);
  EXPECT_EQ(cells_of(table->rows[2].cells), (Cells{u"3"}));
  EXPECT_EQ(table->rows[2].line, 4u);
}

// An empty line counts as a line but is no row: the rows after it keep their lines.
TEST(DelimitedText, LineEndsGiveTheSameRows) {
  for (const std::u16string_view text : {u"a,b\r\n\r\nc\r\n", u"a,b\n\nc\n", u"a,b\r\rc\r"}) {
    const auto table = read_delimited_text(text, u',');
    ASSERT_TRUE(table);
    ASSERT_EQ(table->rows.size(), 2u);
    EXPECT_EQ(cells_of(table->rows[0].cells), (Cells{u"a", u"b"}));
    EXPECT_EQ(table->rows[0].line, 1u);
    EXPECT_EQ(cells_of(table->rows[1].cells), (Cells{u"c"}));
    EXPECT_EQ(table->rows[1].line, 3u);
  }
  EXPECT_TRUE(read_delimited_text(u"", u',')->rows.empty());
  EXPECT_EQ(cells_of(read_delimited_text(u"a,", u',')->rows[0].cells), (Cells{u"a", u""}));
  EXPECT_EQ(cells_of(read_delimited_text(u",a", u',')->rows[0].cells), (Cells{u"", u"a"}));
}

// Rows of nothing but empty cells (delimiters, empty quotes) are not kept
// either; a row of many cells keeps its width however few of them have text.
TEST(DelimitedText, EmptyCellsCostNothing) {
  const auto empty = read_delimited_text(u";;;\n\"\";\"\"\n\"\"\n\n;x;\n", u';');
  ASSERT_TRUE(empty);
  ASSERT_EQ(empty->rows.size(), 1u);
  EXPECT_EQ(cells_of(empty->rows[0].cells), (Cells{u"", u"x", u""}));
  EXPECT_EQ(empty->rows[0].line, 5u);
  std::u16string far = u"a";
  for (int i = 0; i < 254; ++i) far += u';';
  far += u";z;;;\n";
  const auto wide = read_delimited_text(far, u';');
  ASSERT_TRUE(wide);
  Cells expected(256, u"");
  expected[0] = u"a";
  expected[255] = u"z";
  EXPECT_EQ(cells_of(wide->rows[0].cells), expected);
}

// A text of more rows than a sheet of Excel holds is refused as it is read;
// its empty lines do not count, nor rows beyond those it is asked to keep.
TEST(DelimitedText, MoreRowsThanExcelHoldsAreRefused) {
  std::u16string text;
  text.reserve(3 * text_row_limit + 8);
  for (std::size_t i = 0; i < text_row_limit; ++i) text += u"x\n";
  text += u"\n\n;;\n";
  const auto full = read_delimited_text(text, u';');
  ASSERT_TRUE(full);
  EXPECT_EQ(full->rows.size(), text_row_limit);
  text += u"y\n";
  EXPECT_EQ(read_delimited_text(text, u';', 10)->rows.size(), 10u);
  EXPECT_EQ(testing::thrown_text<std::runtime_error>([&] { read_delimited_text(text, u';'); }),
            "В файле больше 1 048 576 строк. Выгрузите более короткий период.");
}

TEST(DelimitedText, UnparsableTextGivesNoTable) {
  EXPECT_FALSE(read_delimited_text(u"\"open;1\n2", u';'));
  EXPECT_FALSE(read_delimited_text(u"\"a\"b;1", u';'));
  EXPECT_FALSE(read_delimited_text(u"1;\"a\" \"b\"", u';'));
  EXPECT_TRUE(read_delimited_text(u"\"a\"\u00A0 ;1", u';'));
  // A failure after the kept rows still refuses the whole text.
  EXPECT_FALSE(read_delimited_text(u"a;b\nc;d\n\"e", u';', 1));
  EXPECT_EQ(read_delimited_text(u"a;b\nc;d\ne", u';', 1)->rows.size(), 1u);
  // Beyond the kept rows a quote inside a cell is still ordinary, and one after
  // a closing quote still fails.
  EXPECT_TRUE(read_delimited_text(u"a\nb\"\"c;\"q;\"\"1\"\n", u';', 1));
  EXPECT_FALSE(read_delimited_text(u"a\nx;\"q\"b\n", u';', 1));
  // The head alone looks no further than its rows, a row ending on the last line too.
  const auto head = read_delimited_head(u"a;b\n\"c\nd\";e\n\"f", u';', 2);
  ASSERT_TRUE(head);
  EXPECT_EQ(cells_of(head->rows.back().cells), (Cells{u"c\nd", u"e"}));
  EXPECT_EQ(head->rows.size(), 2u);
  EXPECT_EQ(read_delimited_head(u"a;b\nc", u';', 5)->rows.size(), 2u);
  EXPECT_FALSE(read_delimited_head(u"a;\"b\"c\nd", u';', 5));
}

TEST(DelimitedText, KeepsTheFirst256Cells) {
  std::u16string line;
  for (int i = 0; i < 300; ++i) line += u"x;";
  const auto table = read_delimited_text(line, u';');
  ASSERT_TRUE(table);
  EXPECT_EQ(table->rows[0].cells.size(), 256u);
}

}  // namespace
}  // namespace soleprop

namespace soleprop {
namespace {

std::vector<Cells> all_cells(const std::optional<StatementTable>& table) {
  std::vector<Cells> rows;
  if (table) {
    for (std::size_t i = 0; i < table->rows.size(); ++i) rows.push_back(testing::cells_of(table->rows[i].cells));
  }
  return rows;
}

// UTF-8 bytes parse as the text they decode to: the same cells, lines and refusals.
TEST(DelimitedText, Utf8ReadsAsItsText) {
  const std::u16string_view texts[] = {
      u"Дата;Сумма\r\n15.01.2025;\"1 000,50\"\n\"Қазақ \"\"тілі\"\"\";😀x\n",
      u"\"a\"\u00A0\u202F;b\n\"многострочная\nячейка\";\u20AC",
      u"\"a\"😀;b",
      u"\"a\"\u0410;b",
      u"\"открыта;1\n2",
      u"ж\"ж\";\"\";\"\"\"\"",
  };
  for (const auto text : texts) {
    const std::string utf8 = *platform::utf16_to_utf8(text);
    for (const char16_t delimiter : {u';', u','}) {
      const auto wide = read_delimited_text(text, delimiter);
      const auto narrow = read_delimited_text(std::string_view(utf8), delimiter);
      ASSERT_EQ(narrow.has_value(), wide.has_value()) << utf8;
      EXPECT_EQ(all_cells(narrow), all_cells(wide)) << utf8;
      for (std::size_t i = 0; wide && i < wide->rows.size(); ++i) EXPECT_EQ(narrow->rows[i].line, wide->rows[i].line);
      EXPECT_EQ(all_cells(read_delimited_head(std::string_view(utf8), delimiter, 1)),
                all_cells(read_delimited_head(text, delimiter, 1)))
          << utf8;
    }
  }
}

}  // namespace
}  // namespace soleprop
