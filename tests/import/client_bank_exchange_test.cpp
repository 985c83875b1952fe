/*
 * Small exchange texts are put together from an account section and documents, then read into a
 * statement with rows, balances and warnings, or into the text of a refusal. Amounts come out in
 * tiyn, negative for money spent. Messages and rows carry line numbers counted over the joined
 * text, so a line added to a shared piece shifts the numbers expected below.
 */
#include "import/client_bank_exchange.h"

#include <gtest/gtest.h>

#include "core/utf_conversion.h"
#include "import/statement_table.h"
#include "test_support.h"

namespace soleprop {
namespace {

// The rows come from the third argument, the decoded text; the first two are filler for these
// tests.
json read(const std::string& text) { return read_client_bank_exchange("bytes", "kl_to_1c.txt", utf8_to_wide(text)); }

std::string read_error(const std::string& text) {
  return testing::thrown_text<std::runtime_error>([&] { read(text); });
}

// Every line passed in needs its own line break at the end, or the closing mark would run into the
// last value.
std::string document(const std::string& lines) { return "СекцияДокумент=Платежное поручение\n" + lines + "КонецДокумента\n"; }

constexpr const char* account_section =
    "1CClientBankExchange\nВерсияФормата=1.03\nСекцияРасчСчет\nРасчСчет=kz12722c000012345678\n"
    "НачальныйОстаток=1000.00\nКонечныйОстаток=1200.00\nКонецРасчСчет\n";

TEST(ClientBankExchange, DocumentsBecomeRows) {
  // The sums are -1500 + 500 + 1200 = 200, which agrees with the balances. Each document shows its
  // direction differently: an expense sum, a filled receipt date beside an empty debit date, and
  // the own account as payee.
  const json statement = read(std::string(account_section) +
                              document("Номер=15\nСуммаРасход=1500.00\nДатаСписано=15.01.2025\n"
                                       "НазначениеПлатежа=Аренда офиса\n") +
                              document("Сумма=500\nДатаПоступило=14.01.2025\nДатаСписано=\n") +
                              document("сумма=1200\nполучательиик=KZ12722C000012345678\nДата=16.01.2025\n"
                                       "НазначениеПлатежа1=Выплата эквайринг за 15.01.2025\n") +
                              document("Сумма=0\nДата=16.01.2025\n") + "КонецФайла\n");
  // The fourth document has a zero sum and gives no row.
  ASSERT_EQ(statement["rows"].size(), 3u);
  const auto& rows = statement["rows"];
  EXPECT_EQ(rows[0]["line"], 8);
  EXPECT_EQ(rows[0]["amount"], -150000);
  EXPECT_EQ(rows[0]["date"], "2025-01-15");
  EXPECT_EQ(rows[0]["external_id"], "15");
  EXPECT_EQ(rows[0]["kind"], "expense");
  EXPECT_EQ(rows[0]["account"], "KZ12722C000012345678");
  EXPECT_EQ(rows[0]["channel"], "bank");
  EXPECT_EQ(rows[1]["amount"], 50000);
  EXPECT_EQ(rows[1]["date"], "2025-01-14");
  EXPECT_EQ(rows[2]["amount"], 120000);
  // The date named in the purpose text, one day before the date of the document itself.
  EXPECT_EQ(rows[2]["settlement_date"], "2025-01-15");
  EXPECT_EQ(statement["opening_balance"], 100000);
  EXPECT_EQ(statement["closing_balance"], 120000);
  EXPECT_TRUE(statement["warnings"].empty());
}

TEST(ClientBankExchange, DirectionOfAPlainSum) {
  const std::string head = "1CClientBankExchange\nРасчСчет=KZ12722C000012345678\n";
  // A minus sign settles the direction without any account.
  EXPECT_EQ(read(head + document("Сумма=-500\nДата=16.01.2025\n"))["rows"][0]["amount"], -50000);
  // The own account is the payer, so the sum turns negative; letter case does not matter in the
  // match.
  EXPECT_EQ(read(head + document("Сумма=500\nПлательщикСчет=kz12722c000012345678\nДата=16.01.2025\n"))["rows"][0]
                ["amount"],
            -50000);
  EXPECT_EQ(read_error(head + document("Сумма=500\nДата=16.01.2025\n")),
            "Файл 1С, строка 3: Неизвестно, был ли платёж приходом или расходом.");
  // No own account is declared, so the accounts of the two sides have nothing to be matched with.
  EXPECT_EQ(read_error("1CClientBankExchange\n" +
                       document("Сумма=500\nПолучательСчет=KZ1\nПлательщикСчет=KZ1\nДата=16.01.2025\n")),
            "Файл 1С, строка 2: Неизвестно, был ли платёж приходом или расходом.");
  // Equal amounts on both sides do not cancel out, they are refused.
  EXPECT_EQ(read_error(head + document("СуммаПриход=100\nСуммаРасход=100\n")),
            "Файл 1С, строка 3: Одновременно указаны приход и расход.");
  // The zero document is skipped before its missing date or direction can be refused, and an empty
  // statement is only a warning.
  EXPECT_EQ(read(head + document("Сумма=0\n"))["warnings"], json::array({"Строк операций за выбранный период нет."}));
}

TEST(ClientBankExchange, SectionsAccountsAndBalances) {
  // The message names the line where the second section opens.
  EXPECT_EQ(read_error("1CClientBankExchange\nСекцияДокумент=П\nСумма=1\nСекцияДокумент=П\n"),
            "Строка 4: предыдущая секция документа 1С не закрыта.");
  // An end of file inside a document is reported at the line where the section began, and the
  // empty line is counted.
  EXPECT_EQ(read_error("1CClientBankExchange\n\nСекцияДокумент=П\nСумма=1\n"),
            "Строка 3: секция документа 1С не закрыта.");
  EXPECT_EQ(read_error("СекцияРасчСчет\nРасчСчет=KZ1\nКонецРасчСчет\nСекцияРасчСчет\nРасчСчет=KZ2\nКонецРасчСчет\n"),
            "Файл 1С содержит несколько счетов. Выгрузите выписку каждого счёта отдельно.");
  // The same account in another letter case is still one account, and the key itself may be in
  // upper case.
  EXPECT_NO_THROW(read("СекцияРасчСчет\nРасчСчет=kz1\nКонецРасчСчет\nСекцияРасчСчет\nРАСЧСЧЕТ=KZ1\nКонецРасчСчет\n"));
  // One tiyn too much is enough to break the balance: 1000.00 + 200.01 is not 1200.00.
  EXPECT_EQ(read_error(std::string(account_section) + document("СуммаПриход=200.01\nДата=16.01.2025\n")),
            "Остатки выписки не сошлись. Проверьте колонки прихода и расхода и загрузите полную выписку.");
  EXPECT_EQ(read(std::string(account_section) + document("СУММАПРИХОД=200.00\nдата=16.01.2025\n"))["rows"].size(), 1u);
  EXPECT_EQ(read_error("1CClientBankExchange\nВалютаСчета=USD\n"),
            "Поддерживаются операции в тенге, в файле указана валюта «USD»");
  // The currency is checked in a document as well as at the top of the file.
  EXPECT_EQ(read_error("1CClientBankExchange\n" + document("Валюта=EUR\nСумма=-1\nДата=16.01.2025\n")),
            "Поддерживаются операции в тенге, в файле указана валюта «EUR»");
  EXPECT_EQ(read_error("1CClientBankExchange\n" + document("Сумма=-1\nДата=вчера\n")),
            "Файл 1С, строка 2: Некорректная дата «вчера».");
  // An account section left open is dropped without a word.
  EXPECT_TRUE(read("СекцияРасчСчет\nНачальныйОстаток=5\n")["opening_balance"].is_null());
  // Once an account section has closed, empty or not, a top-level account is none.
  const std::string spent = document("Сумма=500\nПолучательСчет=KZ1\nДата=16.01.2025\n");
  EXPECT_EQ(read_error("СекцияРасчСчет\nКонецРасчСчет\nРасчСчет=KZ1\n" + spent),
            "Файл 1С, строка 4: Неизвестно, был ли платёж приходом или расходом.");
  // With no account section before it, the same account line does count, and the document becomes
  // a receipt.
  EXPECT_EQ(read("РасчСчет=KZ1\n" + spent)["rows"][0]["amount"], 50000);
}

// A file of more documents than a sheet of Excel holds rows is refused as it is
// read, before they become rows (the first of them would fail as a row).
TEST(ClientBankExchange, MoreDocumentsThanExcelHoldsRowsAreRefused) {
  const std::u16string document = u"СекцияДокумент\nСумма=1\nКонецДокумента\n";
  std::u16string text = u"1CClientBankExchange\n";
  // Reserving the full length up front spares the loop from moving a growing text again and again.
  text.reserve(text.size() + document.size() * (text_row_limit + 1));
  // The bound is inclusive, which makes one document more than the limit.
  for (std::size_t i = 0; i <= text_row_limit; ++i) text += document;
  EXPECT_EQ(testing::thrown_text<std::runtime_error>([&] { read_client_bank_exchange("b", "k.txt", text); }),
            "В файле больше 1 048 576 строк. Выгрузите более короткий период.");
}

}  // namespace
}  // namespace soleprop
