#include <gtest/gtest.h>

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
// must give every figure exactly as a fresh application over the same book.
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

  // Every figure the pages show: the snapshots of a month, a half-year and a
  // year, and the declarations 910 and 200 (or the message refusing them).
  static json figures(Application& of) {
    json all = json::object();
    for (const auto& [from, to] : {std::pair{"2026-03-01", "2026-03-31"}, std::pair{"2026-01-01", "2026-06-30"},
                                   std::pair{"2026-01-01", "2026-12-31"}, std::pair{"2025-12-01", "2026-02-28"}}) {
      json snapshot = of.snapshot(from, to);
      // The state of each application's own rates check.
      snapshot.erase("status");
      snapshot.erase("refreshing");
      all[std::string(from) + " " + to] = std::move(snapshot);
    }
    const auto declaration = [&](const char* form, int period, bool upload) {
      try {
        return json(of.declaration(form, 2026, period, upload, false, nullptr, [](const std::string&) { return true; }));
      } catch (const std::exception& error) {
        return json{{"refused", error.what()}};
      }
    };
    all["910 preview"] = declaration("910", 1, false);
    all["910 upload"] = declaration("910", 1, true);
    all["200"] = declaration("200", 1, false);
    return all;
  }

  // Compares the running application with a fresh one, naming what differs.
  void expect_as_fresh(const std::string& step) {
    const json running = figures(app);
    Application fresh(folder.path());
    const json anew = figures(fresh);
    for (const auto& [name, value] : anew.items()) {
      if (!value.is_object() || !running[name].is_object()) {
        EXPECT_EQ(running[name], value) << step << ": " << name;
        continue;
      }
      for (const auto& [member, figure] : value.items()) {
        EXPECT_EQ(running[name][member], figure) << step << ": " << name << ", " << member;
      }
    }
    EXPECT_EQ(running.size(), anew.size()) << step;
  }

  std::int64_t first_id_of_kind(const char* kind) {
    for (const json& operation : app.book.list("operations")) {
      if (operation["kind"] == kind) return operation["id"];
    }
    return 0;
  }

  testing::BookFolder folder;
  Application app{folder.path()};
};

TEST_F(KeptRecords, EveryStepGivesTheFiguresOfAFreshApplication) {
  expect_as_fresh("an empty book");
  import_days(app, 2, 10);
  expect_as_fresh("the first import");
  // The next days' exports repeat most of their rows.
  import_days(app, 6, 14);
  expect_as_fresh("an import with repeats");

  const json operations = app.book.list("operations");
  const std::int64_t settlement = first_id_of_kind("settlement");
  ASSERT_NE(settlement, 0);
  app.write("operation", {{"id", settlement}, {"date", "2026-03-03"}, {"amount", "4500"}, {"kind", "income"},
                          {"channel", "cash"}, {"account", "cash"}, {"point", shop}, {"description", "исправлено"}});
  expect_as_fresh("an edit of a stored operation");
  app.write("operation", {{"date", "2026-03-20"}, {"amount", "120000"}, {"kind", "cost"}, {"account", "cash"},
                          {"description", "закупка"}});
  app.write("operation", {{"date", "2026-03-21"}, {"amount", "5000"}, {"kind", "unknown"}, {"account", "bank"}});
  expect_as_fresh("new manual operations");

  // A second copy of the program commits beside the running one.
  {
    Application beside(folder.path());
    import_days(beside, 12, 20);
    beside.write("operation", {{"id", first_id_of_kind("income")}, {"date", "2026-03-02"}, {"amount", "9999"},
                               {"kind", "income"}, {"channel", "card"}, {"account", "none"}, {"point", shop}});
  }
  expect_as_fresh("another application's commits");
  // Another tool edits a stored record in place.
  testing::edit_book(folder.path(),
                     "UPDATE operations SET payload=json_set(payload,'$.amount',777700) WHERE id=" +
                         std::to_string(first_id_of_kind("income")));
  expect_as_fresh("another tool's edit");

  // An old book's bank repeat, and then the copy the user keeps.
  const json stored = app.book.list("operations");
  std::vector<std::int64_t> bank;
  for (const json& operation : stored) {
    if (operation["source"] == "bank") bank.push_back(operation["id"]);
  }
  ASSERT_GE(bank.size(), 2u);
  testing::make_bank_repeat(folder.path(), bank[0], bank[1]);
  expect_as_fresh("a bank repeat");
  app.write("operation", {{"id", bank[1]}, {"date", "2026-03-03"}, {"amount", "4000"}, {"kind", "settlement"},
                          {"account", "bank"}, {"point", shop}, {"select_bank_copy", true}});
  expect_as_fresh("a chosen bank copy");

  // Overrides and rules: the manual rates of a year, the owner's month, a
  // point renamed everywhere, a rules cache written beside the book.
  app.write("rates", {{"year", "2026"}, {"mrp", "4000"}, {"reason", "приказ"}});
  app.write("owner", {{"month", "2026-03"}, {"base", "50000"}});
  expect_as_fresh("overrides");
  app.write("point_rate", {{"point", shop}, {"previous_point", ""}, {"year", "2026"}});
  expect_as_fresh("a new sales point");
  app.write("point_rate", {{"point", "Магазин Абая 2"}, {"previous_point", shop}, {"year", "2026"}});
  expect_as_fresh("a point renamed");
  json package = {{"schema", 1},
                  {"version", "Тест-2026.03"},
                  {"published_on", "2026-03-01"},
                  {"periods", {{{"from", "2026-01-01"},
                    {"to", "2026-12-31"},
                    {"sources", {"https://adilet.zan.kz/rus/docs/V2600000001"}},
                    {"rates", default_rules["periods"][0]["rates"]}}}}};
  package["periods"][0]["rates"]["mzp"] = 90000;
  save_rules(folder.path() / "rules-cache.json", {{"package", validate_package(package)}});
  expect_as_fresh("a rules cache");
  import_days(app, 21, 28);
  expect_as_fresh("the last import");
}

}  // namespace
}  // namespace soleprop
