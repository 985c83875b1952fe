/*
 * Runs the application over a book in a test folder: the tests write operations, settings, cards
 * and statements, then read a period back as one JSON snapshot. They compare its owner months,
 * tax, profits, payroll, reconciliation matches, errors and warnings. Amounts passed to the
 * application's write are strings in tenge, while the snapshot and directly saved rows hold
 * integers a hundred times larger, so "1000" comes back as 100000. Some tests save into the book
 * directly or alter it through its folder to set up states the snapshot must cope with. The last
 * test follows one shop from imported reports to form 910.
 */
#include <gtest/gtest.h>

#include "application_fixture.h"
#include "core/json_readers.h"
#include "core/messages.h"
#include "core/operation_rules.h"
#include "core/text_functions.h"
#include "declarations/form_preview.h"
#include "import/statement_fixtures.h"

namespace soleprop {
namespace {

// The calculation of a period as the snapshot shows it.
class Calculation : public ::testing::Test {
 protected:
  // The returned id names the operation in later calls, such as make_bank_repeat or a second write
  // that changes it.
  std::int64_t add(json payload) { return app.write("operation", payload).at("id"); }
  std::int64_t income(const char* date, const char* amount) {
    return add({{"kind", "income"}, {"amount", amount}, {"date", date}});
  }
  void import(const char* source, const std::string& name, const json& rows) {
    // Row amounts are integers in hundredths of a tenge, unlike the strings add takes: 10000000 in
    // a row means 100000 tenge.
    testing::store_statement(app.book, source, name, rows);
  }
  json snapshot(const char* from, const char* to) { return app.snapshot(from, to); }

  // Must stay above app: members are built in order, and app needs the folder's path. Destruction
  // runs in reverse, so app is gone before its folder object.
  testing::BookFolder folder;
  Application app{folder.path()};
};

TEST_F(Calculation, OneOwnerMonthPerCalendarMonthOfThePeriod) {
  EXPECT_EQ(snapshot("2026-03-05", "2026-03-20")["owner"].size(), 1u);
  // The range covers only part of each month, yet both get an entry, in calendar order.
  const json owner = snapshot("2026-02-15", "2026-03-10")["owner"];
  ASSERT_EQ(owner.size(), 2u);
  EXPECT_EQ(owner[0]["month"], "2026-02");
  EXPECT_EQ(owner[1]["month"], "2026-03");
  EXPECT_EQ(snapshot("2026-01-01", "2026-12-31")["owner"].size(), 12u);
}

TEST_F(Calculation, AManualBaseTheMonthCannotCarryIsDroppedAndNamed) {
  income("2026-03-10", "100000");
  app.write("owner", {{"month", "2026-03"}, {"base", "90000"}});
  // The base was acceptable; a refund later lowers the month's income below it.
  add({{"kind", "refund"}, {"amount", "50000"}, {"date", "2026-03-20"}});
  const json result = snapshot("2026-03-01", "2026-03-31");
  const std::string message = result["owner"][0].value("base_error", "");
  // rfind with position 0 can match only at the start, so a result of 0 means the message begins
  // with this text.
  EXPECT_EQ(message.rfind("2026-03. Выбранная база ИП превышает доход за месяц. ", 0), 0u) << message;
  EXPECT_NE(message.find("Расчёт предварительный. Исправьте базу в платежах ИП за этот месяц."), std::string::npos);
  // With the manual 90000 dropped, the base is what the month still earned: 100000 - 50000 = 50000
  // tenge, stored as 5000000.
  EXPECT_EQ(result["owner"][0]["base"], 5000000);
  // The month's own error text is repeated in the snapshot's list, so a reader of either place
  // sees it.
  EXPECT_EQ(result["errors"], json::array({message}));
  // Unlike a failure of the whole calculation, a dropped base leaves the tax part filled in.
  EXPECT_FALSE(result["tax"].empty());
}

TEST_F(Calculation, AFailingMonthWithoutManualBaseFailsTheWholeCalculation) {
  // Two incomes of a month whose sum no amount can hold, as another program may store them.
  for (int i = 0; i < 2; ++i) {
    // One such amount fits in 64 signed bits, whose limit is about 9.22e18, but two add up to
    // 1.8e19. Only the summing fails, not the storing.
    app.book.save("operations", {{"kind", "income"}, {"amount", 9'000'000'000'000'000'000}, {"date", "2026-03-10"}},
                  0, false);
  }
  // Gives the month an owner setting that holds no base, so there is no manual choice to drop and
  // the error has to fail the calculation.
  app.book.write_settings({{"owner", {{"2026-03", {{"exemptions", {5}}}}}}});
  // The reconciliation stands beside the failure.
  import("pos", "pos.csv", json::array({testing::statement_row(2, "2026-03-05", 10000000, "income", "qr", "A")}));
  import("bank", "bank.csv",
         json::array({testing::statement_row(2, "2026-03-05", 10000000, "settlement", "bank", "A", "REF-1")}));
  const json result = snapshot("2026-03-01", "2026-03-31");
  ASSERT_EQ(result["errors"], json::array({"Превышен допустимый диапазон суммы."}));
  // Parts that could not be calculated come back empty but keep their JSON type, an array here and
  // objects below.
  EXPECT_EQ(result["owner"], json::array());
  EXPECT_EQ(result["tax"], json::object());
  EXPECT_EQ(result["profits"], json::object());
  EXPECT_EQ(result["rules"], json::object());
  // The two huge incomes, the POS sale and the bank settlement: stored operations are listed
  // despite the failure.
  EXPECT_EQ(result["operations"].size(), 4u);
  ASSERT_EQ(result["matches"].size(), 1u);
  // Sale and settlement are both 10000000, so they agree with nothing withheld.
  EXPECT_EQ(result["matches"][0]["state"], "Сверено");
  EXPECT_EQ(result["unmatched"], json::array());
  EXPECT_EQ(result["settings"]["owner"]["2026-03"]["exemptions"], json({5}));
}

TEST_F(Calculation, PayrollErrorsOfThePeriodEachOnce) {
  // Accruals of a year without rules, as an older version could store them;
  // two cards of the same name give the same error text.
  for (int card = 0; card < 2; ++card) {
    // Both cards are called Асель but have different ids, which makes two failing accruals with
    // one and the same error text.
    const std::int64_t employee = app.write("employee", {{"name", "Асель"}}).at("id");
    // The accrual month lies in 2027 while the payment falls in March 2026. It is the payment date
    // that brings the error into the March snapshot.
    app.book.save_accrual(employee, "2027-01", {{"gross", 100}, {"paid_date", "2026-03-15"}}, "");
  }
  const std::int64_t later = app.write("employee", {{"name", "Бауыржан"}}).at("id");
  app.book.save_accrual(later, "2027-02", {{"gross", 100}, {"paid_date", "2026-05-20"}}, "");

  const json march = snapshot("2026-03-01", "2026-03-31");
  // Two accruals fail with this text, and it is listed once. The accrual paid in May is left out
  // of the errors.
  EXPECT_EQ(march["errors"], json::array({"2027-01 · Асель. Нет проверенных правил на 2027 год. Добавьте пакет для "
                                          "этого периода."}));
  // The payroll list is wider than the errors: it holds all three accruals, including the one paid
  // in May.
  EXPECT_EQ(march["payroll"].size(), 3u);
  EXPECT_EQ(march["owner"].size(), 1u);
  // No accrual was paid in April, so the stored 2027 accruals cause no error there.
  EXPECT_EQ(snapshot("2026-04-01", "2026-04-30")["errors"], json::array());
}

TEST_F(Calculation, WithheldPosFeesCountAsExpenses) {
  json sale = testing::statement_row(2, "2026-03-05", 10000000, "income", "qr", "A");
  // The fee explains the whole gap between the two statements: 10000000 - 150000 = 9850000, the
  // sum the bank row brings.
  sale["fee"] = 150000;
  import("pos", "pos.csv", json::array({sale}));
  import("bank", "bank.csv",
         json::array({testing::statement_row(2, "2026-03-05", 9850000, "settlement", "bank", "A", "REF-1")}));
  const json result = snapshot("2026-03-01", "2026-03-31");
  ASSERT_EQ(result["matches"].size(), 1u);
  EXPECT_EQ(result["matches"][0]["state"], "Сверено с удержанием");
  EXPECT_EQ(result["unmatched"], json::array());
  // No expense was entered. The figure comes from the fee on the matched sale, and the next check
  // shows that no extra operation was made for it.
  EXPECT_EQ(result["profits"]["expenses_by_kind"]["fee"], 150000);
  EXPECT_EQ(result["operations"].size(), 2u);
}

TEST_F(Calculation, BankCopiesWaitingForAChoiceWarnForTheWholeYear) {
  const std::int64_t first = income("2026-01-20", "1000");
  const std::int64_t second = income("2026-01-20", "1000");
  // Links the two incomes in the stored book as copies of one bank operation; equal date and
  // amount alone are not what this test relies on.
  testing::make_bank_repeat(folder.path(), first, second);
  const json spring = snapshot("2026-03-01", "2026-05-31");
  const std::string pending =
      "В старой базе обнаружены повторы банковской операции. Она учтена один раз. В журнале «На проверке» выберите "
      "экземпляр для учёта.";
  // The copies are dated January and the period starts in March, so the flag must come from
  // looking at the year rather than at the period's own operations.
  EXPECT_EQ(spring["tax"]["pending_bank_copy"], true);
  EXPECT_NE(std::find(spring["tax"]["warnings"].begin(), spring["tax"]["warnings"].end(), pending),
            spring["tax"]["warnings"].end());
  EXPECT_NE(std::find(spring["profits"]["warnings"].begin(), spring["profits"]["warnings"].end(), pending),
            spring["profits"]["warnings"].end());
  // The repeat counts once.
  EXPECT_EQ(snapshot("2026-01-01", "2026-01-31")["tax"]["income"], 100000);

  // Saving one copy again with select_bank_copy settles the choice. The flag then disappears from
  // the tax part instead of turning false, so readers should test whether the key is present.
  app.write(
      "operation",
      {{"id", second}, {"kind", "income"}, {"amount", "1000"}, {"date", "2026-01-20"}, {"select_bank_copy", true}});
  EXPECT_FALSE(snapshot("2026-03-01", "2026-05-31")["tax"].contains("pending_bank_copy"));
}

TEST_F(Calculation, RateAndCostOfSalesWarnings) {
  // With no sales and no purchases there is nothing to warn about, even though no local rate has
  // been confirmed.
  const json quiet = snapshot("2026-03-01", "2026-03-31");
  EXPECT_EQ(quiet["tax"]["rate_warnings"], json::array());
  EXPECT_EQ(quiet["profits"]["warnings"], json::array());

  income("2026-03-10", "1000");
  income("2026-03-11", "1000");
  // An expense with exclude_profit stands for a purchase of stock: it is kept out of profit until
  // a cost operation is entered.
  add({{"kind", "expense"}, {"amount", "300"}, {"date", "2026-03-12"}, {"exclude_profit", true}});
  const json warned = snapshot("2026-03-01", "2026-03-31");
  const std::string rate =
      format_message("{0} · {1}. Местная ставка не подтверждена. В расчёте использована общая ставка {2}%.", "2026",
                     "Место не указано", "4");
  const std::string cost =
      "Есть закупки запасов без внесённой себестоимости проданных товаров. Прибыль предварительная.";
  // Two incomes at the same place and year give one warning, not one for each sale.
  EXPECT_EQ(warned["tax"]["rate_warnings"], json::array({rate}));
  // Profit warnings repeat the rate warning first and add the cost warning after it. The array
  // comparison makes this order part of the test.
  EXPECT_EQ(warned["profits"]["warnings"], json::array({rate, cost}));

  // A cost operation on the last day still belongs to the period. It silences the cost warning,
  // while the rate stays unconfirmed.
  add({{"kind", "cost"}, {"amount", "100"}, {"date", "2026-03-31"}, {"account", "none"}});
  EXPECT_EQ(snapshot("2026-03-01", "2026-03-31")["profits"]["warnings"], json::array({rate}));
}

TEST_F(Calculation, ABankRepeatIsNeitherStockNorCostOfSales) {
  const std::int64_t stock =
      add({{"kind", "expense"}, {"amount", "300"}, {"date", "2026-03-12"}, {"exclude_profit", true}});
  const std::int64_t cost = add({{"kind", "cost"}, {"amount", "100"}, {"date", "2026-03-31"}, {"account", "none"}});
  // Makes the cost entry a copy of the stock purchase. Left unlinked, a cost of 100 in the period
  // would silence the warning, as in the test above; as a repeat it must not count.
  testing::make_bank_repeat(folder.path(), stock, cost);
  const json warnings = snapshot("2026-03-01", "2026-03-31")["profits"]["warnings"];
  const std::string unpriced =
      "Есть закупки запасов без внесённой себестоимости проданных товаров. Прибыль предварительная.";
  EXPECT_NE(std::find(warnings.begin(), warnings.end(), unpriced), warnings.end()) << warnings.dump();
}

TEST_F(Calculation, TheMainPointIsOnePlaceWithTheSalesThatNameNoPoint) {
  const std::string main = "Магазин на Абая";
  app.write("profile", {{"rules_url", testing::closed_rules_url}, {"city", "Шымкент"}, {"point", main}});
  // A sale stored before the main point had a name, later ones naming it, and another point.
  income("2026-02-10", "1000");
  add({{"kind", "income"}, {"amount", "2000"}, {"date", "2026-03-10"}, {"point", main}});
  add({{"kind", "refund"}, {"amount", "500"}, {"date", "2026-03-20"}, {"point", main}});
  add({{"kind", "income"}, {"amount", "4000"}, {"date", "2026-03-11"}, {"point", "Рынок"}});
  // Takes a new snapshot on each call, so the same half-year can be compared after every change of
  // settings. Only the four fields that matter here are kept, in a fixed order.
  const auto places = [&] {
    const json result = snapshot("2026-01-01", "2026-06-30");
    json listed = json::array();
    for (const json& entry : result["tax"]["by_point"]) {
      listed.push_back({entry["point"], entry["rate"], entry["income"], entry["tax"]});
    }
    return listed;
  };
  // The main point joins the unnamed sale with the named ones: 1000 + 2000 - 500 = 2500 tenge, or
  // 250000, and 4% of it is 10000.
  EXPECT_EQ(places(), json({{"", "4", 250000, 10000}, {"Рынок", "4", 400000, 16000}}));

  // The main point's local rate is the rate of all its sales.
  app.write("point_rate", {{"point", main}, {"year", "2026"}, {"rate", "3"}, {"reason", "Решение маслихата"}});
  // Only the main point moves to 3%: 250000 gives 7500, while Рынок keeps the general 4%.
  EXPECT_EQ(places(), json({{"", "3", 250000, 7500}, {"Рынок", "4", 400000, 16000}}));

  // Renamed through its card, the main point keeps its sales and its rate.
  app.write("point_rate", {{"point", "Магазин на Абая, 12"},
                           {"previous_point", main},
                           {"year", "2026"},
                           {"rate", "3"},
                           {"reason", "Решение маслихата"}});
  // Renaming through the rate card also changes the point's name in the requisites, which is how
  // the main point stays the same place.
  ASSERT_EQ(app.book.settings()["profile"]["point"], "Магазин на Абая, 12");
  EXPECT_EQ(places(), json({{"", "3", 250000, 7500}, {"Рынок", "4", 400000, 16000}}));

  // A main point named anew in the requisites leaves the sales under the old name to that point.
  app.write("profile", {{"rules_url", testing::closed_rules_url}, {"city", "Шымкент"}, {"point", "Магазин"}});
  // The unnamed sale stays with the main point, now at the general rate: 4% of 100000 is 4000. The
  // named sales, 2000 - 500 = 1500 tenge, keep the renamed point and its 3%, which gives 4500.
  EXPECT_EQ(places(),
            json({{"", "4", 100000, 4000}, {"Магазин на Абая, 12", "3", 150000, 4500}, {"Рынок", "4", 400000, 16000}}));
}

TEST_F(Calculation, TheMainPointIsComparedAsOperationsStoreItsName) {
  // Requisites keep a longer name than an operation keeps of its point.
  const std::string main = "  " + std::string(300, 'm') + " ";
  app.write("profile", {{"rules_url", testing::closed_rules_url}, {"point", main}});
  income("2026-02-10", "1000");
  add({{"kind", "income"}, {"amount", "2000"}, {"date", "2026-03-10"}, {"point", main}});
  const json by_point = snapshot("2026-01-01", "2026-06-30")["tax"]["by_point"];
  // Comparing the two texts as they stand would list the named sale as a second place. One entry
  // with 1000 + 2000 tenge shows that both sales were joined.
  ASSERT_EQ(by_point.size(), 1u) << by_point.dump();
  EXPECT_EQ(by_point[0]["point"], "");
  EXPECT_EQ(by_point[0]["income"], 300000);
}

// A shop's days of card sales as Kaspi's sales report lists them, naming the
// shop by its address, and Kaspi Pay's payout of each day, less the fees, in
// the account statement of the next day.
struct ShopDays {
  // Rows of all days in one list, two a day and a third on the 5th, so an index here is not a day.
  std::vector<testing::KaspiSale> sales;
  // One payout for each day of sales: index i belongs to the sales of March i + 2.
  std::vector<testing::KaspiPayout> payouts;
  std::int64_t income = 0;  // tenge
  std::int64_t fees = 0;    // tenge, of each day in turn
};

// Sales run from March 2 and each payout is dated a day later, so days may be at most 29; one more
// would put a payout on March 32. With 20 days the sales end on the 21st and the last payout is on
// the 22nd.
ShopDays shop_days(const std::string& address, int days) {
  ShopDays shop;
  for (int day = 2; day < 2 + days; ++day) {
    const auto date = [](int d) { return zero_padded(d, 2) + ".03.2026"; };
    // On March 2 this gives 3200 with a fee of 32 and 1500 with a fee of 15, so the payout is 4700
    // - 47 = 4653.
    std::vector<testing::KaspiSale> sales = {{address, date(day), 3000 + 100 * day, 30 + day},
                                             {address, date(day), 1500, 15}};
    // A refund that cancels the second sale of that day, leaving 3500 - 35 = 3465 to pay out.
    if (day == 5) sales.push_back({address, date(day), -1500, 15});
    std::int64_t net = 0;
    for (const auto& sale : sales) {
      // The report gives a refund's fee as a positive number, but the fee is returned to the shop.
      // The refund therefore changes the net by -1500 + 15 = -1485.
      const std::int64_t fee = sale.amount < 0 ? -sale.fee : sale.fee;
      net += sale.amount - fee;
      shop.income += sale.amount;
      shop.fees += fee;
      shop.sales.push_back(sale);
    }
    shop.payouts.push_back({date(day + 1), date(day), net});
  }
  return shop;
}

// The requisites of a shop in Алматы named «Магазин Абая», with `more` beside them.
json shop_requisites(const json& more) {
  json profile = {{"rules_url", testing::closed_rules_url},
                  {"name", "ИП Тестова А.Б."},
                  {"legal_name", "Тестова Айгуль Болатовна"},
                  {"iin", "850101300123"},
                  {"ugd", "6005"},
                  {"city", "Алматы"},
                  {"point", "Магазин Абая"}};
  // Keys in more replace those of the same name above and the rest are added, so a test can supply
  // just the fields it changes.
  profile.update(more);
  return profile;
}

// Commits every row of a preview as the import page sends it: a row without a
// point takes the main point.
void commit_rows(Application& app, const json& preview, const std::string& main_point) {
  json rows = json::array();
  for (const json& row : preview["rows"]) {
    rows.push_back({{"kind", row["kind"]},
                    {"channel", row["channel"]},
                    {"point", row["point"] == "" ? json(main_point) : row["point"]},
                    {"settlement_date", row["settlement_date"]}});
  }
  // The preview's key says which prepared import these rows belong to.
  app.write("commit", {{"key", preview["key"]}, {"rows", rows}});
}

TEST_F(Calculation, ASalesReportThatNamesTheShopByItsAddressMeetsThePayouts) {
  const std::string shop = "Магазин Абая";
  const std::string address = "г. Алматы, ул. Абая 1";
  app.write("profile", shop_requisites(json::object()));
  const ShopDays days = shop_days(address, 20);
  const std::string period = "01.03.2026 - 31.03.2026";
  commit_rows(app, app.preview_import(testing::kaspi_sales_report(days.sales, period), "Операции.xlsx", "pos", nullptr),
              shop);
  commit_rows(
      app, app.preview_import(testing::kaspi_account_statement(days.payouts, period), "Выписка.xlsx", "bank", nullptr),
      shop);
  // The confirmation answers yes to everything, so a refusal seen below has a cause other than the
  // question about unconfirmed rates.
  const auto declaration = [&](bool upload, FormPreview* preview) {
    return app.declaration("910", 2026, 1, upload, false, preview, [](const std::string&) { return true; });
  };

  // While the requisites do not know the address, the report's point is a place of its own.
  json march = snapshot("2026-03-01", "2026-03-31");
  // Each of the 20 days gives two rows: the payout under the shop's name and the sales under the
  // address, with nothing to join them.
  ASSERT_EQ(march["matches"].size(), 40u);
  EXPECT_EQ(march["matches"][0]["point"], shop);
  EXPECT_EQ(march["matches"][0]["state"], "Проверить сумму");
  EXPECT_EQ(march["matches"][1]["point"], address);
  EXPECT_EQ(march["matches"][1]["state"], "Ожидается зачисление");
  EXPECT_EQ(march["unmatched"].size(), 20u);
  // The same 20 payouts without sales stop the declaration, even as a preview.
  EXPECT_EQ(testing::thrown_text<std::runtime_error>([&] { declaration(false, nullptr); }),
            "Есть зачисления POS без подтверждённых продаж. Загрузите отчёт POS или уточните назначение.");

  // The activity address in the requisites: every day of the stored report settles with its payout.
  app.write("profile", shop_requisites({{"address", "г. Алматы, ул. Абая, д. 1"}}));
  march = snapshot("2026-03-01", "2026-03-31");
  ASSERT_EQ(march["matches"].size(), 20u) << march["matches"].dump();
  for (std::size_t i = 0; i < 20; ++i) {
    const json& row = march["matches"][i];
    // A matched row carries the date of the sales, not of the payout that arrives a day later: i =
    // 0 is March 2.
    EXPECT_EQ(row["date"], "2026-03-" + zero_padded(static_cast<int>(i) + 2, 2));
    EXPECT_EQ(row["point"], shop) << i;
    EXPECT_EQ(row["state"], "Сверено с удержанием") << i;
    // Payouts in the statement are in tenge and the snapshot counts in hundredths, hence the
    // factor.
    EXPECT_EQ(row["bank"], days.payouts[i].amount * 100) << i;
  }
  EXPECT_EQ(march["unmatched"], json::array());
  // The book keeps the report's own text; the snapshot counts the sales as the shop's.
  const json stored = app.book.list("operations");
  // Twenty days of two sales plus one refund make 41 stored operations that still carry the
  // address. The snapshot below counts these and the 20 payouts, 61 in all, under the shop.
  EXPECT_EQ(std::count_if(stored.begin(), stored.end(), [&](const json& op) { return op["point"] == address; }),
            static_cast<std::ptrdiff_t>(days.sales.size()));
  EXPECT_EQ(std::count_if(march["operations"].begin(), march["operations"].end(),
                          [&](const json& op) { return op["point"] == shop; }),
            static_cast<std::ptrdiff_t>(days.sales.size() + days.payouts.size()));
  ASSERT_EQ(march["tax"]["by_point"].size(), 1u);
  EXPECT_EQ(march["tax"]["by_point"][0]["point"], "");
  // Income is the gross of the sales, 111500 tenge; neither the fees nor the payouts change it.
  EXPECT_EQ(march["tax"]["by_point"][0]["income"], days.income * 100);

  // Form 910.00 is built, and lists one place of activity: the proprietor's own.
  FormPreview preview;
  declaration(false, &preview);
  ASSERT_EQ(preview.sheets.size(), 2u);
  ASSERT_EQ(preview.sheets[1].rows.size(), 1u);
  EXPECT_EQ(preview.sheets[1].rows[0][0], "Основное место");
  EXPECT_EQ(preview.sheets[1].rows[0][1], group_thousands(days.income));
  // The upload takes street and house from fields of their own, so they are added beside the
  // address.
  app.write("profile", shop_requisites({{"address", address}, {"street", "Абая"}, {"house", "1"}}));
  const json places = json::parse(declaration(true, nullptr))["fnoContent"]["application_01"];
  EXPECT_EQ(places["_3"], 1);
  // Row 0 holds the totals and row 1 the only place.
  ASSERT_EQ(places["table"].size(), 2u) << places.dump();
  for (const auto& [key, value] : {std::pair{"B", "6005"}, {"C", "Алматы"}, {"D", "Абая"}, {"E", "1"}}) {
    EXPECT_EQ(places["table"][1][key], value) << key;
  }
  EXPECT_EQ(places["table"][1]["H"], days.income);

  // A calculation that fails as a whole still shows the reconciliation with the sales counted as the shop's.
  app.book.save("operations", {{"kind", "income"}, {"amount", 100}, {"date", "x"}, {"movement", "x"}}, 0, false);
  march = snapshot("2026-03-01", "2026-03-31");
  ASSERT_FALSE(march["errors"].empty());
  // The address must be matched to the shop outside the part that fails; otherwise the 40 split
  // rows would come back.
  ASSERT_EQ(march["matches"].size(), 20u) << march["matches"].dump();
  for (const json& row : march["matches"]) {
    EXPECT_EQ(row["point"], shop);
    EXPECT_EQ(row["state"], "Сверено с удержанием");
  }
}

}  // namespace
}  // namespace soleprop
