/*
 * Checks the path from a table of cells to the JSON statement. Each table first goes through
 * find_heading_row, and the heading match it gives is passed to convert_rows along with the table
 * and the choice between a bank statement and a POS report. The tests then look at the rows,
 * balances and warnings, or at the message of the error that stopped the conversion. Header
 * scanning, currency and balance checks are also called on their own, where a whole table would
 * hide the case.
 */
#include "import/row_conversion.h"

#include <gtest/gtest.h>

#include "table_fixture.h"

#include "test_support.h"

namespace soleprop {
namespace {

using Cells = std::vector<std::u16string>;
using testing::row_of;
using testing::table_of;

// A heading that is not found is reported without stopping, so the conversion still runs and may
// add a failure of its own. The default for html suits tables that come from a workbook.
json convert(const StatementTable& table, bool bank, bool html = false) {
  const HeadingMatch heading = find_heading_row(table, bank, nullptr);
  EXPECT_TRUE(heading.found);
  return convert_rows("bytes", "statement.xlsx", table, heading, bank, html);
}

// Conversion stops at the first error, so a table for this helper should hold just one fault.
std::string convert_error(const StatementTable& table, bool bank) {
  return testing::thrown_text<std::runtime_error>([&] { convert(table, bank); });
}

// Amounts are whole tiyn, a hundredth of a tenge: a cell "500" is 50000 here. Rows that were
// skipped leave no gap in the list.
std::vector<std::int64_t> amounts(const json& statement) {
  std::vector<std::int64_t> result;
  for (const auto& row : statement["rows"]) result.push_back(row["amount"].get<std::int64_t>());
  return result;
}

// One row that uses most columns. The line is 3 because the account row and the headings are
// counted too. "Дебет" makes the unsigned 500 negative, the empty purpose is replaced by the type
// of operation, and the number loses its spaces. The account comes from the text above the
// headings.
TEST(RowConversion, BankRowRecord) {
  const json statement = convert(table_of({
                                     {u"Счёт: KZ12722C000012345678 (тенге)"},
                                     {u"Дата", u"Тип", u"Сумма", u"Назначение", u"Номер", u"Остаток", u"Точка"},
                                     {u"15.01.2025 14:32", u"Дебет", u"500", u"", u" 77 ", u"1 000", u"Склад"},
                                 }),
                                 true);
  ASSERT_EQ(statement["rows"].size(), 1u);
  EXPECT_EQ(statement["rows"][0], (json{{"line", 3},
                                         {"date", "2025-01-15"},
                                         {"amount", -50000},
                                         {"description", "Дебет"},
                                         {"external_id", "77"},
                                         {"channel", "bank"},
                                         {"point", "Склад"},
                                         {"kind", "unknown"},
                                         {"fee", 0},
                                         {"balance", 100000},
                                         {"settlement_date", ""},
                                         {"settlement_needs_date", false},
                                         {"timestamp", "2025-01-15T14:32:00"},
                                         {"account", "KZ12722C000012345678"}}));
  EXPECT_EQ(statement["name"], "statement.xlsx");
  EXPECT_TRUE(statement["warnings"].empty());
  // Without a balance row the field is null and not zero, since zero would be a real balance.
  EXPECT_TRUE(statement["opening_balance"].is_null());
}

TEST(RowConversion, BankAmountsAndDirections) {
  const Cells heading = {u"Дата", u"Тип операции", u"Сумма"};
  // The type says incoming and the minus says outgoing; the row is refused rather than one of them
  // being preferred.
  EXPECT_EQ(convert_error(table_of({heading, {u"15.01.2025", u"Кредит", u"-500"}}), true),
            "Лист «Лист1», строка 2: Знак суммы противоречит виду операции.");
  EXPECT_EQ(amounts(convert(table_of({heading, {u"15.01.2025", u"Дебет", u"500"},
                                      {u"15.01.2025", u"Поступление", u"500"}}),
                            true)),
            (std::vector<std::int64_t>{-50000, 50000}));

  // With separate columns the side gives the sign. A zero counts as an empty side, so "0" beside
  // "1 000,00" is a credit of 100000, and a debit already written as -200 stays -20000 instead of
  // turning positive.
  const Cells columns = {u"Дата", u"Сумма", u"Дебет", u"Кредит"};
  EXPECT_EQ(amounts(convert(table_of({columns, {u"15.01.2025", u"", u"0", u"1 000,00"},
                                      {u"16.01.2025", u"", u"-200", u""}}),
                            true)),
            (std::vector<std::int64_t>{100000, -20000}));
  EXPECT_EQ(convert_error(table_of({columns, {u"15.01.2025", u"", u"5", u"6"}}), true),
            "Лист «Лист1», строка 2: Сумма одновременно в приходе и расходе.");
  // The amount column alone cannot tell the direction once the table has debit and credit columns,
  // so the 500 is not guessed at.
  EXPECT_EQ(convert_error(table_of({columns, {u"15.01.2025", u"500", u"", u""}}), true),
            "Лист «Лист1», строка 2: Есть сумма, но колонки прихода и расхода пусты.");
}

TEST(RowConversion, UnsignedBankAmountsNeedADirection) {
  const Cells heading = {u"Дата", u"Сумма", u"Описание"};
  EXPECT_EQ(convert_error(table_of({heading, {u"15.01.2025", u"5000", u"Оплата за товар"}}), true),
            "Лист «Лист1», строка 2: У суммы нет знака и направления. Используйте колонки «Дебет» и «Кредит».");
  // The plus in the first row lets the plain 5000 in the second pass as incoming. A plus alone
  // says nothing about the kind, so the first row stays unknown while "Выручка" makes the second
  // income.
  const json signed_plus = convert(table_of({heading, {u"15.01.2025", u"+5000", u"Оплата за товар"},
                                             {u"15.01.2025", u"5000", u"Выручка от покупателя"}}),
                                   true);
  EXPECT_EQ(amounts(signed_plus), (std::vector<std::int64_t>{500000, 500000}));
  EXPECT_EQ(signed_plus["rows"][0]["kind"], "unknown");
  EXPECT_EQ(signed_plus["rows"][1]["kind"], "income");
  // One signed amount anywhere below the headings, a summary row included, signs the file.
  EXPECT_EQ(amounts(convert(table_of({heading, {u"15.01.2025", u"5000", u"Оплата за товар"},
                                      {u"Итого", u"(1)", u""}}),
                            true)),
            std::vector<std::int64_t>{500000});
  // A heading that promises a sign has the same effect as a signed amount: a plain 5000 is then
  // incoming.
  EXPECT_EQ(amounts(convert(table_of({{u"Дата", u"Сумма со знаком", u"Описание"},
                                      {u"15.01.2025", u"5000", u"Оплата за товар"}}),
                            true)),
            std::vector<std::int64_t>{500000});
}

// The empty row, the dash, the zero, the repeated headings and the summary row are all passed over
// without a warning. The headings are recognised again in spite of other case and outer spaces.
TEST(RowConversion, SkippedAndDroppedRows) {
  const json statement = convert(table_of({
                                     {u"Дата", u"Сумма", u"Описание"},
                                     {},
                                     {u"15.01.2025", u"-", u"пусто"},
                                     {u"15.01.2025", u"0,00", u"ноль"},
                                     {u" ДАТА ", u"Сумма", u"повтор"},
                                     {u"Итого обороты", u"-100", u""},
                                     {u"16.01.2025", u"-100", u"Аренда"},
                                 }),
                                 true);
  ASSERT_EQ(statement["rows"].size(), 1u);
  // Passed-over rows still count, so the number matches the place in the user's file.
  EXPECT_EQ(statement["rows"][0]["line"], 7);
  EXPECT_EQ(statement["rows"][0]["kind"], "expense");
  EXPECT_TRUE(statement["warnings"].empty());
  // A statement with no operations left is not an error; it gives a warning, as a period may be
  // empty.
  EXPECT_EQ(convert(table_of({{u"Дата", u"Сумма"}, {u"15.01.2025", u"0"}}), true)["warnings"],
            json::array({"Строк операций за выбранный период нет."}));
}

TEST(RowConversion, PosSalesRefundsAndStatuses) {
  const Cells heading = {u"Дата продажи", u"Тип",    u"Статус", u"Сумма", u"Сумма возврата",
                         u"Способ оплаты",  u"Канал", u"Комиссия", u"Описание"};
  // Eight rows go in and six come out: the one waiting for payment and the cancelled one are left
  // out, so rows[4] below is the sixth row of the sales table.
  const json statement = convert(
      table_of({heading,
                {u"15.01.2025", u"Продажа", u"Оплачено", u"1000", u"1000", u"Kaspi QR", u"", u"-10", u""},
                {u"15.01.2025", u"Продажа", u"", u"1000", u"", u"", u"", u"10", u"клиент просил возврат"},
                {u"15.01.2025", u"", u"", u"1000", u"", u"Карта", u"", u"", u"Возврат покупки"},
                {u"15.01.2025", u"", u"", u"-1000", u"", u"", u"Kaspi Red", u"", u""},
                {u"15.01.2025", u"Продажа", u"Ожидает оплаты", u"1000", u"", u"", u"", u"", u""},
                {u"15.01.2025", u"Продажа", u"Частично возвращён", u"700", u"", u"Наличные", u"", u"", u""},
                {u"16.01.2025", u"Продажа", u"Частично возвращён", u"300", u"", u"Наличные", u"", u"", u""},
                {u"16.01.2025", u"Отмена", u"", u"300", u"", u"Наличные", u"", u"", u""}}),
      false);
  EXPECT_EQ(amounts(statement), (std::vector<std::int64_t>{-100000, 100000, -100000, -100000, 70000, 30000}));
  const auto& rows = statement["rows"];
  // The refund equals the sale of 1000, so the row becomes one refund of -100000. Its fee of "-10"
  // is stored without the sign, as 1000.
  EXPECT_EQ(rows[0]["kind"], "refund");
  EXPECT_EQ(rows[0]["channel"], "qr");
  EXPECT_EQ(rows[0]["fee"], 1000);
  // The type "Продажа" outweighs the word for a refund in the description. The third row has no
  // type, so there the description decides.
  EXPECT_EQ(rows[1]["kind"], "income");
  EXPECT_EQ(rows[1]["channel"], "unknown");
  EXPECT_EQ(rows[2]["kind"], "refund");
  // The payment method is empty here, so the channel column is used instead.
  EXPECT_EQ(rows[3]["channel"], "installment");
  EXPECT_TRUE(rows[3]["balance"].is_null());
  // A partial refund does not say how much was returned, so the kind is left for the user to
  // settle.
  EXPECT_EQ(rows[4]["kind"], "unknown");
  EXPECT_EQ(rows[4]["channel"], "cash");
  // Skipped rows are counted in one warning, and the two partial refunds share another, so
  // warnings do not grow with the file.
  EXPECT_EQ(statement["warnings"],
            json::array({"Пропущены неподтверждённые оплаты и отмены: 2.",
                         "Уточните операции со статусом «Частично возвращён» в предпросмотре.",
                         "У части продаж способ оплаты отсутствует. Уточните его в предпросмотре."}));
  // 1000 sold and 500 returned cannot be one operation, so the row is refused.
  EXPECT_EQ(convert_error(table_of({heading, {u"15.01.2025", u"", u"", u"1000", u"500", u"", u"", u"", u""}}), false),
            "Лист «Лист1», строка 2: В одной строке разные суммы продажи и возврата.");
}

// The digits of the date in a balance heading must not be read as the balance, and the amount is
// taken from the next cell.
TEST(RowConversion, BalancesCurrencyAndTheDateInABalanceHeading) {
  const Cells heading = {u"Дата", u"Сумма", u"Описание"};
  // Builds the same statement with a chosen closing balance: 100000 + 70000 - 20000 gives 150000,
  // so "1 500,00" agrees.
  const auto statement_with_closing = [&](std::u16string closing) {
    return table_of({{u"Валюта счета: KZT"},
                     {u"Входящий остаток на 01.01.2025", u"1 000,00"},
                     heading,
                     {u"02.01.2025", u"+700,00", u"Выручка"},
                     {u"03.01.2025", u"-200,00", u"Аренда"},
                     {u"Исходящий остаток на 31.01.2025 00:00", std::move(closing)}});
  };
  const json statement = convert(statement_with_closing(u"1 500,00"), true);
  EXPECT_EQ(statement["opening_balance"], 100000);
  EXPECT_EQ(statement["closing_balance"], 150000);
  // One tiyn off is enough to refuse the file; there is no tolerance.
  EXPECT_EQ(convert_error(statement_with_closing(u"1 500,01"), true),
            "Остатки выписки не сошлись. Проверьте колонки прихода и расхода и загрузите полную выписку.");

  // The currency is found past an empty cell above the headings, and in the next case inside a
  // single cell below them. In a currency column the message also names the sheet and the row.
  EXPECT_EQ(convert_error(table_of({{u"Валюта", u"", u"USD"}, heading, {u"02.01.2025", u"-1", u""}}), true),
            "Поддерживаются операции в тенге, в файле указана валюта «USD»");
  EXPECT_EQ(convert_error(table_of({heading, {u"02.01.2025", u"-1", u""}, {u"Валюта операции EUR"}}), true),
            "Поддерживаются операции в тенге, в файле указана валюта «eur»");
  EXPECT_EQ(convert_error(table_of({{u"Дата", u"Сумма", u"Валюта"}, {u"02.01.2025", u"-1", u"RUB"}}), true),
            "Лист «Лист1», строка 2: Поддерживаются операции в тенге, в файле указана валюта «RUB».");
  // A balance heading without a number keeps the balances as they were.
  StatementHeader header;
  // The only digits are those of the date, so the opening balance must stay unset.
  scan_statement_header(header, row_of({u"Начальный остаток на 01.01.2025"}));
  EXPECT_FALSE(header.opening);
  // The typographic minus, the space between thousands, the decimal comma and the currency sign
  // must all be understood: the result is -1234.50 tenge.
  scan_statement_header(header, row_of({u"Конечный остаток: −1 234,50 ₸"}));
  EXPECT_EQ(header.closing, -123450);
}

// Empty text passes, as many files name no currency. A second currency beside KZT is refused, and
// so are two names run together, which shows that whole words are compared and not parts of them.
TEST(RowConversion, CurrencyDesignations) {
  for (const std::u16string_view text : {u"", u"₸", u"KZT", u"Тенге (KZT)", u"казахстанский тенге", u"398", u"тг.",
                                         u"Қазақстандық теңге"}) {
    EXPECT_NO_THROW(check_currency(text));
  }
  for (const std::u16string_view text : {u"USD", u"KZT USD", u"тенгеKZT", u"рубль"}) {
    EXPECT_THROW(check_currency(text), std::runtime_error);
  }
}

TEST(RowConversion, SettlementWarningsAndHtmlLocations) {
  std::vector<Cells> rows = {{u"Дата", u"Сумма", u"Описание"}};
  for (int i = 0; i < 15; ++i) rows.push_back({u"x"});
  rows.push_back({u"15.01.2025", u"+100", u"Выплата эквайринг 14.01.2025 и 13.01.2025"});
  rows.push_back({u"15.01.2025", u"+100", u"Выплата эквайринг за 14.01.2025"});
  const json statement = convert(table_of(rows, u"Таблица 2"), true, true);
  ASSERT_EQ(statement["rows"].size(), 2u);
  EXPECT_EQ(statement["rows"][0]["kind"], "settlement");
  EXPECT_EQ(statement["rows"][0]["settlement_needs_date"], true);
  EXPECT_EQ(statement["rows"][1]["settlement_date"], "2025-01-14");
  // Rows from HTML carry a location made of the table name and the line, which the workbook record
  // above does not have.
  EXPECT_EQ(statement["rows"][0]["location"], "html:Таблица 2:17");
  EXPECT_EQ(statement["warnings"], json::array({"Строка 17. Укажите дату продаж для сверки POS."}));
}

TEST(RowConversion, BalancesMustStayInRange) {
  StatementHeader header;
  // Adding the single tiyn to the largest 64-bit value would overflow, which is undefined for
  // signed integers, so the sum has to be checked before it is made. The error must speak of the
  // range and not of balances that disagree.
  header.opening = INT64_MAX;
  header.closing = 0;
  EXPECT_EQ(testing::thrown_text<std::runtime_error>(
                [&] { check_balances(json::array({json{{"amount", 1}}}), header); }),
            "Суммы выписки превышают допустимый диапазон.");
  // Without a closing balance there is nothing to compare with, so the same opening balance and
  // row are accepted.
  header.closing.reset();
  EXPECT_NO_THROW(check_balances(json::array({json{{"amount", 1}}}), header));
}

}  // namespace
}  // namespace soleprop
