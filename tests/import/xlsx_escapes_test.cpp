#include "import/xlsx_escapes.h"

#include <gtest/gtest.h>

#include "application_fixture.h"
#include "core/application.h"
#include "import/statement_reader.h"
#include "import/xlsx_builder.h"
#include "import/xlsx_workbook.h"
#include "platform/utf.h"
#include "table_fixture.h"
#include "test_support.h"

namespace soleprop {
namespace {

using Cells = std::vector<std::u16string>;
using testing::cells_of;

TEST(XlsxEscapes, DecodeAsExcelReadsThem) {
  const struct {
    std::u16string_view written;
    std::u16string_view read;
  } cases[] = {
      {u"Оплата по счёту 12_x000D_\nот 15.01.2025", u"Оплата по счёту 12\r\nот 15.01.2025"},
      {u"a_x0009_b_x000a_", u"a\tb\n"},  // either case of the digits
      {u"_x005F_x000D_", u"_x000D_"},    // an escaped underscore keeps what follows as it stands
      {u"_x005f_", u"_"},
      {u"_x0041__x0042_", u"AB"},
      {u"_x0041_x0042_", u"Ax0042_"},  // an escape's last underscore begins no other
      {u"__x0041_", u"_A"},
      // Control characters Excel shows nothing for are left out; the tab and the line ends stay.
      {u"_x0000_", u""},
      {u"a_x0001_b_x000B__x000c__x001F_c_x007F_", u"abc\x7F"},
      {u"_x0009__x000A__x000D_", u"\t\n\r"},
      {u"_xD83D__xDE00_", u"😀"},                 // a surrogate pair of two escapes
      {u"_xD83D_ and _xDE00_", u"\uFFFD and \uFFFD"},  // either half alone
      {u"_xD83D__x0041_", u"\uFFFDA"},
      {u"_xD83D__xD83D__xDE00_", u"\uFFFD😀"},
      // Not escapes.
      {u"_x00G1_ _X000D_ _x000D _x12345_ x000D_ _x_", u"_x00G1_ _X000D_ _x000D _x12345_ x000D_ _x_"},
      {u"", u""},
  };
  for (const auto& [written, read] : cases) {
    const std::string shown = *platform::utf16_to_utf8(written);
    // Into room of its own after what it holds, and in place.
    std::u16string room = u"kept " + std::u16string(written.size(), u'#');
    room.resize(5 + decode_excel_escapes(written, room.data() + 5));
    EXPECT_EQ(room, u"kept " + std::u16string(read)) << shown;
    std::u16string text(written);
    text.resize(decode_excel_escapes(text, text.data()));
    EXPECT_EQ(text, read) << shown;
    EXPECT_EQ(holds_excel_escape(written), written != read) << shown;
  }
}

// Shared strings, inline strings and the values of string formulas are
// decoded, each text of a rich-text item on its own; the cells keep the text
// as written beside, and a row of such cells gives it back.
TEST(XlsxEscapes, CellsReadDecodedAndKeepTheirTextAsWritten) {
  const std::vector<std::string> shared = {"12_x000D_\nот", "a_x00</t></r><r><t>0D_b", "plain_x"};
  const std::string sheet = testing::worksheet_xml(
      "<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c><c r=\"B1\" t=\"s\"><v>1</v></c><c r=\"C1\" t=\"s\"><v>2</v></c>"
      "<c r=\"D1\" t=\"inlineStr\"><is><r><t>x_x0009_</t></r><r><t>_x005F_x0009_</t></r></is></c>"
      "<c r=\"F1\" t=\"str\"><f>A1</f><v>1_x000D_2</v></c></row>"
      "<row r=\"2\"><c r=\"B2\"><v>_x0031_</v></c></row><row r=\"3\"><c r=\"A3\" t=\"s\"><v>2</v></c></row>");
  // Written as they stand, the second item's escape cut in two by its runs.
  std::vector<testing::ZipMember> parts = testing::one_sheet_parts(sheet, {});
  std::string strings =
      "<sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">";
  for (const auto& text : shared) strings += "<si><r><t>" + text + "</t></r></si>";
  strings += "</sst>";
  parts.emplace_back("xl/sharedStrings.xml", strings);
  const auto tables = read_xlsx(testing::make_zip(parts));
  ASSERT_EQ(tables.size(), 1u);
  const TableRows& rows = tables[0].rows;
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(cells_of(rows[0].cells), (Cells{u"12\r\nот", u"a_x000D_b", u"plain_x", u"x\t_x0009_", u"", u"1\r2"}));
  EXPECT_EQ(cells_of(rows[1].cells), (Cells{u"", u"1"}));
  EXPECT_FALSE(rows.has_escapes(2));
  ASSERT_TRUE(rows.has_escapes(0));
  TableRows::Room room;
  EXPECT_EQ(cells_of(rows.as_written(0, room).cells),
            (Cells{u"12_x000D_\nот", u"a_x000D_b", u"plain_x", u"x_x0009__x005F_x0009_", u"", u"1_x000D_2"}));
  EXPECT_EQ(cells_of(rows.as_written(1, room).cells), (Cells{u"", u"_x0031_"}));
}

// Excel's longest text counts decoded: written with escapes it may be longer.
TEST(XlsxEscapes, TheLongestCellCountsItsTextDecoded) {
  const std::string letters(32767 - 100, 'a');
  std::string escapes;
  for (int i = 0; i < 100; ++i) escapes += "_x000D_";
  const auto read = [](const std::string& text, bool inline_string) {
    const std::string cell = inline_string ? "<c t=\"inlineStr\"><is><t>" + text + "</t></is></c>"
                                           : "<c t=\"s\"><v>0</v></c>";
    return read_xlsx(testing::make_zip(testing::one_sheet_parts(
        testing::worksheet_xml("<row r=\"1\">" + cell + "</row>"), inline_string ? std::vector<std::string>{}
                                                                                  : std::vector<std::string>{text})));
  };
  const std::string too_long =
      "Ячейка книги Excel длиннее 32 767 знаков, чего в Excel не бывает. Выгрузите выписку заново.";
  for (const bool inline_string : {true, false}) {
    const auto tables = read(escapes + letters, inline_string);
    ASSERT_EQ(tables[0].rows.size(), 1u);
    EXPECT_EQ(tables[0].rows[0].cells[0].size(), 32767u);
    EXPECT_EQ(testing::thrown_text<std::runtime_error>([&] { read(escapes + letters + "a", inline_string); }),
              too_long);
  }
}

// Rows that older versions stored from a workbook's texts undecoded are found
// again in a later export of the same operations, and a file of them imported
// again is refused as loaded.
class EscapedStatements : public ::testing::Test {
 protected:
  // A bank statement of these rows (date, amount, description).
  static std::string workbook(const std::vector<std::vector<std::string>>& rows) {
    std::vector<std::vector<std::string>> sheet = {{"Дата", "Сумма", "Описание"}};
    sheet.insert(sheet.end(), rows.begin(), rows.end());
    return testing::make_xlsx({{"Выписка", sheet}});
  }
  json preview(const std::string& bytes) { return app.preview_import(bytes, "statement.xlsx", "bank", nullptr); }
  int commit(const json& preview) {
    json rows = json::array();
    for (std::size_t i = 0; i < preview["rows"].size(); ++i) rows.push_back(json::object());
    return app.write("commit", {{"key", preview["key"]}, {"rows", rows}})["added"].get<int>();
  }
  static std::vector<bool> duplicates(const json& preview) {
    std::vector<bool> flags;
    for (const json& row : preview["rows"]) flags.push_back(row["duplicate"].get<bool>());
    return flags;
  }

  testing::BookFolder folder;
  Application app{folder.path()};
};

TEST_F(EscapedStatements, RowsStoredFromUndecodedTextsAreKnown) {
  const std::vector<std::vector<std::string>> january = {
      {"15.01.2025", "-5000", "Оплата по счёту 12_x000D_\nот 15.01.2025"},
      {"16.01.2025", "-700", "Аренда_x0009_офиса"},
      {"16.01.2025", "-700", "Аренда_x0009_офиса"},
      {"17.01.2025", "-300", "Связь"},
  };
  // What older versions read of these texts, undecoded, is what a file that
  // escapes their underscores reads now: imported, it leaves in the book the
  // rows that they left of the file.
  std::vector<std::vector<std::string>> undecoded = january;
  for (auto& row : undecoded) {
    for (std::size_t at = row[2].find("_x"); at != std::string::npos; at = row[2].find("_x", at + 7)) {
      row[2].replace(at, 1, "_x005F_");
    }
  }
  const json before = preview(workbook(undecoded));
  EXPECT_EQ(before["rows"][0]["description"], "Оплата по счёту 12_x000D_\nот 15.01.2025");
  EXPECT_EQ(commit(before), 4);

  // The same operations exported again: the texts read decoded, and every row is known.
  const json now = preview(workbook(january));
  EXPECT_EQ(now["rows"][0]["description"], "Оплата по счёту 12\r\nот 15.01.2025");
  EXPECT_EQ(now["rows"][0]["as_written"], json({{"description", "Оплата по счёту 12_x000D_\nот 15.01.2025"}}));
  EXPECT_EQ(now["rows"][3].count("as_written"), 0u);
  EXPECT_EQ(duplicates(now), (std::vector<bool>{true, true, true, true}));
  EXPECT_EQ(testing::thrown_text<std::runtime_error>([&] { commit(now); }), "Новых строк для импорта нет.");

  // A longer export: the rows of before are known, the new one is not; and
  // once it is imported, it is refused as loaded.
  std::vector<std::vector<std::string>> longer = january;
  longer.push_back({"18.01.2025", "-900", "Оплата_x000D_\nпоставщику"});
  const std::string later = workbook(longer);
  EXPECT_EQ(duplicates(preview(later)), (std::vector<bool>{true, true, true, true, false}));
  EXPECT_EQ(commit(preview(later)), 1);
  EXPECT_EQ(app.book.list("operations").size(), 5u);
  EXPECT_EQ(testing::thrown_text<std::runtime_error>([&] { preview(later); }),
            "Все строки этого файла уже загружены.");
}

// A text repeated in a later export counts as often as it occurs: one row
// stored of it leaves the second new.
TEST_F(EscapedStatements, ARepeatedTextIsKnownAsOftenAsItWasStored) {
  EXPECT_EQ(commit(preview(workbook({{"16.01.2025", "-700", "Аренда_x005F_x0009_офиса"}}))), 1);
  const json now = preview(workbook({{"16.01.2025", "-700", "Аренда_x0009_офиса"},
                                     {"16.01.2025", "-700", "Аренда_x0009_офиса"}}));
  EXPECT_EQ(duplicates(now), (std::vector<bool>{true, false}));
}

// Escapes of control characters that Excel shows nothing for give nothing:
// no text of the statement, nor the operation stored of it, holds one; the
// text as written still knows the row older versions stored.
TEST_F(EscapedStatements, EscapedControlCharactersAreLeftOut) {
  const json now = preview(workbook({{"15.01.2025", "-5000", "Оплата_x0000_ по_x001B_ счёту_x0009_12_x000D_\nот 15.01"}}));
  EXPECT_EQ(now["rows"][0]["description"], "Оплата по счёту\t12\r\nот 15.01");
  EXPECT_EQ(now["rows"][0].at("as_written").at("description"), "Оплата_x0000_ по_x001B_ счёту_x0009_12_x000D_\nот 15.01");
  EXPECT_EQ(commit(now), 1);
  const json stored = app.book.list("operations");
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored[0].at("description"), "Оплата по счёту\t12\r\nот 15.01");
}

// With the bank's reference a row's keys hold its kind, which older versions
// read from the text as written: "Сдача_x0020_выручки" was no transfer to them.
// Escapes in a column that no field reads leave a row as it reads decoded.
TEST_F(EscapedStatements, RowsKeepTheKindTheirTextGaveAsWritten) {
  const auto statement = [](const std::string& description, const std::string& party) {
    return testing::make_xlsx({{"Выписка",
                                {{"Дата", "Сумма", "Описание", "Номер документа", "Контрагент"},
                                 {"15.01.2025", "-5000", description, "77", "ТОО «Касса»"},
                                 {"16.01.2025", "-700", "Аренда офиса", "78", party}}}});
  };
  const json before = preview(statement("Сдача_x005F_x0020_выручки", "ТОО_x005F_x000D_"));
  EXPECT_EQ(before["rows"][0]["kind"], "unknown");
  EXPECT_EQ(commit(before), 2);
  const json now = preview(statement("Сдача_x0020_выручки", "ТОО_x000D_"));
  EXPECT_EQ(now["rows"][0]["kind"], "transfer");
  EXPECT_EQ(now["rows"][0]["as_written"], json({{"description", "Сдача_x0020_выручки"}, {"kind", "unknown"}}));
  EXPECT_EQ(now["rows"][1].count("as_written"), 0u);
  EXPECT_EQ(duplicates(now), (std::vector<bool>{true, true}));
}

}  // namespace
}  // namespace soleprop
