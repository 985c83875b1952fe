#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "application_fixture.h"
#include "core/text_functions.h"
#include "import/statement_fixtures.h"
#include "rates/builtin_rules.h"
#include "rates/rules_cache.h"
#include "rates/rules_validation.h"

namespace soleprop {

namespace {

// A book grown action by action as the window drives it: after each step the
// running application, which keeps what it read of the book between calls,
// must give every figure exactly as an application that reads every operation
// of the book for every period. The caller changes the records each snapshot
// lists, as a careless window might: the book's own must stay as they were.
class KeptRecords : public ::testing::Test {
 protected:
  static constexpr const char* shop = "Магазин Абая";
  static constexpr const char* address = "г. Алматы, ул. Абая 1";

  void SetUp() override {
    app.write("profile", {{"rules_url", testing::closed_rules_url},
                          {"name", "ИП Тестова А.Б."},
                          {"legal_name", "Тестова Айгуль Болатовна"},
                          {"iin", "850101300123"},
                          {"ugd", "6005"},
                          {"city", "Алматы"},
                          {"address", "г. Алматы, ул. Абая, д. 1"},
                          {"point", shop}});
  }

  // Sales of the days [first, last] of March and their payouts the next day.
  void import_days(Application& to, int first, int last) {
    std::vector<testing::KaspiSale> sales;
    std::vector<testing::KaspiPayout> payouts;
    const auto date = [](int d) { return zero_padded(d, 2) + ".03.2026"; };
    for (int day = first; day <= last; ++day) {
      sales.push_back({address, date(day), 3000 + 100 * day, 30});
      sales.push_back({address, date(day), 1500, 15});
      if (day % 4 == 0) sales.push_back({address, date(day), -1500, 15});
      const std::int64_t net = 3000 + 100 * day - 30 + 1500 - 15 - (day % 4 == 0 ? 1500 - 15 : 0);
      // One payout short of its sales: it stays unreconciled.
      payouts.push_back({date(day + 1), date(day), day == 9 ? net - 100 : net});
    }
    const std::string period = date(first) + " - " + date(last + 1);
    commit(to, to.preview_import(testing::kaspi_sales_report(sales, period), "Операции.xlsx", "pos", nullptr));
    commit(to, to.preview_import(testing::kaspi_account_statement(payouts, period), "Выписка.xlsx", "bank", nullptr));
  }

  // Commits a preview as the import page does: rows already in the book are sent back unticked.
  static void commit(Application& to, const json& preview) {
    json rows = json::array();
    for (const json& row : preview["rows"]) {
      if (row["duplicate"] == true) {
        rows.push_back(nullptr);
        continue;
      }
      rows.push_back({{"kind", row["kind"]},
                      {"channel", row["channel"]},
                      {"point", row["point"] == "" ? json(shop) : row["point"]},
                      {"settlement_date", row["settlement_date"]}});
    }
    to.write("commit", {{"key", preview["key"]}, {"rows", rows}});
  }

  // Every figure the pages show: the snapshots of months, half-years and
  // years, and the declarations 910 and 200 (or the message refusing them).
  // With `scribble`, every record each snapshot lists is then changed in the
  // caller's hands.
  static json figures(Application& of, std::vector<std::pair<const char*, const char*>> periods = default_periods(),
                      bool declarations = true, bool scribble = false) {
    json all = json::object();
    for (const auto& [from, to] : periods) {
      json snapshot = of.snapshot(from, to);
      // The state of each application's own rates check.
      snapshot.erase("status");
      snapshot.erase("refreshing");
      all[std::string(from) + " " + to] = snapshot;
      if (scribble) scribble_on(snapshot["operations"]);
    }
    const auto declaration = [&](const char* form, int period, bool upload) {
      try {
        return json(of.declaration(form, 2026, period, upload, false, nullptr, [](const std::string&) { return true; }));
      } catch (const std::exception& error) {
        return json{{"refused", error.what()}};
      }
    };
    if (!declarations) return all;
    all["910 preview"] = declaration("910", 1, false);
    all["910 upload"] = declaration("910", 1, true);
    all["910 of the second half-year"] = declaration("910", 2, false);
    all["200"] = declaration("200", 1, false);
    all["200 of the third quarter"] = declaration("200", 3, false);
    return all;
  }

  // Changes every listed record the ways a caller may: a member assigned, one
  // removed, one added, a text reassigned many times over (so that the
  // allocator hands back its old address), the whole record replaced.
  static void scribble_on(json& operations) {
    for (std::size_t i = 0; i < operations.size(); ++i) {
      json& record = operations[i];
      switch (i % 4) {
        case 0:
          record["amount"] = 1;
          break;
        case 1:
          record.erase("kind");
          record["point"] = "Другая точка";
          break;
        case 2:
          for (int k = 0; k < 40; ++k) record["date"] = std::string("2026-0") + std::to_string(1 + k % 9) + "-01";
          break;
        default:
          record = json{{"id", record.value("id", 0)}, {"amount", 2}};
      }
    }
  }

  // Compares the running application with one that reads the whole book, naming what differs.
  void expect_as_whole_book(const std::string& step) {
    const json running = figures(app, default_periods(), true, true);
    Application whole(folder.path(), Application::Reading::whole_book);
    expect_same(running, figures(whole), step);
  }

  static void expect_same(const json& running, const json& anew, const std::string& step) {
    static const json none;
    const auto of = [](const json& object, const std::string& key) -> const json& {
      return object.is_object() && object.contains(key) ? object.at(key) : none;
    };
    for (const auto& [name, value] : anew.items()) {
      const json& mine = of(running, name);
      if (!value.is_object() || !mine.is_object()) {
        EXPECT_EQ(mine, value) << step << ": " << name;
        continue;
      }
      for (const auto& [member, figure] : value.items()) {
        EXPECT_EQ(of(mine, member), figure) << step << ": " << name << ", " << member;
      }
    }
    EXPECT_EQ(running.size(), anew.size()) << step;
  }

  // A record another tool put in the book.
  void insert(const char* source, const json& record) {
    testing::edit_book(folder.path(), "INSERT INTO operations(source,payload) VALUES('" + std::string(source) + "','" +
                                          record.dump() + "')");
  }

  std::int64_t first_id_of_kind(const char* kind) {
    for (const json& operation : app.book.list("operations")) {
      if (operation["kind"] == kind) return operation["id"];
    }
    return 0;
  }

  static std::vector<std::pair<const char*, const char*>> default_periods() {
    // The last lists every operation: the next step gives them all back.
    return {{"2025-12-01", "2026-02-28"}, {"2026-03-01", "2026-03-31"}, {"2026-01-01", "2026-06-30"},
            {"2026-01-01", "2026-12-31"}};
  }

  testing::BookFolder folder;
  Application app{folder.path()};
};

TEST_F(KeptRecords, EveryStepGivesTheFiguresOfTheWholeBook) {
  expect_as_whole_book("an empty book");
  import_days(app, 2, 10);
  expect_as_whole_book("the first import");
  // The next days' exports repeat most of their rows.
  import_days(app, 6, 14);
  expect_as_whole_book("an import with repeats");

  const json operations = app.book.list("operations");
  const std::int64_t settlement = first_id_of_kind("settlement");
  ASSERT_NE(settlement, 0);
  app.write("operation", {{"id", settlement}, {"date", "2026-03-03"}, {"amount", "4500"}, {"kind", "income"},
                          {"channel", "cash"}, {"account", "cash"}, {"point", shop}, {"description", "исправлено"}});
  expect_as_whole_book("an edit of a stored operation");
  app.write("operation", {{"date", "2026-03-20"}, {"amount", "120000"}, {"kind", "cost"}, {"account", "cash"},
                          {"description", "закупка"}});
  app.write("operation", {{"date", "2026-03-21"}, {"amount", "5000"}, {"kind", "unknown"}, {"account", "bank"}});
  expect_as_whole_book("new manual operations");

  // A second copy of the program commits beside the running one.
  {
    Application beside(folder.path());
    import_days(beside, 12, 20);
    beside.write("operation", {{"id", first_id_of_kind("income")}, {"date", "2026-03-02"}, {"amount", "9999"},
                               {"kind", "income"}, {"channel", "card"}, {"account", "none"}, {"point", shop}});
  }
  expect_as_whole_book("another application's commits");
  // Another tool edits a stored record in place.
  testing::edit_book(folder.path(),
                     "UPDATE operations SET payload=json_set(payload,'$.amount',777700) WHERE id=" +
                         std::to_string(first_id_of_kind("income")));
  expect_as_whole_book("another tool's edit");

  // An old book's bank repeat, and then the copy the user keeps.
  const json stored = app.book.list("operations");
  std::vector<std::int64_t> bank;
  for (const json& operation : stored) {
    if (operation["source"] == "bank") bank.push_back(operation["id"]);
  }
  ASSERT_GE(bank.size(), 2u);
  testing::make_bank_repeat(folder.path(), bank[0], bank[1]);
  expect_as_whole_book("a bank repeat");
  app.write("operation", {{"id", bank[1]}, {"date", "2026-03-03"}, {"amount", "4000"}, {"kind", "settlement"},
                          {"account", "bank"}, {"point", shop}, {"select_bank_copy", true}});
  expect_as_whole_book("a chosen bank copy");

  // Overrides and rules: the manual rates of a year, the owner's month, a
  // point renamed everywhere, a rules cache written beside the book.
  app.write("rates", {{"year", "2026"}, {"mrp", "4000"}, {"reason", "приказ"}});
  app.write("owner", {{"month", "2026-03"}, {"base", "50000"}});
  expect_as_whole_book("overrides");
  app.write("point_rate", {{"point", shop}, {"previous_point", ""}, {"year", "2026"}});
  expect_as_whole_book("a new sales point");
  app.write("point_rate", {{"point", "Магазин Абая 2"}, {"previous_point", shop}, {"year", "2026"}});
  expect_as_whole_book("a point renamed");
  json package = {{"schema", 1},
                  {"version", "Тест-2026.03"},
                  {"published_on", "2026-03-01"},
                  {"periods", {{{"from", "2026-01-01"},
                    {"to", "2026-12-31"},
                    {"sources", {"https://adilet.zan.kz/rus/docs/V2600000001"}},
                    {"rates", default_rules["periods"][0]["rates"]}}}}};
  package["periods"][0]["rates"]["mzp"] = 90000;
  save_rules(folder.path() / "rules-cache.json", {{"package", validate_package(package)}});
  expect_as_whole_book("a rules cache");
  import_days(app, 21, 28);
  expect_as_whole_book("the last import");
}

// The figures of a period read only the operations it rests on: they must be
// those of the whole book, for periods near and far from every date, whatever
// reaches across them (a refund moving its sale back, a credit settled in
// another half-year, a cost accrued over years, a balance from the opening
// date, a date that is no plain date).
TEST_F(KeptRecords, APeriodsFiguresAreThoseOfTheWholeBook) {
  json profile = app.book.settings()["profile"];
  profile["opening_date"] = "2025-06-01";
  profile["opening_bank"] = "1000";
  profile["opening_cash"] = "50";
  app.write("profile", profile);
  import_days(app, 2, 10);
  const auto manual = [&](json operation) { app.write("operation", operation); };
  manual({{"date", "2025-08-10"}, {"amount", "5000"}, {"kind", "income"}, {"channel", "cash"}, {"account", "cash"},
          {"point", shop}});
  manual({{"date", "2025-07-01"}, {"amount", "120000"}, {"kind", "expense"}, {"account", "bank"},
          {"accrual_start", "2025-07-01"}, {"accrual_end", "2026-06-30"}});
  // More than the second half-year sold: the refund moves back to its sale.
  manual({{"date", "2026-08-05"}, {"amount", "4000"}, {"kind", "refund"}, {"channel", "cash"}, {"account", "cash"},
          {"point", shop}, {"original_date", "2026-03-04"}});
  manual({{"date", "2027-02-01"}, {"amount", "7000"}, {"kind", "income"}, {"channel", "cash"}, {"account", "bank"},
          {"point", shop}});
  manual({{"date", "2027-01-15"}, {"amount", "-3000"}, {"kind", "transfer"}, {"account", "cash"}});
  // A credit moved in March and settled in September, short of the sale it settles.
  insert("bank", {{"account", "bank"}, {"amount", 250000}, {"channel", ""}, {"date", "2026-03-06"},
                  {"kind", "settlement"}, {"movement", "2026-03-06"}, {"point", shop},
                  {"settlement_date", "2026-09-03"}, {"settlement_needs_date", false}});
  insert("pos", {{"account", ""}, {"amount", 240000}, {"channel", "card"}, {"date", "2026-09-03"}, {"fee", 0},
                 {"kind", "income"}, {"movement", "2026-09-03"}, {"point", address}, {"taxable", true}});
  // The same a year later, where no refund reaches back.
  insert("bank", {{"account", "bank"}, {"amount", 250000}, {"channel", ""}, {"date", "2027-01-05"},
                  {"kind", "settlement"}, {"movement", "2027-01-05"}, {"point", shop},
                  {"settlement_date", "2027-07-02"}, {"settlement_needs_date", false}});
  insert("pos", {{"account", ""}, {"amount", 240000}, {"channel", "card"}, {"date", "2027-07-02"}, {"fee", 0},
                 {"kind", "income"}, {"movement", "2027-07-02"}, {"point", address}, {"taxable", true}});
  // A credit dated in the last days of January 2027, moved and settled in July.
  insert("bank", {{"account", "bank"}, {"amount", 90000}, {"channel", ""}, {"date", "2027-01-30"},
                  {"kind", "settlement"}, {"movement", "2027-07-06"}, {"point", shop},
                  {"settlement_date", ""}, {"settlement_needs_date", false}});
  // A credit moved in March that settles the last sales of February, paid
  // together with a credit of February's own: both settle that day's sales.
  insert("pos", {{"account", ""}, {"amount", 100000}, {"channel", "card"}, {"date", "2026-02-27"}, {"fee", 0},
                 {"kind", "income"}, {"movement", "2026-02-27"}, {"point", address}, {"taxable", true}});
  insert("bank", {{"account", "bank"}, {"amount", 60000}, {"channel", ""}, {"date", "2026-02-27"},
                  {"kind", "settlement"}, {"movement", "2026-02-27"}, {"point", shop}, {"settlement_date", ""},
                  {"settlement_needs_date", false}});
  insert("bank", {{"account", "bank"}, {"amount", 40000}, {"channel", ""}, {"date", "2026-03-02"},
                  {"kind", "settlement"}, {"movement", "2026-03-02"}, {"point", shop},
                  {"settlement_date", "2026-02-27"}, {"settlement_needs_date", false}});
  // A movement another tool wrote its own way.
  insert("manual", {{"account", "cash"}, {"amount", -1500}, {"date", "2026-03-07"}, {"kind", "transfer"},
                    {"movement", "2026-3-7"}, {"point", ""}});
  // Sales later in the first half-year: one as the book writes it, one whose
  // amount is a text, one not taxable.
  manual({{"date", "2026-05-20"}, {"amount", "8000"}, {"kind", "income"}, {"channel", "cash"}, {"account", "cash"},
          {"point", shop}});
  insert("pos", {{"account", ""}, {"amount", "500000"}, {"channel", "card"}, {"date", "2026-06-10"}, {"fee", 0},
                 {"kind", "income"}, {"movement", "2026-06-10"}, {"point", address}, {"taxable", true}});
  insert("pos", {{"account", ""}, {"amount", 300000}, {"channel", "card"}, {"date", "2026-06-11"}, {"fee", 0},
                 {"kind", "sale"}, {"movement", "2026-06-11"}, {"point", address}, {"taxable", false}});

  const std::vector<std::pair<const char*, const char*>> periods = {
      {"2024-01-01", "2024-12-31"}, {"2025-08-01", "2025-08-31"}, {"2025-07-01", "2025-12-31"},
      {"2026-03-01", "2026-03-31"}, {"2026-01-01", "2026-06-30"}, {"2026-09-01", "2026-09-30"},
      {"2026-07-01", "2026-12-31"}, {"2026-01-01", "2026-12-31"}, {"2027-01-01", "2027-01-31"},
      {"2027-01-01", "2027-03-31"}, {"2027-07-01", "2027-07-31"}, {"2025-12-15", "2026-01-10"},
      {"2026-02-20", "2027-02-10"}};
  const auto expect_whole = [&](const std::string& step) {
    Application whole(folder.path(), Application::Reading::whole_book);
    // A kind of expense that adds nothing to the period is listed only when
    // the period reads an operation of it: those are left out of both.
    const auto without_empty_kinds = [](json all) {
      for (auto& [name, figures] : all.items()) {
        if (!figures.is_object() || !figures.contains("profits") || !figures["profits"].contains("expenses_by_kind")) {
          continue;
        }
        json kinds = json::object();
        for (const auto& [kind, amount] : figures["profits"]["expenses_by_kind"].items()) {
          if (amount != 0) kinds[kind] = amount;
        }
        figures["profits"]["expenses_by_kind"] = kinds;
      }
      return all;
    };
    const json by_period = without_empty_kinds(figures(app, periods, true, true));
    EXPECT_EQ(by_period["2026-03-01 2026-03-31"]["errors"], json::array()) << step;
    expect_same(by_period, without_empty_kinds(figures(whole, periods)), step);
    // A fresh application reads as the running one.
    Application fresh(folder.path());
    expect_same(by_period, without_empty_kinds(figures(fresh, periods)), step + " (fresh)");
  };
  expect_whole("a book of three years");
  // The running application keeps what it read: an edit, an import and
  // another tool's change since must show as in the whole book.
  const std::int64_t refund = first_id_of_kind("refund");
  app.write("operation", {{"id", refund}, {"date", "2026-08-05"}, {"amount", "1000"}, {"kind", "refund"},
                          {"channel", "cash"}, {"account", "cash"}, {"point", shop}, {"original_date", "2026-02-04"}});
  import_days(app, 11, 16);
  expect_whole("an edit and an import");
  insert("manual", {{"account", "bank"}, {"amount", 900}, {"date", "2025-06-01"}, {"kind", "income"},
                    {"movement", "2025-06-01"}, {"point", shop}});
  expect_whole("another tool's operation");
}

// A book large enough to be read in parts at once (the facts of every
// operation, then a year's records) gives the figures of one read whole, and
// refuses a damaged record by the same number.
TEST_F(KeptRecords, ALargeBookReadInPartsGivesTheFiguresOfTheWholeBook) {
  import_days(app, 2, 10);
  const std::size_t imported = app.book.list("operations").size();
  // 95,000 sales of two years at the shop's address, as another tool would write them.
  testing::edit_book(folder.path(),
                     "WITH RECURSIVE n(x) AS (SELECT 0 UNION ALL SELECT x+1 FROM n WHERE x<94999) "
                     "INSERT INTO operations(source,payload) SELECT 'pos', json_object('account','','amount',"
                     "100000+x%5000,'channel','card','date',date('2026-01-01','+'||(x%700)||' days'),'description',"
                     "'Покупка','fee',1000,'kind','income','movement',date('2026-01-01','+'||(x%700)||' days'),"
                     "'point','" + std::string(address) + "','taxable',json('true')) FROM n");
  // The months after the two years read again the records that its listing took.
  const std::vector<std::pair<const char*, const char*>> periods = {
      {"2026-03-01", "2026-03-31"}, {"2026-01-01", "2027-12-31"}, {"2026-04-01", "2026-04-30"},
      {"2026-01-01", "2026-06-30"}};
  Application whole(folder.path(), Application::Reading::whole_book);
  const json by_parts = figures(app, periods, false, true);
  expect_same(by_parts, figures(whole, periods, false), "a large book");
  // Every operation is listed in the two years: none was lost between the parts.
  EXPECT_EQ(by_parts["2026-01-01 2027-12-31"]["operations"].size(), imported + 95000);

  testing::edit_book(folder.path(), "UPDATE operations SET payload='{\"amount\":' WHERE id=60000");
  for (Application* reading : {&app, &whole}) {
    try {
      reading->snapshot("2026-03-01", "2026-03-31");
      ADD_FAILURE() << "no refusal";
    } catch (const std::exception& error) {
      EXPECT_NE(std::string(error.what()).find("№ 60000 "), std::string::npos) << error.what();
    }
  }
}

// A refund that overdraws its half-year moves back to its sale's: whether it
// does rests on the later sales of that half-year, which a month's tax knows
// by their facts alone. Each year has its refund and one later sale: one as
// the book writes it, one not taxable, one whose amount is a text, none.
TEST_F(KeptRecords, LaterSalesTheTaxKnowsByTheirFactsMoveARefundAsTheirRecords) {
  for (const std::string year : {"2026", "2027", "2028", "2029"}) {
    app.write("operation", {{"date", year + "-03-10"}, {"amount", "1000"}, {"kind", "income"}, {"channel", "cash"},
                            {"account", "cash"}, {"point", shop}});
    app.write("operation", {{"date", year + "-08-05"}, {"amount", "500"}, {"kind", "refund"}, {"channel", "cash"},
                            {"account", "cash"}, {"point", shop}, {"original_date", year + "-03-10"}});
  }
  const auto later_sale = [&](const std::string& year, const json& amount, bool taxable) {
    insert("pos", {{"account", ""}, {"amount", amount}, {"channel", "card"}, {"date", year + "-10-01"}, {"fee", 0},
                   {"kind", "income"}, {"movement", year + "-10-01"}, {"point", address}, {"taxable", taxable}});
  };
  later_sale("2026", 60000, true);
  later_sale("2027", 60000, false);
  later_sale("2028", "60000", true);
  const std::vector<std::pair<const char*, const char*>> marches = {{"2026-03-01", "2026-03-31"},
                                                                    {"2027-03-01", "2027-03-31"},
                                                                    {"2028-03-01", "2028-03-31"},
                                                                    {"2029-03-01", "2029-03-31"}};
  const json running = figures(app, marches, false, true);
  Application whole(folder.path(), Application::Reading::whole_book);
  const json anew = figures(whole, marches, false);
  expect_same(running, anew, "later sales");
  // A refund stays in its half-year only where a taxable later sale covers it.
  std::set<std::string> moved;
  for (const json& adjustment : anew.at("2026-03-01 2026-03-31").at("tax").at("adjustments")) {
    moved.insert(adjustment.at("date").get<std::string>());
  }
  EXPECT_EQ(moved, (std::set<std::string>{"2027-08-05", "2029-08-05"}));
}

// The records a snapshot lists are the caller's: what the caller does with
// them leaves the next figures as the whole book gives them.
TEST_F(KeptRecords, RecordsChangedByTheCallerLeaveTheBooksAsTheyWere) {
  import_days(app, 2, 10);
  json first = app.snapshot("2026-03-01", "2026-03-31");
  json& listed = first["operations"];
  ASSERT_GE(listed.size(), 8u);
  const json again = app.snapshot("2026-03-01", "2026-03-31");
  scribble_on(listed);
  const std::vector<std::pair<const char*, const char*>> march = {{"2026-03-01", "2026-03-31"}};
  Application whole(folder.path(), Application::Reading::whole_book);
  expect_same(figures(app, march, true, true), figures(whole, march), "records changed by the caller");
  EXPECT_NE(first["operations"], again["operations"]);
}

// The records the book keeps are read again once the book has changed what
// they rest on: a row rewritten, another program's commit, settings that
// name the places otherwise; the snapshots taken before keep what they showed.
TEST_F(KeptRecords, KeptRecordsAreReadAgainOnceTheBookChanged) {
  import_days(app, 2, 10);
  // A sale named by the shop's address, as the settings name it.
  insert("pos", {{"account", ""}, {"amount", 240000}, {"channel", "card"}, {"date", "2026-03-05"}, {"fee", 0},
                 {"kind", "income"}, {"movement", "2026-03-05"}, {"point", address}, {"taxable", true}});
  const std::vector<std::pair<const char*, const char*>> march = {{"2026-03-01", "2026-03-31"}};
  const std::int64_t income = first_id_of_kind("income");
  const std::vector<std::pair<const char*, std::function<void()>>> changes = {
      {"an edit", [&] {
         app.write("operation", {{"id", income}, {"date", "2026-03-02"}, {"amount", "9999"}, {"kind", "income"},
                                 {"channel", "cash"}, {"account", "cash"}, {"point", shop}});
       }},
      {"another program's commit", [&] {
         testing::edit_book(folder.path(), "UPDATE operations SET payload=json_set(payload,'$.amount',123400) WHERE id=" +
                                               std::to_string(income));
       }},
      {"another main point", [&] {
         json profile = app.book.settings()["profile"];
         profile["point"] = "Магазин на Абая";
         app.write("profile", profile);
       }},
  };
  for (const auto& [change, make] : changes) {
    const json before = app.snapshot("2026-03-01", "2026-03-31");
    const std::string shown = before.dump();
    make();
    const json running = figures(app, march, false);
    Application whole(folder.path(), Application::Reading::whole_book);
    expect_same(running, figures(whole, march, false), change);
    EXPECT_EQ(before.dump(), shown) << change;
  }
}

}  // namespace
}  // namespace soleprop
