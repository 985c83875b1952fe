// Kaspi Pay's two exports as it really writes them: the current-account statement
// with its row of column numbers, and the sales report with its "(т)" headings.
#include <gtest/gtest.h>

#include "import/statement_reader.h"
#include "statement_fixtures.h"
#include "test_support.h"

namespace soleprop {
namespace {

TEST(KaspiExports, CurrentAccountStatement) {
  const json statement = read_statement(testing::kaspi_account_statement(), "Выписка.xlsx", "bank", nullptr);
  EXPECT_EQ(statement["opening_balance"], 15000050);
  // The figures agree with each other: 15000050 + 12000000 - 900000 - 15050 = 26085000, so a row
  // lost or read with the wrong sign would show against the closing balance.
  EXPECT_EQ(statement["closing_balance"], 26085000);
  const json& rows = statement["rows"];
  // This must stop the test on a wrong count, since the loop below runs to rows.size() and indexes
  // an array of three.
  ASSERT_EQ(rows.size(), 3u);  // neither the column numbers nor the "Итого обороты:" row
  const struct {
    std::int64_t line;
    std::int64_t amount;
    const char* kind;
    const char* timestamp;
    const char* external_id;
  } expected[] = {
      {11, 12000000, "settlement", "2026-09-02T09:14:27", "101"},
      {12, -900000, "expense", "2026-09-03T11:02:10", "102"},
      {13, -15050, "fee", "2026-09-04T16:45:00", "103"},
  };
  for (std::size_t i = 0; i < rows.size(); ++i) {
    EXPECT_EQ(rows[i]["line"], expected[i].line);
    EXPECT_EQ(rows[i]["amount"], expected[i].amount);
    EXPECT_EQ(rows[i]["kind"], expected[i].kind);
    EXPECT_EQ(rows[i]["timestamp"], expected[i].timestamp);
    EXPECT_EQ(rows[i]["external_id"], expected[i].external_id);
    EXPECT_EQ(rows[i]["account"], "KZ59722S000001234567");
    EXPECT_EQ(rows[i]["channel"], "bank");
  }
  // The settlement date is a day before the operation's own timestamp, so it cannot have been
  // copied from it.
  EXPECT_EQ(rows[0]["settlement_date"], "2026-09-01");
  EXPECT_EQ(rows[1]["description"], "Аренда помещения за сентябрь");
  EXPECT_TRUE(statement["warnings"].empty());
}

// A skipped row shows as no exception, because the one real operation below it reads well. A row
// that is not skipped is read as data and fails on its first cell, which is no date.
TEST(KaspiExports, OnlyARowOfConsecutiveNumbersUnderTheHeadingsIsSkipped) {
  const auto read = [](std::vector<std::string> under_headings) {
    std::string csv = "Дата операции;Дебет;Кредит;Назначение платежа\n";
    // The separator goes before each cell but the first, so an empty cell still keeps its column.
    for (std::size_t i = 0; i < under_headings.size(); ++i) csv += (i ? ";" : "") + under_headings[i];
    csv += "\n02.09.2026;;100;Выплата Kaspi Pay\n";
    return testing::thrown_text<std::runtime_error>([&] { read_statement(csv, "f.csv", "bank", nullptr); });
  };
  EXPECT_EQ(read({"1", "2", "3", "4"}), "<no exception>");
  // Counting may start at 0 or 1, and an empty cell is passed over: 0, 1, 2 still run on by one.
  EXPECT_EQ(read({"0", "", "1", "2"}), "<no exception>");
  // A gap, here from 2 to 4, makes it a row of data, and so does a start at 2 in the next check.
  EXPECT_EQ(read({"1", "2", "4", "5"}), "Лист «Текстовый файл», строка 2: Некорректная дата «1».");
  EXPECT_EQ(read({"2", "3", "4", "5"}), "Лист «Текстовый файл», строка 2: Некорректная дата «2».");
}

// A refund keeps the external_id of the sale it returns, 823400000001 in the first and fourth
// rows. The rows are therefore checked by position, and the id alone does not tell them apart.
TEST(KaspiExports, SalesReport) {
  const json statement = read_statement(testing::kaspi_sales_report(), "Операции.xlsx", "pos", nullptr);
  const json& rows = statement["rows"];
  // Guards the loop below in the same way: the expected array has five elements.
  ASSERT_EQ(rows.size(), 5u);
  const struct {
    std::int64_t amount;
    std::int64_t fee;
    const char* kind;
    const char* channel;
    const char* point;
    const char* external_id;
    const char* description;
    const char* date;
  } expected[] = {
      {500000, 5000, "income", "card", "г. Алматы, ул. Абая 1", "823400000001", "Кофе и круассан", "2026-08-31"},
      {1200000, 36000, "income", "installment", "г. Алматы, ул. Абая 1", "823400000002", "Покупка", "2026-08-31"},
      {250000, 2500, "income", "qr", "г. Алматы, пр. Достык 5", "823400000003", "Покупка", "2026-08-30"},
      {-500000, 5000, "refund", "card", "г. Алматы, ул. Абая 1", "823400000001", "Кофе и круассан", "2026-08-31"},
      {70000, 700, "income", "unknown", "г. Алматы, пр. Достык 5", "823400000005", "Покупка", "2026-08-29"},
  };
  for (std::size_t i = 0; i < rows.size(); ++i) {
    EXPECT_EQ(rows[i]["line"], static_cast<std::int64_t>(8 + i));
    EXPECT_EQ(rows[i]["amount"], expected[i].amount);
    // The fee stays positive on a refund too: the amount is -500000 and the fee 5000, so a reader
    // of these rows cannot take its sign from the amount.
    EXPECT_EQ(rows[i]["fee"], expected[i].fee);
    EXPECT_EQ(rows[i]["kind"], expected[i].kind);
    // The last row's channel is "unknown", and that one row is enough to raise the warning checked
    // below.
    EXPECT_EQ(rows[i]["channel"], expected[i].channel);
    EXPECT_EQ(rows[i]["point"], expected[i].point);
    EXPECT_EQ(rows[i]["external_id"], expected[i].external_id);
    EXPECT_EQ(rows[i]["description"], expected[i].description);
    EXPECT_EQ(rows[i]["date"], expected[i].date);
    // The account is an empty string here, not null, unlike the missing opening balance at the end
    // of the test.
    EXPECT_EQ(rows[i]["account"], "");
  }
  // "Kaspi Pay" is none of the payment-type words: the user sets it in the preview.
  EXPECT_EQ(statement["warnings"],
            json::array({"У части продаж способ оплаты отсутствует. Уточните его в предпросмотре."}));
  EXPECT_TRUE(statement["opening_balance"].is_null());
}

}  // namespace
}  // namespace soleprop
