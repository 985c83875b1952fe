#include "import/statement_reader.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include "application_fixture.h"
#include "core/application.h"
#include "core/utf_conversion.h"
#include "hostile_texts.h"
#include "import/statement_table.h"
#include "statement_fixtures.h"
#include "storage/row_keys.h"
#include "test_support.h"
#include "xlsx_builder.h"

namespace soleprop {
namespace {

std::string read_error(std::string_view bytes, std::string_view kind = "bank", const json& settings = nullptr) {
  return testing::thrown_text<std::runtime_error>([&] { read_statement(bytes, "f.csv", kind, settings); });
}

const std::string csv = "Дата;Сумма;Описание\n15.01.2025;-100;Аренда\n";
const std::string no_table =
    "Таблица операций не найдена. Для выписки нужны дата и колонки «Дебет / Кредит» либо сумма со знаком. Для POS "
    "нужны дата и сумма продажи. Проверьте тип файла и заголовки.";

// CP1251 and CP866 bytes of a Cyrillic text (А-я only, plus ASCII).
std::string single_byte(std::u16string_view text, bool cp866) {
  std::string bytes;
  for (const char16_t c : text) {
    if (c < 0x80) {
      bytes.push_back(static_cast<char>(c));
    } else if (!cp866) {
      bytes.push_back(static_cast<char>(c - 0x0410 + 0xC0));
    } else {
      bytes.push_back(static_cast<char>(c < 0x0440 ? c - 0x0410 + 0x80 : c - 0x0440 + 0xE0));
    }
  }
  return bytes;
}

TEST(StatementReader, EveryFormatOfTheFixturesReads) {
  for (const auto& fixture : testing::statement_fixtures()) {
    const json statement = read_statement(fixture.bytes, fixture.name, fixture.kind, nullptr);
    EXPECT_EQ(statement["rows"].size(), fixture.rows) << fixture.name;
    if (fixture.name.starts_with("bank")) {  // the same statement in every format
      EXPECT_EQ(statement["opening_balance"], 100000) << fixture.name;
      EXPECT_EQ(statement["closing_balance"], 149850) << fixture.name;
      EXPECT_EQ(statement["rows"][0]["settlement_date"], "2025-01-01") << fixture.name;
      EXPECT_EQ(statement["rows"][0]["account"], "KZ12722C000012345678") << fixture.name;
    }
  }
}

// A workbook of the 1904 date system saved as Excel 2013 and later save it
// (an extension list with an x15:workbookPr of its own at the end of the
// workbook part) reads its dates as Excel shows them, not four years early.
TEST(StatementReader, DatesOfA1904WorkbookAsExcelSavesIt) {
  const std::vector<std::vector<std::string>> rows = {{"Дата", "Сумма", "Описание"}, {"44210", "-100", "Аренда"}};
  for (const bool date1904 : {true, false}) {
    const json statement =
        read_statement(testing::make_xlsx({{"Выписка", rows}}, testing::CellStrings::shared, date1904, true, true),
                       "s.xlsx", "bank", nullptr);
    ASSERT_EQ(statement["rows"].size(), 1u);
    EXPECT_EQ(statement["rows"][0]["date"], date1904 ? "2025-01-15" : "2021-01-14");
  }
}

TEST(StatementReader, RefusalsBeforeReading) {
  EXPECT_EQ(read_error(csv, "Bank"), "Укажите вид файла: выписка по счёту или отчёт продаж POS.");
  EXPECT_EQ(read_error(""), "Файл пуст.");
  std::string largest(0x3000000, ' ');
  largest.replace(0, 4, "%PDF");
  const std::string pdf =
      "Это PDF. В Kaspi выберите Excel XLSX, а для выписки по счёту также можно выбрать формат 1С.";
  EXPECT_EQ(read_error(largest), pdf);
  largest.push_back(' ');
  EXPECT_EQ(read_error(largest), "В файле больше 48 МБ. Выгрузите более короткий период.");
  EXPECT_EQ(read_error("\r\n \t%PDF-1.7"), pdf);
  EXPECT_EQ(read_error("\xEF\xBB\xBF%PDF-1.7"), no_table);
  EXPECT_EQ(read_error(std::string("\xD0\xCF\x11\xE0", 4) + "rest"),
            "Это книга Excel старого формата XLS. Сохраните её как XLSX и загрузите вновь.");
  EXPECT_EQ(read_error(" \xD0\xCF\x11\xE0"), no_table);
}

TEST(StatementReader, ColumnSettingsAreChecked) {
  const std::string wide = "Сумма;x;y;Дата операции;Описание\n-100;;;15.01.2025;Аренда\n";
  for (const json& good : {json(nullptr), json::object(), json{{"date", 3}}, json{{"date", "Дата операции"}},
                           json{{"description", 255u}, {"amount", "сумма"}}}) {
    EXPECT_EQ(read_error(wide, "bank", good), "<no exception>") << good.dump();
  }
  for (const json& bad : {json{{"date", 256}}, json{{"date", -1}}, json{{"date", 2.0}}, json{{"date", true}},
                          json{{"date", nullptr}}, json{{"date", json::array()}}, json{{"amount", 1}, {"date", 1.5}}}) {
    EXPECT_EQ(read_error(csv, "bank", bad), "Некорректное сопоставление столбца «date».") << bad.dump();
  }
  EXPECT_EQ(read_error(csv, "bank", json{{"дата", 1}}), "Некорректное сопоставление столбца «дата».");
  for (const json& bad : {json::array(), json("date"), json(3)}) {
    EXPECT_EQ(read_error(csv, "bank", bad), "Некорректные настройки колонок.");
  }
}

TEST(StatementReader, OneCFilesAreBankStatements) {
  const std::string file = "\r\n\r\n  1cCLIENTbankEXCHANGE\r\nСекцияДокумент=П\r\nСуммаРасход=10\r\nДата=15.01.2025\r\n"
                           "КонецДокумента\r\n";
  const json statement = read_statement(file, "kl.txt", "bank", nullptr);
  ASSERT_EQ(statement["rows"].size(), 1u);
  EXPECT_EQ(statement["rows"][0]["line"], 4);
  EXPECT_EQ(statement["name"], "kl.txt");
  EXPECT_EQ(read_error(file, "pos"), "Файл 1С является выпиской банка. Выберите «Выписка расчётного счёта».");
  EXPECT_EQ(read_error("1СClientBankExchange\nСекцияДокумент=П\n", "pos"),
            "Файл 1С является выпиской банка. Выберите «Выписка расчётного счёта».");
}

TEST(StatementReader, HtmlTables) {
  const std::string page =
      "<!DOCTYPE html><HTML><body><TABLE><tr><td>Отчёт; за январь</td></tr></TABLE>"
      "<table><tr><th>Дата</th><th>Сумма</th></tr><tr><td>15.01.2025</td><td>-1&nbsp;000,00</td></tr></table>";
  const json statement = read_statement(page, "r.html", "bank", nullptr);
  ASSERT_EQ(statement["rows"].size(), 1u);
  EXPECT_EQ(statement["rows"][0]["amount"], -100000);
  EXPECT_EQ(statement["rows"][0]["location"], "html:Таблица 2:2");
  EXPECT_EQ(read_error(page + page), "Найдено несколько листов с операциями. Сохраните нужный лист в отдельный файл.");
}

TEST(StatementReader, WorkbookSheets) {
  using testing::XlsxSheet;
  const XlsxSheet notes{"Инструкция", {{"Выгрузка из Kaspi"}, {"Дата"}}};
  const XlsxSheet sheet{"Выписка", {{"Дата", "Сумма", "Описание"}, {"45658.5", "-1500.5", "Аренда"}}};
  for (const auto strings : {testing::CellStrings::shared, testing::CellStrings::inline_strings}) {
    const json statement = read_statement(testing::make_xlsx({notes, sheet}, strings), "v.xlsx", "bank", nullptr);
    ASSERT_EQ(statement["rows"].size(), 1u);
    EXPECT_EQ(statement["rows"][0]["amount"], -150050);
    EXPECT_EQ(statement["rows"][0]["timestamp"], "2025-01-01T12:00:00");
    EXPECT_EQ(statement["rows"][0]["line"], 2);
  }
  EXPECT_EQ(read_statement(testing::make_xlsx({sheet}, testing::CellStrings::shared, true), "v.xlsx", "bank",
                           nullptr)["rows"][0]["date"],
            "2029-01-02");
  EXPECT_EQ(read_error(testing::make_xlsx({sheet, XlsxSheet{"Копия", sheet.rows}})),
            "Найдено несколько листов с операциями. Сохраните нужный лист в отдельный файл.");
  // A worksheet that several sheet entries name counts as that many sheets.
  const auto named_again = [&](const XlsxSheet& repeated, std::size_t entries) {
    std::vector<std::string> names(entries, repeated.name);
    names.push_back(sheet.name);
    std::vector<std::pair<std::string, std::string>> relationships;
    for (std::size_t i = 1; i <= names.size(); ++i) {
      relationships.emplace_back("rId" + std::to_string(i), i <= entries ? "worksheets/sheet1.xml" : "worksheets/sheet2.xml");
    }
    testing::SharedStrings unused;
    const auto part = [&](const XlsxSheet& of) {
      return testing::worksheet_xml(testing::sheet_rows_xml(of.rows, testing::CellStrings::inline_strings, unused));
    };
    return testing::make_zip({{"xl/workbook.xml", testing::workbook_xml(names)},
                              {"xl/_rels/workbook.xml.rels", testing::relationships_xml(relationships)},
                              {"xl/worksheets/sheet1.xml", part(repeated)},
                              {"xl/worksheets/sheet2.xml", part(sheet)}});
  };
  EXPECT_EQ(read_error(named_again(sheet, 2)),
            "Найдено несколько листов с операциями. Сохраните нужный лист в отдельный файл.");
  EXPECT_EQ(read_statement(named_again(notes, 3), "v.xlsx", "bank", nullptr)["rows"][0]["amount"], -150050);
  EXPECT_EQ(read_error(testing::make_xlsx({XlsxSheet{"Январь", {{"Дата", "Сумма"}, {"45658", "USD 5"}}}})),
            "Лист «Январь», строка 2: Некорректная сумма «USD 5».");
  // Nothing else is tried for a file that begins with "PK".
  EXPECT_EQ(read_error("PK;Дата;Сумма\n15.01.2025;-1\n"), "Оглавление книги Excel не найдено.");
}

// The refusal of reading `bytes` and how far the reading raised the peak of
// memory, in KiB, read in a child process: a fresh peak of its own from the
// fork on, which earlier tests cannot hide.
std::pair<std::string, long> refusal_and_peak_growth(const std::string& bytes) {
  const std::string output = testing::in_child_process([&] {
    rusage before{};
    getrusage(RUSAGE_SELF, &before);
    std::string message = read_error(bytes);
    rusage after{};
    getrusage(RUSAGE_SELF, &after);
    return message + "\n" + std::to_string(after.ru_maxrss - before.ru_maxrss);
  });
  const std::size_t line = output.rfind('\n');
  if (line == std::string::npos) return {output, 0};
  return {output.substr(0, line), std::stol(output.substr(line + 1))};
}

// A few kilobytes that name one shared string again and again are refused
// without a copy of the string for each cell (once that took gigabytes): a
// string of 4 MiB, longer than Excel keeps in a cell, at the first cell, and
// one as long as Excel keeps once the cells pass the ceiling of what they may
// take from the shared strings.
TEST(StatementReader, AWorkbookNamingAHugeSharedStringIsRefused) {
  const std::string too_long = "Ячейка книги Excel длиннее 32 767 знаков, чего в Excel не бывает. Выгрузите выписку заново.";
  const std::string too_large = "Книга Excel слишком велика. Выгрузите более короткий период.";
  const std::tuple<std::size_t, std::size_t, std::string> cases[] = {
      {4 << 20, 100, too_long}, {4 << 20, 1000, too_long}, {32767, 4000, too_large}};
  for (const auto& [length, references, expected] : cases) {
    const std::string bytes = testing::long_shared_string_workbook(length, references);
    EXPECT_LT(bytes.size(), 6000u) << references;
    const auto [message, growth] = refusal_and_peak_growth(bytes);
    EXPECT_EQ(message, expected) << references;
    EXPECT_LT(growth, 100 * 1024) << references << " references, KiB";
  }
}

// Small workbooks whose parts unpack to a megabyte and name them again and
// again are read or refused in memory in proportion to it (a sheet named by 150
// sheet entries once took 150 times its table, and rows of one cell at the last
// column 2 KiB a row).
TEST(StatementReader, WorkbooksThatNameTheirPartsAgainTakeNoMoreMemory) {
  const std::string several = "Найдено несколько листов с операциями. Сохраните нужный лист в отдельный файл.";
  const std::pair<testing::Hostile, std::string> cases[] = {
      {testing::Hostile::sheet_named_again, several},
      {testing::Hostile::sheet_by_many_paths, several},
      {testing::Hostile::empty_far_cells, no_table},
      {testing::Hostile::far_cells, "<no exception>"},
  };
  for (const auto& [kind, expected] : cases) {
    const std::string bytes = testing::hostile_workbook(kind, 1 << 20);
    const auto [message, growth] = refusal_and_peak_growth(bytes);
    EXPECT_EQ(message, expected) << testing::hostile_name(kind);
    EXPECT_LT(growth, 40 * 1024) << testing::hostile_name(kind) << ", KiB";
  }
}

// A workbook part that lists sheets by the hundred thousand, each with a
// relationship of its own to a part the package does not hold, is refused
// with the first of them, in memory in proportion to its parts unpacked: 8 MiB
// of them (some 100,000 sheets) once took 72 MiB, each relationship a block of
// the tree it was kept in and both parts unpacked whole.
TEST(StatementReader, AWorkbookOfSheetsWithoutTheirPartsIsRefused) {
  const std::string bytes = testing::hostile_workbook(testing::Hostile::missing_sheets, 8 << 20);
  const auto [message, growth] = refusal_and_peak_growth(bytes);
  EXPECT_EQ(message, "В книге Excel не хватает файла «xl/b0».");
  EXPECT_LT(growth, 48 << 10) << "KiB";
}

// Cells that name one shared string take no copy of it: eight megabytes of
// such cells once took more than 30 MiB for the copies alone.
TEST(StatementReader, CellsOfOneSharedStringTakeNoCopies) {
  for (const auto kind : {testing::Hostile::shared_string_copies, testing::Hostile::shared_strings_beside_inline}) {
    const auto [message, growth] = refusal_and_peak_growth(testing::hostile_workbook(kind, 8 << 20));
    EXPECT_EQ(message, no_table) << testing::hostile_name(kind);
    EXPECT_LT(growth, 40 * 1024) << testing::hostile_name(kind) << ", KiB";
  }
}

// Small workbooks of the other hostile kinds read as statements do: parts in
// other encodings, long attributes, namespaces and prefixes on every row, a
// plain statement of many rows, one of numbers as Excel saves them, and rows
// whose description is one long shared string.
TEST(StatementReader, SmallHostileWorkbooksReadAsStatements) {
  using testing::Hostile;
  const std::pair<Hostile, std::string> cases[] = {
      {Hostile::windows_1251_part, "<no exception>"}, {Hostile::latin1_part, no_table},
      {Hostile::utf16_part, "<no exception>"},        {Hostile::long_attributes, "<no exception>"},
      {Hostile::workbook_long_attributes, "<no exception>"}, {Hostile::row_namespaces, "<no exception>"},
      {Hostile::row_prefixed_attributes, "<no exception>"},
  };
  for (const auto& [kind, expected] : cases) {
    EXPECT_EQ(read_error(testing::hostile_workbook(kind, 256 << 10)), expected) << testing::hostile_name(kind);
  }
  const json plain = read_statement(testing::hostile_workbook(Hostile::date_amount_rows, 256 << 10), "p.xlsx", "bank",
                                    nullptr);
  ASSERT_GT(plain["rows"].size(), 5000u);
  EXPECT_EQ(plain["rows"][0]["date"], "2025-01-01");
  EXPECT_EQ(plain["rows"][0]["amount"], -10000);
  // Rows of number cells each in 17 digits, as Excel saves them, read as Excel shows them.
  const json numbers = read_statement(testing::hostile_workbook(Hostile::long_numbers, 256 << 10), "n.xlsx", "bank",
                                      nullptr);
  ASSERT_GT(numbers["rows"].size(), 30u);
  EXPECT_EQ(numbers["rows"][0]["date"], "2025-01-01");
  EXPECT_EQ(numbers["rows"][0]["amount"], -461856);
  const json described = read_statement(testing::hostile_workbook(Hostile::shared_descriptions, 4 << 20), "d.xlsx",
                                        "bank", nullptr);
  ASSERT_EQ(described["rows"].size(), 130u);
  std::string text;
  for (int i = 0; i < 32767; ++i) text += "ж";
  EXPECT_EQ(described["rows"][129]["description"], text);
  const json escaped = read_statement(testing::hostile_workbook(Hostile::escaped_descriptions, 256 << 10), "e.xlsx",
                                      "bank", nullptr);
  ASSERT_GT(escaped["rows"].size(), 1000u);
  EXPECT_EQ(escaped["rows"][0]["description"], "Оплата по счёту 1\r\nот 15.01.2025");
  ASSERT_TRUE(escaped["rows"][0].contains("as_written"));
  EXPECT_EQ(escaped["rows"][0]["as_written"].value("description", ""), "Оплата по счёту 1_x000D_\nот 15.01.2025");
  EXPECT_EQ(read_error(testing::hostile_workbook(Hostile::escaped_shared_strings, 256 << 10)), "<no exception>");
}

// Hostile text files cost memory in proportion to what they hold, not to their
// rows, lines, sections or tables of nothing (a megabyte of tables of one empty
// row once took 466 MiB; four megabytes of empty lines over 100 MiB, of bare
// 1C sections some 60).
TEST(StatementReader, HostileTextsTakeMemoryForWhatTheyHold) {
  using testing::HostileText;
  const std::string several = "Найдено несколько листов с операциями. Сохраните нужный лист в отдельный файл.";
  const struct {
    HostileText kind;
    std::size_t size;
    std::string expected;
    long most_kib;
  } cases[] = {
      {HostileText::empty_lines, 4 << 20, "<no exception>", 24 << 10},
      {HostileText::empty_cells, 4 << 20, "<no exception>", 24 << 10},
      {HostileText::bare_sections, 4 << 20, "<no exception>", 40 << 10},
      {HostileText::bare_account_sections, 4 << 20, "<no exception>", 40 << 10},
      {HostileText::many_row_tables, 1 << 20, no_table, 40 << 10},
      {HostileText::many_tables, 1 << 20, no_table, 40 << 10},
      {HostileText::many_heading_tables, 1 << 20, several, 40 << 10},
  };
  for (const auto& c : cases) {
    const auto [message, growth] = refusal_and_peak_growth(testing::hostile_text(c.kind, c.size));
    EXPECT_EQ(message, c.expected) << testing::hostile_text_name(c.kind);
    EXPECT_LT(growth, c.most_kib) << testing::hostile_text_name(c.kind) << ", KiB";
  }
}

// Small hostile texts of the other kinds read as statements do, every row of
// them, or are refused: a quote never closed, tables without a heading row,
// rows never closed, a tag of the whole file.
TEST(StatementReader, SmallHostileTextsReadAsStatements) {
  using testing::HostileText;
  const std::pair<HostileText, std::size_t> cases[] = {
      {HostileText::tiny_rows_utf8, 18'722},     {HostileText::tiny_rows_utf16, 9'360},
      {HostileText::tiny_rows_cp1251, 18'723},   {HostileText::tiny_rows_cp866, 18'723},
      {HostileText::thousands_of_columns, 25},   {HostileText::far_cells, 978},
      {HostileText::huge_cell, 1},               {HostileText::huge_html_cell, 1},
      {HostileText::html_tiny_rows, 6'550},      {HostileText::tiny_documents, 4'441},
      {HostileText::huge_purpose, 1},            {HostileText::key_lines, 0},
  };
  for (const auto& [kind, rows] : cases) {
    const json statement = read_statement(testing::hostile_text(kind, 256 << 10), "h.txt", "bank", nullptr);
    EXPECT_EQ(statement["rows"].size(), rows) << testing::hostile_text_name(kind);
    if (rows != 0) {
      EXPECT_EQ(statement["rows"][0]["amount"], -100) << testing::hostile_text_name(kind);
    }
  }
  for (const auto kind :
       {HostileText::endless_quote, HostileText::wide_tables, HostileText::unclosed_tags, HostileText::huge_tag}) {
    EXPECT_EQ(read_error(testing::hostile_text(kind, 256 << 10)), no_table) << testing::hostile_text_name(kind);
  }
}

// A delimited statement of more rows than a sheet of Excel holds is refused
// before its rows become records (which would take a gigabyte).
TEST(StatementReader, DelimitedTextOfMoreRowsThanExcelHoldsIsRefused) {
  std::string text = "Дата;Дебет;Кредит\n";
  text.reserve(text.size() + 14 * text_row_limit);
  for (std::size_t i = 0; i < text_row_limit; ++i) text += "01.01.2025;1;\n";
  const auto [message, growth] = refusal_and_peak_growth(text);
  EXPECT_EQ(message, "В файле больше 1 048 576 строк. Выгрузите более короткий период.");
  EXPECT_LT(growth, 200 << 10) << "KiB";
}

TEST(StatementReader, DelimiterWithTheWidestHeadingWins) {
  // Semicolons give the headings three cells, commas four.
  const json commas =
      read_statement("Дата,Сумма,Точка,Номер;Дата;Сумма\n15.01.2025,-100,Склад,7;x;y\n", "f.csv", "bank", nullptr);
  ASSERT_EQ(commas["rows"].size(), 1u);
  EXPECT_EQ(commas["rows"][0]["point"], "Склад");
  // Equal widths: the semicolon, tried first, wins.
  const json tie =
      read_statement("Дата;Сумма;x,Дата,Сумма\n15.01.2025;-1,5;z,01.01.2000,-7\n", "f.csv", "bank", nullptr);
  EXPECT_EQ(tie["rows"][0]["amount"], -150);
  EXPECT_EQ(tie["rows"][0]["date"], "2025-01-15");
  // A delimiter whose parse fails is passed over.
  const json tabs =
      read_statement("Дата\tСумма\tОписание\n\"15.01.2025\"\t-100\tа;б\n", "f.csv", "bank", nullptr);
  ASSERT_EQ(tabs["rows"].size(), 1u);
  EXPECT_EQ(tabs["rows"][0]["description"], "а;б");
  // Also when it fails far below the rows the headings are looked for in.
  std::string late = "Дата,Сумма,Точка,Номер;Дата;Сумма\n";
  for (int i = 0; i < 200; ++i) late += "15.01.2025,-100,Склад,7;01.02.2025;-5\n";
  const json semicolons = read_statement(late + "\"a\";\n", "f.csv", "bank", nullptr);
  ASSERT_EQ(semicolons["rows"].size(), 200u);
  EXPECT_EQ(semicolons["rows"][0]["amount"], -500);
  EXPECT_EQ(read_statement(late, "f.csv", "bank", nullptr)["rows"][0]["amount"], -10000);
  EXPECT_EQ(read_error("просто текст без таблицы"), no_table);
}

TEST(StatementReader, TextEncodings) {
  const std::u16string text = u"Дата;Сумма;Описание\n15.01.2025;-100;Оплата\n";
  for (const std::string& bytes :
       {"\xEF\xBB\xBF" + wide_to_utf8(text), "\xFF\xFE" + testing::utf16_bytes(text, true), "\xFE\xFF" + testing::utf16_bytes(text, false),
        testing::utf16_bytes(text, true), testing::utf16_bytes(text, false), single_byte(text, false), single_byte(text, true)}) {
    const json statement = read_statement(bytes, "f.csv", "bank", nullptr);
    ASSERT_EQ(statement["rows"].size(), 1u);
    EXPECT_EQ(statement["rows"][0]["description"], "Оплата");
  }
  EXPECT_EQ(read_error(testing::utf16_bytes(text, true) + "x"), "Файл UTF-16 обрезан.");
  EXPECT_EQ(read_error("\xFF\xFE" + testing::utf16_bytes(text, true).substr(1)), "Файл UTF-16 обрезан.");
  // A lone surrogate in a row: the row's place and the message, one full stop.
  std::u16string lone = u"Дата;Сумма;Описание\n15.01.2025;-100;Оплата\n16.01.2025;-5;x";
  lone += char16_t{0xD800};
  lone += u"\n";
  EXPECT_EQ(read_error("\xFF\xFE" + testing::utf16_bytes(lone, true)),
            "Лист «Текстовый файл», строка 3: Файл содержит некорректные символы.");
  std::u16string exchange =
      u"1CClientBankExchange\nСекцияДокумент=Платежное поручение\nДата=02.01.2025\nСумма=700.00\n"
      u"ДатаПоступило=02.01.2025\nНазначениеПлатежа=";
  exchange += char16_t{0xDC00};
  exchange += u"\nКонецДокумента\nКонецФайла\n";
  EXPECT_EQ(read_error("\xFF\xFE" + testing::utf16_bytes(exchange, true)), "Файл 1С, строка 2: Файл содержит некорректные символы.");
}

TEST(StatementReader, DecodeText) {
  // A little-endian file whose first letter is Cyrillic still reads as little-endian.
  const std::u16string text = u"Д 1;2;3;4;5;6;7;8;9;10;11;12;13;14";
  EXPECT_EQ(decode_text(testing::utf16_bytes(text, true)), text);
  EXPECT_EQ(decode_text(testing::utf16_bytes(text, false)), text);
  EXPECT_EQ(decode_text("\xEF\xBB\xBF"), u"");
  EXPECT_EQ(decode_text("A"), u"A");
  EXPECT_EQ(decode_text("\xC4"), u"Д");
  // Invalid UTF-8 with equal scores under both code pages reads as CP1251.
  EXPECT_EQ(decode_text("\xE0\xE1"), u"аб");
  EXPECT_EQ(decode_text(single_byte(u"Сумма", true)), u"Сумма");
  EXPECT_EQ(heading_word_score(u"ДАТА операции, СУММА, Сумма операций, назначение, отчёт, секциясекция"), 9u);
  // Occurrences do not overlap, and a word across the boundary of a block of the
  // scan counts once.
  EXPECT_EQ(heading_word_score(u"назначеназначен"), 1u);
  for (const std::size_t at : {65530u, 65536u, 131070u}) {
    std::u16string long_text(140000, u'x');
    long_text.replace(at, 4, u"ДАТА");
    long_text.replace(at + 4, 8, u"назначен");
    EXPECT_EQ(heading_word_score(long_text), 2u) << at;
  }
  // The code page is chosen from the whole text, even when its words come late.
  std::string late(100000, ' ');
  late += single_byte(u"Дата;Сумма;Назначение", true);
  EXPECT_EQ(decode_text(late).substr(100000), u"Дата;Сумма;Назначение");
}

// A statement opened in Excel and saved again: every number cell holds the
// double of its amount, written in 17 digits. It reads as it did before, its
// rows keep the keys that an earlier version stored them with, and the book
// that holds them knows every row of the saved file.
TEST(StatementReader, AStatementSavedAgainByExcelReadsAsBefore) {
  const std::string before = testing::number_cells_statement(false);
  const std::string saved = testing::number_cells_statement(true);
  const json statement = read_statement(saved, "statement.xlsx", "bank", nullptr);
  EXPECT_EQ(statement["opening_balance"], 1461856);
  EXPECT_EQ(statement["closing_balance"], 3740771);
  ASSERT_EQ(statement["rows"].size(), 4u);
  const json& rows = statement["rows"];
  const std::int64_t amounts[] = {461856, -123457, 1940551, -35};
  const std::int64_t balances[] = {1923712, 1800255, 3740806, 3740771};
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(rows[i]["amount"], amounts[i]) << i;
    EXPECT_EQ(rows[i]["balance"], balances[i]) << i;
  }
  // A document number of 17 digits stays as it stands, a date its day and time.
  EXPECT_EQ(rows[0]["external_id"], "12345678901234567");
  EXPECT_EQ(rows[0]["timestamp"], "2025-01-15T14:42:00");
  EXPECT_EQ(rows[2]["timestamp"], "2025-01-17T16:48:00");
  EXPECT_EQ(rows, read_statement(before, "statement.xlsx", "bank", nullptr)["rows"]);
  // The signatures and bank keys of these rows as an earlier version stored them.
  const std::pair<std::string, std::string> stored[] = {
      {"c798671459423eacc368d2d4b745038b0adb710240b06ddaac5a1391ed81062f",
       "d4731bbb82fb0d10c5f08d53c558590bc7bc5b9cc0327c7b716aa6dd9db2537e"},
      {"d35ae1d35c9780010ec54cb3aedb24a5812645a4d83da44abde398d642c95f86",
       "08017e2a64110e815dad16a05a798d753beb68e1688a6e646df053a5bf703abc"},
      {"8ea23c1ba5a572e4b6de56f4d382d1938aa3232a61b3209b354a7b1df5987640",
       "791621435c323a1a5037513692b2429dfdbfb78bed56bd0666a94f0ce3b84971"},
      {"7cdf9f2927f5ae7405b1081458390a8aab1209a3cfc2e06cc9dbcde17f9d2d5d",
       "5a8257081e965a3b12c44813e251c9a20af1d08b9ace72f479fb5a09880eb27f"},
  };
  for (const std::string* file : {&before, &saved}) {
    const auto keys = row_keys(read_statement(*file, "statement.xlsx", "bank", nullptr), "bank");
    ASSERT_EQ(keys.size(), std::size(stored));
    for (std::size_t i = 0; i < keys.size(); ++i) {
      EXPECT_EQ(keys[i].signature, stored[i].first) << i;
      EXPECT_EQ(keys[i].bank_key, stored[i].second) << i;
    }
  }
  testing::BookFolder folder;
  Application app(folder.path());
  const json preview = app.preview_import(before, "statement.xlsx", "bank", nullptr);
  json chosen = json::array();
  for (std::size_t i = 0; i < preview.at("rows").size(); ++i) chosen.push_back(json::object());
  app.write("commit", {{"key", preview.at("key")}, {"rows", chosen}});
  const json again = app.preview_import(saved, "statement saved by Excel.xlsx", "bank", nullptr);
  ASSERT_EQ(again.at("rows").size(), 4u);
  for (const json& row : again.at("rows")) EXPECT_EQ(row.at("duplicate"), true) << row.dump();
}

// A workbook of the headings Дата, Сумма, Описание, Номер and two rows: the
// first with `amount` for its amount cell, the second with a formula whose
// value Excel wrote as 0.07's double; between balances `opening` and `closing`.
std::string number_cells_workbook(const std::string& amount, const std::string& opening = "",
                                  const std::string& closing = "") {
  const auto text = [](const char* reference, const char* value) {
    return std::string("<c r=\"") + reference + "\" t=\"inlineStr\"><is><t>" + value + "</t></is></c>";
  };
  std::string rows;
  if (!opening.empty()) rows += "<row r=\"1\">" + text("A1", "Входящий остаток") + opening + "</row>";
  rows += "<row r=\"2\">" + text("A2", "Дата") + text("B2", "Сумма") + text("C2", "Описание") + text("D2", "Номер") +
          "</row>";
  rows += "<row r=\"3\"><c r=\"A3\"><v>45672.612500000003</v></c>" + amount + text("C3", "Аренда") +
          "<c r=\"D3\"><v>12345678901234567</v></c></row>";
  rows += "<row r=\"4\"><c r=\"A4\"><v>45673</v></c>"
          "<c r=\"B4\" s=\"3\"><f>B3/66000</f><v>-7.0000000000000007E-2</v></c>" +
          text("C4", "Комиссия") + "<c r=\"D4\" t=\"n\"><v>1002</v></c></row>";
  if (!closing.empty()) rows += "<row r=\"5\">" + text("A5", "Исходящий остаток") + closing + "</row>";
  return testing::make_zip(testing::one_sheet_parts(testing::worksheet_xml(rows)));
}

// Only a workbook's number cells, with no type or "n", read as Excel shows
// them, and only where an amount is read: a true third decimal, a text cell, a
// formula's text and the same number in a text file are refused as before.
TEST(StatementReader, NumberCellsOfAWorkbookReadAsExcelShowsThem) {
  const std::string plain = "<c r=\"B3\"><v>-4618.5600000000004</v></c>";
  for (const std::string& amount : {plain, std::string("<c r=\"B3\" t=\"n\"><v>-4618.5600000000004</v></c>")}) {
    const json statement = read_statement(number_cells_workbook(amount), "v.xlsx", "bank", nullptr);
    ASSERT_EQ(statement["rows"].size(), 2u);
    EXPECT_EQ(statement["rows"][0]["amount"], -461856);
    EXPECT_EQ(statement["rows"][0]["timestamp"], "2025-01-15T14:42:00");
    EXPECT_EQ(statement["rows"][0]["external_id"], "12345678901234567");
    EXPECT_EQ(statement["rows"][1]["amount"], -7);
    EXPECT_EQ(statement["rows"][1]["external_id"], "1002");
  }
  // The balances of the rows above and below the headings, found in their text.
  const json balanced = read_statement(
      number_cells_workbook(plain, "<c r=\"B1\"><v>7.0000000000000007E-2</v></c>",
                            "<c r=\"B5\"><v>-4618.5600000000004</v></c>"
                            "<c r=\"C5\" t=\"inlineStr\"><is><t>KZT</t></is></c>"),
      "v.xlsx", "bank", nullptr);
  EXPECT_EQ(balanced["opening_balance"], 7);
  EXPECT_EQ(balanced["closing_balance"], -461856);
  const std::string third = "В сумме больше двух десятичных знаков «-4618.5649999999996»";
  const std::string kept = "В сумме больше двух десятичных знаков «-4618.5600000000004»";
  const std::pair<std::string, std::string> refused[] = {
      {number_cells_workbook("<c r=\"B3\"><v>-4618.5649999999996</v></c>"), "Лист «Лист1», строка 3: " + third + "."},
      {number_cells_workbook("<c r=\"B3\"><v>-4618.5600000000001</v></c>"),
       "Лист «Лист1», строка 3: В сумме больше двух десятичных знаков «-4618.5600000000001»."},
      {number_cells_workbook("<c r=\"B3\" t=\"inlineStr\"><is><t>-4618.5600000000004</t></is></c>"),
       "Лист «Лист1», строка 3: " + kept + "."},
      {number_cells_workbook("<c r=\"B3\" t=\"str\"><f>B1</f><v>-4618.5600000000004</v></c>"),
       "Лист «Лист1», строка 3: " + kept + "."},
      {number_cells_workbook(plain, "<c r=\"B1\" t=\"inlineStr\"><is><t>14618.559999999999</t></is></c>"),
       "В сумме больше двух десятичных знаков «14618.559999999999»"},
      // A balance with an exponent is read, and refused, as its whole cell.
      {number_cells_workbook(plain, "<c r=\"B1\"><v>4.6185649999999996E+3</v></c>"),
       "В сумме больше двух десятичных знаков «4.6185649999999996E+3»"},
      {number_cells_workbook(plain, "<c r=\"B1\"><v>1.2300000000000000E+14</v></c>"), "Сумма вне допустимого диапазона"},
      {"Дата;Сумма;Описание\n15.01.2025;-4618.5600000000004;Аренда\n", "Лист «Текстовый файл», строка 2: " + kept + "."},
      {"<table><tr><td>Дата</td><td>Сумма</td></tr><tr><td>15.01.2025</td><td>-4618.5600000000004</td></tr></table>",
       "Лист «Таблица 1», строка 1: " + kept + "."},
  };
  for (const auto& [bytes, message] : refused) EXPECT_EQ(read_error(bytes), message);
}

// A workbook whose package names its items with "\" and in other letter cases
// than its relationships, as one real export does, reads as any other.
TEST(StatementReader, PartsNamedAnotherWayAreFound) {
  for (const bool only_shared_strings : {false, true}) {
    const json statement = read_statement(testing::statement_with_part_names_written_otherwise(only_shared_strings),
                                          "export.xlsx", "bank", nullptr);
    EXPECT_EQ(statement["rows"].size(), 3u);
    EXPECT_EQ(statement["opening_balance"], 100000);
    EXPECT_EQ(statement["closing_balance"], 149850);
    EXPECT_EQ(statement["rows"][1]["description"], "Аренда помещения");
  }
}

// The names the reader gives the tables of a text or HTML file are its own
// texts, shown in the user's language; a sheet's name is the user's own.
TEST(StatementReader, TablesOfTextFilesAreNamedInTheUsersLanguage) {
  const std::string text = "Дата;Сумма\n1;-100\n";
  const std::string html = "<table><tr><td>Дата</td><td>Сумма</td></tr><tr><td>1</td><td>-100</td></tr></table>";
  const std::string sheet =
      testing::make_xlsx({{"Текстовый файл", {{"Дата", "Сумма"}, {"1", "-100"}}}}, testing::CellStrings::shared);
  const struct {
    int language;
    std::string text, html, sheet;
  } cases[] = {
      {0, "Лист «Текстовый файл», строка 2: Некорректная дата «1».", "Лист «Таблица 1», строка 1: Некорректная дата «1».",
       "Лист «Текстовый файл», строка 2: Некорректная дата «1»."},
      {2, "Sheet “Text file”, row 2: ", "Sheet “Table 1”, row 1: ", "Sheet “Текстовый файл”, row 2: "},
      {1, "«Мәтіндік файл» парағы, 2-жол: ", "«1-кесте» парағы, 1-жол: ", "«Текстовый файл» парағы, 2-жол: "},
      {3, "«Matnli fayl» varagʻi, 2-qator: ", "«1-jadval» varagʻi, 1-qator: ", "«Текстовый файл» varagʻi, 2-qator: "},
  };
  for (const auto& c : cases) {
    const testing::LanguageScope language(c.language);
    EXPECT_TRUE(read_error(text).starts_with(c.text)) << read_error(text);
    EXPECT_TRUE(read_error(html).starts_with(c.html)) << read_error(html);
    EXPECT_TRUE(read_error(sheet).starts_with(c.sheet)) << read_error(sheet);
  }
  // What the book stores of an HTML row's place stays as it was.
  EXPECT_EQ(read_statement("<table><tr><td>Дата</td><td>Сумма</td></tr><tr><td>15.01.2025</td><td>-100</td></tr>"
                           "</table>",
                           "r.html", "bank", nullptr)["rows"][0]["location"],
            "html:Таблица 1:2");
}

}  // namespace
}  // namespace soleprop
