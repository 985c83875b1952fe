#include "import/xlsx_workbook.h"

#include <gtest/gtest.h>

#include "table_fixture.h"

#include <algorithm>
#include <functional>
#include <cctype>

#include "import/statement_fixtures.h"
#include "import/xlsx_builder.h"
#include "import/xlsx_package.h"
#include "import/qt_xml_reference.h"
#include "test_support.h"

namespace soleprop {
namespace {

using testing::CellStrings;
using testing::XlsxSheet;
using Cells = std::vector<std::u16string>;
using testing::cells_of;

// A workbook of one sheet around the given <row> elements, with these shared strings.
std::string one_sheet(std::string_view rows, const std::vector<std::string>& shared = {"ноль", "один"}) {
  return testing::make_zip(testing::one_sheet_parts(testing::worksheet_xml(rows), shared));
}

TableRows rows_of(std::string_view rows) {
  auto tables = read_xlsx(one_sheet(rows));
  EXPECT_EQ(tables.size(), 1u);
  return tables.empty() ? TableRows{} : tables[0].rows;
}

std::string failure_of(std::string_view rows) {
  return testing::thrown_text<std::runtime_error>([&] { read_xlsx(one_sheet(rows)); });
}

TEST(Xlsx, ReadsEverySheetWithSharedAndInlineStrings) {
  const std::vector<XlsxSheet> sheets = {
      {"Выписка", {{"Дата", "Сумма", "Описание"}, {"45658", "-1500.50", "Оплата & <услуги>"}, {}, {"", "7"}}},
      {"", {}},
  };
  for (const auto strings : {CellStrings::shared, CellStrings::inline_strings}) {
    for (const bool deflate : {true, false}) {
      // As Excel saves it, with its extension list after the workbook's properties.
      const auto tables = read_xlsx(testing::make_xlsx(sheets, strings, true, deflate, true));
      ASSERT_EQ(tables.size(), 2u);
      EXPECT_EQ(tables[0].name, u"Выписка");
      EXPECT_TRUE(tables[0].date1904);
      ASSERT_EQ(tables[0].rows.size(), 4u);
      EXPECT_EQ(tables[0].rows[0].line, 1u);
      EXPECT_EQ(cells_of(tables[0].rows[0].cells), (Cells{u"Дата", u"Сумма", u"Описание"}));
      EXPECT_EQ(cells_of(tables[0].rows[1].cells), (Cells{u"45658", u"-1500.50", u"Оплата & <услуги>"}));
      EXPECT_EQ(cells_of(tables[0].rows[2].cells), Cells{});
      EXPECT_EQ(tables[0].rows[3].line, 4u);
      EXPECT_EQ(cells_of(tables[0].rows[3].cells), (Cells{u"", u"7"}));
      EXPECT_EQ(tables[1].name, u"Excel");
      EXPECT_TRUE(tables[1].rows.empty());
    }
  }
}

TEST(Xlsx, CellsTakeTheirColumnsFromTheirReferences) {
  const auto rows = rows_of(
      "<row r=\"2\"><c r=\"B2\"><v>b</v></c><c r=\"D2\" t=\"s\"><v>1</v></c></row>"
      "<row r=\"3\"><c><v>x</v></c><c r=\"\"><v>y</v></c><c r=\"c3\"><v>z</v></c><c r=\"E3\"/></row>"
      "<row r=\"4\"><c r=\"IW4\"><v>too far</v></c><c r=\"IV4\"><v>last</v></c><c r=\"AAA4\"><v>far</v></c></row>"
      "<row r=\"5\"><c r=\"C5\"><v>x</v></c><c r=\"C5\"/><c/></row>"
      "<row r=\"6\"><c r=\"D6\"><v>d</v></c><c r=\"B6\" t=\"s\"><v>0</v></c></row>"
      "<row r=\"7\"><c r=\"B7\"><v>b</v></c><c r=\"Z7\"><v>z</v></c><c r=\"IV7\"/></row>");
  ASSERT_EQ(rows.size(), 6u);
  EXPECT_EQ(rows[0].line, 2u);
  EXPECT_EQ(cells_of(rows[0].cells), (Cells{u"", u"b", u"", u"один"}));
  // Without a reference (or with one that does not start with a capital), the next column.
  EXPECT_EQ(cells_of(rows[1].cells), (Cells{u"x", u"y", u"z", u"", u""}));
  ASSERT_EQ(rows[2].cells.size(), 256u);
  EXPECT_EQ(rows[2].cells[255], u"last");
  EXPECT_EQ(rows[2].cells[0], u"");
  // A cell named again is replaced, an earlier column filled in, and empty
  // cells (trailing ones too) widen the row.
  EXPECT_EQ(cells_of(rows[3].cells), (Cells{u"", u"", u"", u""}));
  EXPECT_EQ(cells_of(rows[4].cells), (Cells{u"", u"ноль", u"", u"d"}));
  Cells far(256, u"");
  far[1] = u"b";
  far[25] = u"z";
  EXPECT_EQ(cells_of(rows[5].cells), far);
  EXPECT_EQ(rows[5].cells[25], u"z");
  EXPECT_EQ(rows[5].cells[24], u"");
}

TEST(Xlsx, RowNumbersComeFromTheRowOrItsPlace) {
  const auto rows = rows_of("<row r=\"1\"/><row r=\"5\"></row><row><c><v>1</v></c></row><row r=\"12x\"/>");
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(rows[0].line, 1u);
  EXPECT_EQ(rows[1].line, 5u);
  EXPECT_EQ(rows[2].line, 3u);  // the number of rows read so far plus one
  EXPECT_EQ(rows[3].line, 12u);  // the leading number counts
  EXPECT_TRUE(rows[1].cells.empty());
}

TEST(Xlsx, CellTextsByType) {
  const auto rows = rows_of(
      "<row r=\"1\">"
      "<c r=\"A1\"><f>SUM(B1:C1)</f></c>"
      "<c r=\"B1\"><f>1+1</f><v>2</v></c>"
      "<c r=\"C1\" t=\"b\"><v>1</v></c>"
      "<c r=\"D1\" t=\"e\"><v>#DIV/0!</v></c>"
      "<c r=\"E1\" t=\"inlineStr\"><is><r><t>Кас</t></r><r><t xml:space=\"preserve\">пи </t></r></is></c>"
      "<c r=\"F1\" t=\"str\"><f>A1</f><v><![CDATA[a<b]]></v></c>"
      "<c r=\"G1\" t=\"s\"><v>0</v></c>"
      "<c r=\"H1\" t=\"s\"></c>"
      "<c r=\"I1\"><v>  </v></c>"
      "</row>");
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(cells_of(rows[0].cells),
            (Cells{u"#НЕТ_РЕЗУЛЬТАТА_ФОРМУЛЫ", u"2", u"1", u"#DIV/0!", u"Каспи ", u"a<b", u"ноль", u"", u"  "}));
}

TEST(Xlsx, SharedStringsJoinEveryTextOfAnItem) {
  const auto strings = read_shared_strings_xml(
      "<sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
      "<si><t>plain</t></si>"
      "<si><r><rPr><b/></rPr><t>rich </t></r><r><t>text</t></r><rPh><t>ph</t></rPh></si>"
      "<si/><si><t/></si><t>outside</t></sst>");
  Cells texts;
  for (std::size_t i = 0; i < strings.size(); ++i) texts.emplace_back(strings[i]);
  EXPECT_EQ(texts, (Cells{u"plain", u"rich textph", u"", u""}));
}

// A long shared string is written once a block of rows and its cells share
// it; the cells of the next block must not point into the block before.
TEST(Xlsx, CellsNamingALongSharedStringEachReadIt) {
  const std::string first(100, 'x');
  const std::string second = std::string(70, 'y') + "ж";
  std::vector<std::vector<std::string>> rows(3000, {first, "к", second});
  rows[2048] = {second, first};
  const auto tables = read_xlsx(testing::make_xlsx({{"Лист1", rows}}));
  ASSERT_EQ(tables.size(), 1u);
  const TableRows& read = tables[0].rows;
  ASSERT_EQ(read.size(), 3000u);
  const std::u16string wide_first(100, u'x');
  const std::u16string wide_second = std::u16string(70, u'y') + u"ж";
  for (const std::size_t row : {0u, 1u, 2047u, 2049u, 2999u}) {
    EXPECT_EQ(cells_of(read[row].cells), (Cells{wide_first, u"к", wide_second})) << row;
  }
  EXPECT_EQ(cells_of(read[2048].cells), (Cells{wide_second, wide_first}));
}

// What the cells take from the shared strings has a ceiling of its own, as
// large as that of the unpacked parts: N cells of a string as long as Excel
// keeps in a cell take N times its length. A workbook whose parts come near
// their ceiling still reads its cells.
TEST(Xlsx, WhatCellsTakeFromSharedStringsHasACeilingOfItsOwn) {
  constexpr std::size_t longest = 32767;
  const std::size_t fits = static_cast<std::size_t>(zip_unpacked_limit / longest);
  const auto tables = read_xlsx(testing::long_shared_string_workbook(longest, fits));
  ASSERT_EQ(tables.size(), 1u);
  const TableRows& rows = tables[0].rows;
  ASSERT_EQ(rows.size(), (fits + 99) / 100);
  ASSERT_EQ(rows[rows.size() - 1].cells.size(), fits % 100);
  EXPECT_EQ(rows[rows.size() - 1].cells[fits % 100 - 1].size(), longest);
  EXPECT_EQ(testing::thrown_text<std::runtime_error>(
                [&] { read_xlsx(testing::long_shared_string_workbook(longest, fits + 1)); }),
            "Книга Excel слишком велика. Выгрузите более короткий период.");

  std::vector<testing::ZipMember> parts = testing::one_sheet_parts(
      testing::worksheet_xml("<row r=\"1\"><c t=\"s\"><v>0</v></c><c t=\"s\"><v>1</v></c></row>"),
      {"Дата", "Сумма"});
  // A picture of the rest of the ceiling, which the reader never unpacks.
  std::uint64_t size = 0;
  for (const auto& part : parts) size += part.data.size();
  testing::ZipMember& picture = parts.emplace_back("xl/media/image1.png", "", false);
  picture.size = static_cast<std::uint32_t>(zip_unpacked_limit - size);
  EXPECT_EQ(cells_of(read_xlsx(testing::make_zip(parts))[0].rows[0].cells), (Cells{u"Дата", u"Сумма"}));
}

// Cells that name a shared string point into the workbook's shared text, which
// every sheet's table holds on to: they read the same in every block and every
// sheet after the reading is over, and a formula without a value everywhere.
TEST(Xlsx, CellsPointIntoTheSharedStringsOfEverySheet) {
  std::string rows;
  for (int i = 1; i <= 2100; ++i) {
    rows += "<row><c t=\"s\"><v>" + std::to_string(i % 3) + "</v></c><c><f>A1</f></c><c t=\"s\"><v>1</v></c></row>";
  }
  std::vector<testing::ZipMember> parts = {
      {"xl/workbook.xml", testing::workbook_xml({"Один", "Два"})},
      {"xl/_rels/workbook.xml.rels",
       testing::relationships_xml({{"rId1", "worksheets/sheet1.xml"}, {"rId2", "worksheets/sheet2.xml"}})},
      {"xl/sharedStrings.xml", testing::shared_strings_xml({"ноль", "один", ""})},
      {"xl/worksheets/sheet1.xml", testing::worksheet_xml(rows)},
      {"xl/worksheets/sheet2.xml", testing::worksheet_xml(rows)},
  };
  const auto tables = read_xlsx(testing::make_zip(parts));
  ASSERT_EQ(tables.size(), 2u);
  const Cells texts[] = {{u"", u"#НЕТ_РЕЗУЛЬТАТА_ФОРМУЛЫ", u"один"},
                         {u"один", u"#НЕТ_РЕЗУЛЬТАТА_ФОРМУЛЫ", u"один"},
                         {u"", u"#НЕТ_РЕЗУЛЬТАТА_ФОРМУЛЫ", u"один"}};
  for (const auto& table : tables) {
    ASSERT_EQ(table.rows.size(), 2100u);
    for (std::size_t i = 0; i < 2100; ++i) {
      Cells expected = texts[(i + 1) % 3];
      if ((i + 1) % 3 == 0) expected[0] = u"ноль";
      ASSERT_EQ(cells_of(table.rows[i].cells), expected) << i;
    }
  }
  // A workbook without shared strings still reads its formulas.
  const auto plain =
      read_xlsx(testing::make_zip(testing::one_sheet_parts(testing::worksheet_xml("<row><c><f>1+1</f></c></row>"))));
  ASSERT_EQ(plain.size(), 1u);
  EXPECT_EQ(cells_of(plain[0].rows[0].cells), Cells{u"#НЕТ_РЕЗУЛЬТАТА_ФОРМУЛЫ"});
}

// No sheet of Excel holds more than 1,048,576 rows: one more is refused while
// the sheet is read.
TEST(Xlsx, ASheetOfMoreRowsThanExcelHoldsIsRefused) {
  constexpr std::size_t most = 1'048'576;
  std::string rows;
  rows.reserve(6 * (most + 1) + 64);
  for (std::size_t i = 0; i < most; ++i) rows += "<row/>";
  rows += "<row><c><v>last</v></c></row>";
  const auto tables = read_xlsx(testing::make_zip(testing::one_sheet_parts(testing::worksheet_xml(rows.substr(6)))));
  ASSERT_EQ(tables.size(), 1u);
  ASSERT_EQ(tables[0].rows.size(), most);
  EXPECT_EQ(cells_of(tables[0].rows.back().cells), Cells{u"last"});
  EXPECT_EQ(testing::thrown_text<std::runtime_error>(
                [&] { read_xlsx(testing::make_zip(testing::one_sheet_parts(testing::worksheet_xml(rows)))); }),
            "На листе книги Excel больше 1 048 576 строк, чего в Excel не бывает. Выгрузите выписку заново.");
}

// A text of exactly as many UTF-16 units as Excel keeps in a cell, as the cell
// reads it: characters, references and line ends again and again wherever the
// XML reader's pieces fall (a CDATA section keeps its references as written),
// then letters. First the bytes, then what the cell reads.
constexpr std::size_t longest_cell = 32767;
std::pair<std::string, std::u16string> longest_text(bool cdata) {
  const char* const bytes[] = {"ж", "&amp;", "a", "\r\n", "]]", "\xF0\x9F\x98\x80"};
  const char16_t* const read[] = {u"ж", cdata ? u"&amp;" : u"&", u"a", u"\n", u"]]", u"\U0001F600"};
  std::pair<std::string, std::u16string> text;
  for (std::size_t i = 0; text.second.size() + 5 <= longest_cell; ++i) {
    text.first += bytes[i % 6];
    text.second += read[i % 6];
  }
  text.first.append(longest_cell - text.second.size(), 'a');
  text.second.append(longest_cell - text.second.size(), u'a');
  return text;
}

// Texts as long as Excel keeps in a cell read whole; one unit more is refused,
// however the cell holds it. A shared-string index after megabytes of zeros.
TEST(Xlsx, CellTextsReadWholeUpToExcelsLongest) {
  const auto [text, wide] = longest_text(false);
  const auto [raw_text, raw] = longest_text(true);
  const auto cells = [](const std::string& value, const std::string& inline_text, const std::string& cdata) {
    return "<row r=\"1\"><c><v>" + value + "</v></c><c t=\"inlineStr\"><is><t>" + inline_text +
           "</t></is></c><c t=\"str\"><v><![CDATA[" + cdata + "]]></v></c><c t=\"s\"><v>" +
           std::string(2'000'000, '0') + "1</v></c></row>";
  };
  const auto rows = rows_of(cells(text, text, raw_text));
  ASSERT_EQ(rows.size(), 1u);
  ASSERT_EQ(rows[0].cells.size(), 4u);
  EXPECT_TRUE(rows[0].cells[0] == wide);
  EXPECT_TRUE(rows[0].cells[1] == wide);
  EXPECT_TRUE(rows[0].cells[2] == raw);
  EXPECT_EQ(rows[0].cells[3], u"один");

  const std::string too_long = "Ячейка книги Excel длиннее 32 767 знаков, чего в Excel не бывает. Выгрузите выписку заново.";
  EXPECT_EQ(failure_of(cells(text + "a", "", "")), too_long);
  EXPECT_EQ(failure_of(cells("", text + "&amp;", "")), too_long);
  EXPECT_EQ(failure_of(cells("", "", raw_text + "a")), too_long);
  EXPECT_EQ(testing::thrown_text<std::runtime_error>(
                [] { read_xlsx(testing::long_shared_string_workbook(longest_cell + 1, 1)); }),
            too_long);
}

// Rows nested in a cell end its own row: the cell goes into none, even where
// the nested rows open a new block of the table while its text is written.
TEST(Xlsx, ACellAroundRowsGoesIntoNoRow) {
  std::string rows;
  for (int i = 1; i <= 3000; ++i) rows += "<row><c><v>" + std::to_string(i) + "</v></c><c><v>lo<row/>st</v></c></row>";
  rows += "<row><c><v>after</v></c></row>";
  const auto read = rows_of(rows);
  ASSERT_EQ(read.size(), 3001u);
  for (std::size_t i = 0; i < 3000; ++i) ASSERT_EQ(cells_of(read[i].cells), Cells{}) << i;
  EXPECT_EQ(cells_of(read[3000].cells), Cells{u"after"});
  // It is still read for what it may refuse.
  EXPECT_EQ(failure_of("<row r=\"1\"><c t=\"s\"><v>9</v><row r=\"2\"/></c></row>"), "Потеряно значение ячейки Excel.");
}

TEST(Xlsx, BadNumbersAndIndexesAreRefused) {
  const std::string damaged = "XML в книге Excel повреждён.";
  const std::string lost = "Потеряно значение ячейки Excel.";
  const std::pair<std::string, std::string> cases[] = {
      {"<row r=\"-1\"/>", damaged},
      {"<row r=\"x1\"/>", damaged},
      {"<row r=\"18446744073709551616\"/>", damaged},
      {"<row r=\"1\"><c t=\"s\"><v>-1</v></c></row>", damaged},
      {"<row r=\"1\"><c t=\"s\"><v>one</v></c></row>", damaged},
      {"<row r=\"1\"><c t=\"s\"><v>99999999999999999999</v></c></row>", damaged},
      {"<row r=\"1\"><c t=\"s\"><v>2</v></c></row>", lost},
      {"<row r=\"1\"><c t=\"s\"><v>18446744073709551615</v></c></row>", lost},
      {"<row r=\"1\"><c r=\"A1\"><v>1</v></c></row></sheetData><sheetData><row><c><v>1</v>", damaged},
  };
  for (const auto& [rows, message] : cases) EXPECT_EQ(failure_of(rows), message) << rows;
  // The largest row number still reads, and a shared-string cell past the 256th column is not looked up.
  EXPECT_EQ(rows_of("<row r=\"18446744073709551615\"/>")[0].line, 18446744073709551615u);
  EXPECT_EQ(cells_of(rows_of("<row r=\"1\"><c r=\"IW1\" t=\"s\"><v>7</v></c></row>")[0].cells), Cells{});
}

TEST(Xlsx, SheetXmlMustBeWellFormedAndCarryNoDoctype) {
  const std::string sheet = testing::worksheet_xml("<row r=\"1\"><c><v>1</v></c></row>");
  const std::string doctype = "<?xml version=\"1.0\"?><!DOCTYPE worksheet [<!ENTITY a \"1\">]>" + sheet.substr(sheet.find("<worksheet"));
  for (const std::string& part : {doctype, sheet.substr(0, sheet.size() - 3), sheet + "<x/>"}) {
    const auto bytes = testing::make_zip({
        {"xl/workbook.xml", testing::workbook_xml({"Лист1"})},
        {"xl/_rels/workbook.xml.rels", testing::relationships_xml({{"rId1", "worksheets/sheet1.xml"}})},
        {"xl/worksheets/sheet1.xml", part},
    });
    EXPECT_EQ(testing::thrown_text<std::runtime_error>([&] { read_xlsx(bytes); }), "XML в книге Excel повреждён.");
  }
}

// A sheet's own bytes are checked before its XML or its cells are refused,
// although it is read as it is unpacked.
TEST(Xlsx, DamagedPartsAreRefusedForTheirBytesFirst) {
  const std::string sheet = testing::worksheet_xml("<row r=\"1\"><c t=\"s\"><v>9</v></c></row><bad");
  const auto refusal = [&](const std::function<void(testing::ZipMember&)>& damage) {
    testing::ZipMember part("xl/worksheets/sheet1.xml", sheet);
    damage(part);
    const auto bytes = testing::make_zip({
        {"xl/workbook.xml", testing::workbook_xml({"Лист1"})},
        {"xl/_rels/workbook.xml.rels", testing::relationships_xml({{"rId1", "worksheets/sheet1.xml"}})},
        {"xl/sharedStrings.xml", testing::shared_strings_xml({"ноль"})},
        part,
    });
    return testing::thrown_text<std::runtime_error>([&] { read_xlsx(bytes); });
  };
  EXPECT_EQ(refusal([](testing::ZipMember&) {}), "Потеряно значение ячейки Excel.");
  EXPECT_EQ(refusal([](testing::ZipMember& m) { m.crc32 = testing::zip_crc32(m.data) ^ 1; }),
            "Проверка целостности книги Excel не пройдена.");
  EXPECT_EQ(refusal([](testing::ZipMember& m) { m.packed = testing::raw_deflate(m.data) + "tail"; }),
            "Не удалось распаковать лист Excel.");
}

TEST(Xlsx, WorkbookWithoutSharedStrings) {
  const auto bytes = testing::make_zip({
      {"xl/workbook.xml", testing::workbook_xml({"Лист1"})},
      {"xl/_rels/workbook.xml.rels", testing::relationships_xml({{"rId1", "worksheets/sheet1.xml"}})},
      {"xl/worksheets/sheet1.xml", testing::worksheet_xml("<row r=\"1\"><c><v>5</v></c></row>")},
  });
  EXPECT_EQ(cells_of(read_xlsx(bytes)[0].rows[0].cells), Cells{u"5"});
  EXPECT_EQ(cells_of(read_xlsx(testing::make_zip(testing::one_sheet_parts(
                         testing::worksheet_xml("<row r=\"1\"><c><f>1+1</f></c></row>"))))[0]
                         .rows[0]
                         .cells),
            Cells{u"#НЕТ_РЕЗУЛЬТАТА_ФОРМУЛЫ"});
  const auto with_string = testing::make_zip({
      {"xl/workbook.xml", testing::workbook_xml({"Лист1"})},
      {"xl/_rels/workbook.xml.rels", testing::relationships_xml({{"rId1", "worksheets/sheet1.xml"}})},
      {"xl/worksheets/sheet1.xml", testing::worksheet_xml("<row r=\"1\"><c t=\"s\"><v>0</v></c></row>")},
  });
  EXPECT_EQ(testing::thrown_text<std::runtime_error>([&] { read_xlsx(with_string); }),
            "Потеряно значение ячейки Excel.");
}

// Only the workbook's own properties, in SpreadsheetML's namespace (or its
// Strict one), tell the date system: not an element of the same local name in
// another namespace, such as the x15:workbookPr that Excel 2013 and later
// write in the extension list at the end.
TEST(Xlsx, Date1904Flag) {
  const std::string x15 = "http://schemas.microsoft.com/office/spreadsheetml/2010/11/main";
  const std::string extension = "<extLst><ext uri=\"{140A7094-0E35-4892-8432-C4D2E57EDEB5}\" xmlns:x15=\"" + x15 +
                                "\"><x15:workbookPr chartTrackingRefBase=\"1\"/></ext></extLst>";
  const std::string main = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
  const std::string strict = "http://purl.oclc.org/ooxml/spreadsheetml/main";
  const struct {
    std::string uri;
    std::string properties;
    std::string after;
    bool expected;
  } cases[] = {
      {main, "<workbookPr date1904=\"1\"/>", "", true},
      {main, "<workbookPr date1904=\"true\"/>", "", true},
      {main, "<workbookPr date1904=\"TRUE\"/>", "", false},
      {main, "<workbookPr date1904=\"0\"/>", "", false},
      {main, "<workbookPr/>", "", false},
      {main, "<workbookPr date1904=\"1\"/><workbookPr/>", "", false},
      {main, "<workbookPr date1904=\"1\"/>", extension, true},
      {strict, "<workbookPr date1904=\"1\"/>", extension, true},
      {main, "<x:workbookPr xmlns:x=\"" + strict + "\" date1904=\"1\"/>", "", true},
      {main, "<workbookPr date1904=\"1\"/>", "<x15:workbookPr xmlns:x15=\"" + x15 + "\" date1904=\"0\"/>", true},
      {main, "", "<x15:workbookPr xmlns:x15=\"" + x15 + "\" date1904=\"1\"/>", false},
      {main, "<workbookPr xmlns=\"\" date1904=\"1\"/>", "", false},
  };
  for (const auto& c : cases) {
    const auto workbook = read_workbook_xml(
        "<workbook xmlns=\"" + c.uri + "\" xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">" +
        c.properties + "<sheets><sheet name=\"A\" sheetId=\"7\" r:id=\"rId3\"/></sheets>" + c.after + "</workbook>");
    EXPECT_EQ(workbook.date1904, c.expected) << c.properties << c.after;
    ASSERT_EQ(workbook.sheets.size(), 1u);
    EXPECT_EQ(workbook.sheets[0].id, u"rId3");
    EXPECT_EQ(workbook.sheets[0].name, u"A");
  }
}

TEST(Xlsx, PartPathsStayInsideThePackage) {
  const std::pair<std::u16string, std::string> cases[] = {
      {u"worksheets/sheet1.xml", "xl/worksheets/sheet1.xml"},
      {u"/xl/worksheets/sheet1.xml", "xl/worksheets/sheet1.xml"},
      {u"./worksheets/../worksheets/sheet1.xml", "xl/worksheets/sheet1.xml"},
      {u"worksheets//sheet1.xml", "xl/worksheets/sheet1.xml"},
      {u"../sheet.xml", "sheet.xml"},
      {u"../../x.xml", ""},
      {u"/../x.xml", ""},
      {u"worksheets\\sheet%201.xml", "xl/worksheets\\sheet%201.xml"},
  };
  for (const auto& [target, expected] : cases) EXPECT_EQ(resolve_part_path(target), expected) << expected;
}

TEST(Xlsx, SheetsWithoutAWorksheetRelationshipAreLeftOut) {
  const std::string worksheet = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet";
  const std::string relationships =
      "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
      "<Relationship Id=\"rId1\" Type=\"" + worksheet + "\" Target=\"worksheets/sheet1.xml\"/>"
      "<Relationship Id=\"rId2\" Type=\"" + worksheet + "\" Target=\"http://x/y.xml\" TargetMode=\"External\"/>"
      "<Relationship Id=\"rId3\" Type=\"" + worksheet + "\" Target=\"../../sheet3.xml\"/>"
      "<Relationship Id=\"rId4\" Type=\"" + worksheet + "s\" Target=\"worksheets/sheet1.xml\"/>"
      "<Relationship Id=\"rId1\" Type=\"" + worksheet + "\" Target=\"worksheets/other.xml\"/>"
      "<Relationship Id=\"rId6\" Type=\"" + worksheet + "\" Target=\"/xl/worksheets/sheet1.xml\"/>"
      "</Relationships>";
  const auto bytes = testing::make_zip({
      {"xl/workbook.xml", testing::workbook_xml({"one", "external", "outside", "chart", "missing", "again"})},
      {"xl/_rels/workbook.xml.rels", relationships},
      {"xl/worksheets/sheet1.xml", testing::worksheet_xml("<row r=\"1\"><c><v>1</v></c></row>")},
  });
  const auto tables = read_xlsx(bytes);
  ASSERT_EQ(tables.size(), 1u);
  EXPECT_EQ(tables[0].name, u"one");
  EXPECT_EQ(tables[0].sheet_entries, 2u);  // "again" names the same part
  EXPECT_EQ(cells_of(tables[0].rows[0].cells), Cells{u"1"});
}

// However many sheet entries, relationships or spellings of its path lead to a
// worksheet, it is read once: what its cells take from the shared strings
// counts once, and its table stands where the first entry is.
TEST(Xlsx, AWorksheetIsReadOnceHoweverManyEntriesNameIt) {
  // Read twice, its cells would take more than the ceiling.
  const std::size_t length = 32767;
  std::vector<testing::ZipMember> parts =
      testing::long_shared_string_parts(length, static_cast<std::size_t>(zip_unpacked_limit / length / 2 + 1), 100);
  parts[0].data =
      "<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
      "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"><sheets>"
      "<sheet name=\"a\" r:id=\"rId1\"/><sheet name=\"b\" r:id=\"rId2\"/><sheet name=\"c\" r:id=\"rId1\"/>"
      "<sheet name=\"d\" r:id=\"rId3\"/><sheet name=\"e\" r:id=\"rId2\"/></sheets></workbook>";
  parts[1].data = testing::relationships_xml(
      {{"rId1", "worksheets/sheet1.xml"}, {"rId2", "worksheets/sheet2.xml"}, {"rId3", "./worksheets/x/../sheet1.xml"}});
  parts.emplace_back("xl/worksheets/sheet2.xml", testing::worksheet_xml("<row><c><v>2</v></c></row>"));
  const auto tables = read_xlsx(testing::make_zip(parts));
  ASSERT_EQ(tables.size(), 2u);
  EXPECT_EQ(tables[0].name, u"a");
  EXPECT_EQ(tables[0].sheet_entries, 3u);
  EXPECT_EQ(tables[0].rows[0].cells[15].size(), length);
  EXPECT_EQ(tables[1].name, u"b");
  EXPECT_EQ(tables[1].sheet_entries, 2u);
  EXPECT_EQ(cells_of(tables[1].rows[0].cells), Cells{u"2"});
}

TEST(Xlsx, RequiredPartsMustBeThere) {
  const auto workbook = testing::workbook_xml({"Лист1"});
  const auto relationships = testing::relationships_xml({{"rId1", "worksheets/sheet1.xml"}});
  const std::pair<std::vector<testing::ZipMember>, std::string> cases[] = {
      {{{"xl/_rels/workbook.xml.rels", relationships}}, "xl/workbook.xml"},
      {{{"xl/workbook.xml", workbook}}, "xl/_rels/workbook.xml.rels"},
      {{{"xl/workbook.xml", workbook}, {"xl/_rels/workbook.xml.rels", relationships}}, "xl/worksheets/sheet1.xml"},
  };
  for (const auto& [members, missing] : cases) {
    EXPECT_EQ(testing::thrown_text<std::runtime_error>([&] { read_xlsx(testing::make_zip(members)); }),
              "В книге Excel не хватает файла «" + missing + "».");
  }
  // A sheet's part that is not there is known from the directory once the
  // workbook and its relationships are read: before the shared strings and
  // the sheets before it are read, whatever they hold.
  const auto two = testing::relationships_xml({{"rId1", "worksheets/sheet1.xml"}, {"rId2", "worksheets/sheet2.xml"}});
  EXPECT_EQ(testing::thrown_text<std::runtime_error>([&] {
              read_xlsx(testing::make_zip({{"xl/workbook.xml", testing::workbook_xml({"a", "b"})},
                                           {"xl/_rels/workbook.xml.rels", two},
                                           {"xl/sharedStrings.xml", "<sst><si>"},
                                           {"xl/worksheets/sheet1.xml", "<worksheet>"}}));
            }),
            "В книге Excel не хватает файла «xl/worksheets/sheet2.xml».");
  // What refuses the workbook part comes first, then the relationships.
  EXPECT_EQ(testing::thrown_text<std::runtime_error>(
                [&] { read_xlsx(testing::make_zip({{"xl/workbook.xml", workbook.substr(0, workbook.size() - 1)}})); }),
            "XML в книге Excel повреждён.");
}

}  // namespace
}  // namespace soleprop

namespace soleprop {
namespace {

// The local names of the attributes a document writes (every name before "=").
std::vector<std::u16string> attribute_names_in(std::string_view document) {
  std::vector<std::u16string> names;
  for (std::size_t equals = document.find('='); equals != std::string_view::npos; equals = document.find('=', equals + 1)) {
    std::size_t begin = equals;
    while (begin > 0 && (std::isalnum(static_cast<unsigned char>(document[begin - 1])) || document[begin - 1] == '_')) {
      --begin;
    }
    const std::u16string name(document.begin() + static_cast<std::ptrdiff_t>(begin),
                              document.begin() + static_cast<std::ptrdiff_t>(equals));
    if (!name.empty() && std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
  }
  return names;
}

// The program read workbooks with Qt's XML reader before it had its own: every
// XML part of the fixture workbooks, and of a large one with every kind of
// cell, reads into the same nodes with both.
TEST(Xlsx, PartsReadAsWithQtsReader) {
  std::vector<std::string> workbooks = {testing::kaspi_account_statement(), testing::kaspi_sales_report()};
  for (const auto& fixture : testing::statement_fixtures()) {
    if (fixture.bytes.starts_with("PK")) workbooks.push_back(fixture.bytes);
  }
  std::vector<std::vector<std::string>> rows = {{"Дата", "Сумма", "Назначение"}};
  for (int i = 0; i < 1000; ++i) {
    rows.push_back({std::to_string(45658 + i % 365) + ".5", std::to_string(i * 7 - 9000) + ".25",
                    "Оплата <товара> & \"услуг\" № " + std::to_string(i) + (i % 3 ? "\r\n" : " ") + "'ТОО'"});
  }
  workbooks.push_back(testing::make_xlsx({{"Выписка", rows}}, CellStrings::shared));
  workbooks.push_back(testing::make_xlsx({{"Выписка", rows}}, CellStrings::inline_strings));
  std::size_t parts = 0;
  for (const auto& workbook : workbooks) {
    const ZipDirectory directory = read_zip_directory(workbook);
    for (const auto& [name, entry] : directory.entries) {
      if (!name.ends_with(".xml") && !name.ends_with(".rels")) continue;
      const std::string part(read_zip_entry(directory, name).view());
      const auto names = attribute_names_in(part);
      const auto nodes = testing::reader_nodes<XmlReader>(part, names);
      EXPECT_EQ(nodes.back(), "end") << name;
      EXPECT_EQ(nodes, testing::reader_nodes<testing::QtXmlReference>(part, names)) << name;
      ++parts;
    }
  }
  EXPECT_GT(parts, workbooks.size() * 3);
}

}  // namespace
}  // namespace soleprop
