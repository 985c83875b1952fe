/*
 * Builds small bank statements and sales reports in memory and returns them as file bytes. Tables
 * of UTF-8 cells are written once, then turned into delimited text, HTML or a workbook, and the
 * texts may pass on through UTF-16 or a single-byte code page. The Kaspi builders start from a
 * shared heading block, append operation rows in its column order and wrap the result as one
 * sheet. statement_fixtures gathers the fixed files with the row count a reader should find in
 * each, so a change to a table must keep that count true.
 */
#include "statement_fixtures.h"

#include <stdexcept>

#include "core/utf_conversion.h"
#include "import/xlsx_builder.h"
#include "platform/code_pages.h"
#include "test_support.h"

namespace soleprop::testing {
namespace {

// The figures have to agree with each other: 1000.00 + 700.00 - 200.00 - 1.50 = 1498.50, with
// debits of 201.50. The reader test expects both balances and three operations from every fixture
// whose name starts with "bank".
const std::vector<std::vector<std::string>> bank_rows = {
    {"Выписка по счету KZ12722C000012345678"},
    {"Период: 01.01.2025 - 31.01.2025"},
    {"Входящий остаток на 01.01.2025", "1 000,00"},
    {"Дата операции", "Дебет", "Кредит", "Назначение платежа", "Номер документа"},
    {"02.01.2025 10:15:00", "", "700,00", "Выплата Kaspi Pay за 01.01.2025", "11"},
    {"03.01.2025", "200,00", "", "Аренда помещения", "12"},
    {"04.01.2025", "1,50", "", "Комиссия за обслуживание счета", "13"},
    {"Итого обороты", "201,50", "700,00"},
    {"Исходящий остаток на 31.01.2025", "1 498,50"},
};

// Dates are Excel serial numbers, whose fraction is the time of day: 45658.5 is noon on 1 January
// 2025 in the 1900 date system. The fixture list expects two rows of these three operations; the
// last is the one whose status is not «Оплачено».
const std::vector<std::vector<std::string>> pos_rows = {
    {"Отчёт по продажам"},
    {"Дата и время", "Тип операции", "Сумма операции", "Способ оплаты", "Торговая точка", "Статус", "Комиссия"},
    {"45658.5", "Продажа", "1500", "Kaspi QR", "Магазин 1", "Оплачено", "-15"},
    {"45658.75", "Возврат", "-500", "Kaspi Gold", "Магазин 1", "Оплачено", "5"},
    {"45659", "Продажа", "800", "Наличные", "Магазин 2", "Ожидает оплаты", "0"},
};

// Quotes a cell only when it holds the delimiter: "1 000,00" stays bare between semicolons but
// would be quoted between commas. Quotes inside a cell are not doubled, so the tables must hold
// none.
std::string delimited(const std::vector<std::vector<std::string>>& rows, char delimiter) {
  std::string text;
  for (const auto& row : rows) {
    for (std::size_t i = 0; i < row.size(); ++i) {
      if (i != 0) text += delimiter;
      text += row[i].find(delimiter) == std::string::npos ? row[i] : "\"" + row[i] + "\"";
    }
    text += "\r\n";
  }
  return text;
}

// Cells go into the markup unescaped, so their text must be free of "<" and "&".
std::string html(const std::vector<std::vector<std::string>>& rows) {
  std::string page = "<html><head><meta charset=\"utf-8\"></head><body><table border=1>\n";
  for (const auto& row : rows) {
    page += "<tr>";
    for (const auto& cell : row) page += "<td>" + cell + "</td>";
    page += "</tr>\n";
  }
  return page + "</table></body></html>\n";
}

// The same money as in bank_rows, with both charges joined in one document: 1000.00 + 700.00 -
// 201.50 = 1498.50. That makes two operations here, not three. The header declares the Windows
// encoding, so the text has to be encoded as CP1251 before use.
const char* const client_bank_exchange =
    "1CClientBankExchange\r\nВерсияФормата=1.03\r\nКодировка=Windows\r\nСекцияРасчСчет\r\n"
    "РасчСчет=KZ12722C000012345678\r\nНачальныйОстаток=1000.00\r\nКонечныйОстаток=1498.50\r\nКонецРасчСчет\r\n"
    "СекцияДокумент=Платежное поручение\r\nНомер=11\r\nДата=02.01.2025\r\nСумма=700.00\r\n"
    "ДатаПоступило=02.01.2025\r\nПолучательИИК=KZ12722C000012345678\r\n"
    "НазначениеПлатежа=Выплата Kaspi Pay за 01.01.2025\r\nКонецДокумента\r\n"
    "СекцияДокумент=Платежное поручение\r\nНомер=12\r\nДата=03.01.2025\r\nСуммаРасход=201.50\r\n"
    "НазначениеПлатежа=Аренда помещения\r\nКонецДокумента\r\nКонецФайла\r\n";

// The current-account statement's heading rows, down to its row of column numbers.
std::vector<std::vector<std::string>> account_statement_head(const std::string& period, const std::string& opening,
                                                             const std::string& closing) {
  // Labels stand in the first column and values in the third. Rows appended below must follow the
  // nine headings, so a credit leaves its debit cell empty instead of dropping it.
  return {
      {"Выписка по текущему счёту"},
      {"Текущий счет:", "", "KZ59722S000001234567"},
      {"Период:", "", period},
      {"ИИН/БИН:", "", "850101300123"},
      {"Наименование:", "", "ИП Тестова А.Б."},
      {"Входящий остаток:", "", opening, "", "KZT"},
      {"Исходящий остаток:", "", closing, "", "KZT"},
      {},
      {"№\nдокумента", "Дата операции", "Дебет", "Кредит", "Наименование бенефициара / отправителя денег",
       "ИИК бенефициара / отправителя денег", "БИК банка", "КНП", "Назначение платежа"},
      {"1", "2", "3", "4", "5", "6", "7", "8", "9"},
  };
}

// The sales report's heading rows, down to its headings.
std::vector<std::vector<std::string>> sales_report_head(const std::string& period) {
  // The label rows leave the first column empty, but the headings begin in it with "#". Appended
  // rows need all twenty cells, blanks included.
  return {
      {"", "Детальная информация по операциям"},
      {"", "Период:", period},
      {"", "ИИН/БИН:", "850101300123"},
      {"", "Наименование:", "ИП Тестова А.Б."},
      {},
      {},
      {"#", "Адрес точки продаж", "Идентификатор точки", "ID терминала", "Бренд", "№ документа Покупки/Возврата",
       "Номер заказа (ID/RRN)", "Дата операции", "Время", "Дата учета операции", "Тип операции", "Тип оплаты",
       "Тип оплаты 2", "Номер карты", "Сумма операции (т)", "Сумма к зачислению/ списанию (т)",
       "Комиссия за операции (т)", "Комиссия за операции (%)", "Комиссия Kaspi Pay (т)", "Детали покупки"},
  };
}

// In the order of the beneficiary's name, account and bank code columns, so the three can be put
// into a row as they stand.
const std::vector<std::string> kaspi_bank = {"АО «Kaspi Bank»\nИИН/БИН 971240001315", "KZ12722C000000000001",
                                             "CASPKZKA"};

}  // namespace

std::string kaspi_account_statement() {
  // The closing balance follows from the rows below: 150000.5 + 120000 - 9000 - 150.5 = 260850.
  auto rows = account_statement_head("01.09.2026 - 30.09.2026", "150000.5", "260850");
  rows.push_back({"101", "02.09.2026 09:14:27", "", "120000", kaspi_bank[0], kaspi_bank[1], kaspi_bank[2], "190",
                  "Выплата Kaspi Pay за 01.09.2026"});
  rows.push_back({"102", "03.09.2026 11:02:10", "9000", "", "ТОО «Арендодатель»\nИИН/БИН 080340012345",
                  "KZ34601A871000000002", "HSBKKZKX", "853", "Аренда помещения за сентябрь"});
  rows.push_back({"103", "04.09.2026 16:45:00", "150.5", "", kaspi_bank[0], kaspi_bank[1], kaspi_bank[2], "840",
                  "Комиссия за обслуживание счета"});
  rows.push_back({"Итого обороты:", "", "9150.5", "120000"});
  return make_xlsx({{"Выписка", rows}});
}

std::string kaspi_sales_report() {
  auto rows = sales_report_head("01.08.2026 - 31.08.2026");
  // The fee carries the opposite sign of the amount, and the two add up to the sum credited: 5000
  // - 50 = 4950, and for the refund -5000 + 50 = -4950. The refund in row 4 repeats the order
  // number of row 1. Row 2 is sold on 31 August but accounted on 1 September, outside the period.
  rows.insert(rows.end(),
              {
                  {"1", "г. Алматы, ул. Абая 1", "1001", "T-77", "Кофейня", "5001", "823400000001", "31.08.2026",
                   "16:32:54", "31.08.2026", "Покупка", "Kaspi Gold", "", "440043******1234", "5000", "4950", "-50",
                   "1", "", "Кофе и круассан"},
                  {"2", "г. Алматы, ул. Абая 1", "1001", "T-77", "Кофейня", "5002", "823400000002", "31.08.2026",
                   "17:05:10", "01.09.2026", "Покупка", "Kaspi Red", "", "", "12000", "11640", "-360", "3", "", ""},
                  {"3", "г. Алматы, пр. Достык 5", "1002", "T-78", "Кофейня", "5003", "823400000003", "30.08.2026",
                   "10:00:00", "30.08.2026", "Покупка", "Kaspi QR", "", "", "2500", "2475", "-25", "1", "", ""},
                  {"4", "г. Алматы, ул. Абая 1", "1001", "T-77", "Кофейня", "5004", "823400000001", "31.08.2026",
                   "18:10:00", "31.08.2026", "Возврат", "Kaspi Gold", "", "440043******1234", "-5000", "-4950", "50",
                   "1", "", "Кофе и круассан"},
                  {"5", "г. Алматы, пр. Достык 5", "1002", "T-78", "Кофейня", "5005", "823400000005", "29.08.2026",
                   "12:30:00", "29.08.2026", "Покупка", "Kaspi Pay", "", "", "700", "693", "-7", "1", "", ""},
              });
  return make_xlsx({{"Операции", rows}});
}

std::string kaspi_account_statement(const std::vector<KaspiPayout>& payouts, const std::string& period) {
  const std::int64_t opening = 1000;
  std::int64_t credits = 0;
  // Summed before any row is made, because the heading block already shows the closing balance.
  // Payouts of 300 and 700 close at 2000; with none, both balances are 1000.
  for (const KaspiPayout& payout : payouts) credits += payout.amount;
  auto rows = account_statement_head(period, std::to_string(opening), std::to_string(opening + credits));
  int document = 100;
  for (const KaspiPayout& payout : payouts) {
    rows.push_back({std::to_string(++document), payout.date + " 09:00:00", "", std::to_string(payout.amount),
                    kaspi_bank[0], kaspi_bank[1], kaspi_bank[2], "190", "Выплата Kaspi Pay за " + payout.sales_date});
  }
  rows.push_back({"Итого обороты:", "", "0", std::to_string(credits)});
  return make_xlsx({{"Выписка", rows}});
}

std::string kaspi_sales_report(const std::vector<KaspiSale>& sales, const std::string& period) {
  auto rows = sales_report_head(period);
  int number = 0;
  for (const KaspiSale& sale : sales) {
    const bool refund = sale.amount < 0;
    // Advances the number that the row below also uses, so it has to run first. Each refund gets
    // an order number of its own and is not tied to an earlier sale.
    const std::string order = std::to_string(823400000000 + ++number);
    // The caller gives the fee as a positive number for sales and refunds alike, and its sign is
    // set here. The percentage cell stays "1" whatever the fee is.
    rows.push_back({std::to_string(number),
                    sale.address,
                    "1001",
                    "T-77",
                    "Магазин",
                    std::to_string(5000 + number),
                    order,
                    sale.date,
                    "12:00:00",
                    sale.date,
                    refund ? "Возврат" : "Покупка",
                    "Kaspi Gold",
                    "",
                    "440043******1234",
                    std::to_string(sale.amount),
                    std::to_string(refund ? sale.amount + sale.fee : sale.amount - sale.fee),
                    std::to_string(refund ? sale.fee : -sale.fee),
                    "1",
                    "",
                    ""});
  }
  return make_xlsx({{"Операции", rows}});
}

// Gives other test files the heading block, which is otherwise local to the unnamed namespace.
std::vector<std::vector<std::string>> kaspi_account_statement_head(const std::string& period,
                                                                   const std::string& opening,
                                                                   const std::string& closing) {
  return account_statement_head(period, opening, closing);
}

std::vector<std::vector<std::string>> kaspi_sales_report_head(const std::string& period) {
  return sales_report_head(period);
}

std::string number_cells_statement(bool as_excel_saves) {
  // Each number as most programs write it, and as Excel writes its double.
  const auto number = [&](const char* shortest, const char* excel) { return as_excel_saves ? excel : shortest; };
  // Each balance follows from the one before: 14618.56 + 4618.56 = 19237.12, then - 1234.57 =
  // 18002.55. Whole numbers skip the helper, as their text is the same in both forms.
  return make_xlsx({{"Выписка",
                     {{"Выписка по счету KZ12722C000012345678"},
                      {"Входящий остаток", number("14618.56", "14618.559999999999")},
                      {"Дата операции", "Дебет", "Кредит", "Остаток", "Назначение платежа", "Номер документа"},
                      {number("45672.6125", "45672.612500000003"), "", number("4618.56", "4618.5600000000004"),
                       number("19237.12", "19237.119999999999"), "Оплата от покупателя", "12345678901234567"},
                      {"45673", number("1234.57", "1234.5699999999999"), "", number("18002.55", "18002.549999999999"),
                       "Аренда помещения", "1002"},
                      {number("45674.7", "45674.699999999997"), "", number("19405.51", "19405.509999999998"),
                       number("37408.06", "37408.059999999998"), "Выплата Kaspi Pay за 15.01.2025", "1003"},
                      {"45675", number("0.35", "0.34999999999999998"), "", number("37407.71", "37407.709999999999"),
                       "Комиссия за обслуживание счета", "1004"},
                      {"Исходящий остаток", number("37407.71", "37407.709999999999")}}}});
}

std::string statement_with_part_names_written_otherwise(bool only_shared_strings) {
  SharedStrings shared;
  // Has to run before the strings are written out below, since making the rows is what fills the
  // shared table.
  std::string sheet = worksheet_xml(sheet_rows_xml(bank_rows, CellStrings::shared, shared));
  // The item's name as the relationships write it, or as the export does.
  const auto item = [&](const char* as_named, const char* as_exported) {
    return only_shared_strings ? as_named : as_exported;
  };
  // The shared strings item is in lower case in both variants, while the content types name it
  // "/xl/sharedStrings.xml". The relationships passed here list only the worksheet.
  return make_zip({
      {item("[Content_Types].xml", "[content_types].xml"),
       "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
       "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
       "<Override PartName=\"/xl/sharedStrings.xml\" "
       "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml\"/></Types>"},
      {item("xl/workbook.xml", "xl\\workbook.xml"), workbook_xml({"Выписка"})},
      {item("xl/_rels/workbook.xml.rels", "xl\\_rels\\workbook.xml.rels"),
       relationships_xml({{"rId1", "/xl/worksheets/sheet1.xml"}})},
      {item("xl/sharedstrings.xml", "xl\\sharedstrings.xml"), shared_strings_xml(shared.strings())},
      {item("xl/worksheets/sheet1.xml", "xl\\worksheets\\sheet1.xml"), std::move(sheet)},
  });
}

// Inverts the platform's decoder by trying byte values from 0 until one decodes to the wanted
// character, so no encoding table is needed here. For «А» the search ends at 0xC0 in CP1251 and at
// 0x80 in CP866.
std::string single_byte(const std::string& utf8, bool cp866) {
  std::string bytes;
  for (const char16_t c : utf8_to_wide(utf8)) {
    int b = 0;
    const auto decoded = [&](int byte) {
      const std::string one(1, static_cast<char>(byte));
      return (cp866 ? platform::decode_cp866(one) : platform::decode_cp1251(one))[0];
    };
    while (b < 256 && decoded(b) != c) ++b;
    // Reaching 256 means that no byte matched. Throwing keeps a fixture from silently losing a
    // letter.
    if (b == 256) throw std::invalid_argument("a character that the code page lacks");
    bytes.push_back(static_cast<char>(b));
  }
  return bytes;
}

std::vector<StatementFixture> statement_fixtures() {
  // Keep the "bank" prefix for encodings of bank_rows, since the reader test checks their balances
  // by name. bank.xlsx puts a sheet without operations first, so the reader has to find the
  // second, and pos.xlsx combines inline strings with the 1904 date system. The UTF-16 file is
  // little-endian without a byte order mark.
  return {
      {"bank.csv", "bank", delimited(bank_rows, ';'), 3},
      {"bank-utf16.txt", "bank", utf16_bytes(utf8_to_wide(delimited(bank_rows, '\t')), true), 3},
      {"pos-cp1251.csv", "pos", single_byte(delimited(pos_rows, ','), false), 2},
      {"bank.html", "bank", html(bank_rows), 3},
      {"kl_to_1c.txt", "bank", single_byte(client_bank_exchange, false), 2},
      {"bank-cp866.txt", "bank", single_byte(delimited(bank_rows, '|'), true), 3},
      {"bank.xlsx", "bank", make_xlsx({{"Инструкция", {{"Выгрузка"}}}, {"Выписка", bank_rows}}), 3},
      {"pos.xlsx", "pos", make_xlsx({{"Продажи", pos_rows}}, CellStrings::inline_strings, true), 2},
      {"kaspi-statement.xlsx", "bank", kaspi_account_statement(), 3},
      {"kaspi-sales.xlsx", "pos", kaspi_sales_report(), 5},
  };
}

}  // namespace soleprop::testing
