#include "tax/simplified_tax.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <utility>
#include <vector>

#include "core/record_failure.h"
#include "tax/money_parsing.h"
#include "test_support.h"

namespace soleprop {
namespace {

using testing::thrown_text;

// The requisites name no main point.
const std::string no_main_point;

json sale(const std::string& date, std::int64_t amount, const std::string& point = "",
          const std::string& kind = "income") {
  return {{"date", date}, {"amount", amount}, {"point", point}, {"kind", kind}, {"taxable", true}};
}

json accrual(const std::string& start, const std::string& end, std::int64_t gross) {
  return {{"date", end}, {"accrual_start", start}, {"accrual_end", end}, {"gross", gross}};
}

// MRP of 1 tenge: payroll reduces the base once the year's income passes
// 1,000 tenge, and the regime's limit is 5,000 tenge.
const RulesProvider small_limits = [](const std::string&) {
  return json{{"mrp", 1}, {"snr_payroll_threshold_mrp", 1000}, {"snr_limit_mrp", 5000}};
};

TEST(SimplifiedTax, HalfYearWithPayrollFromTheThresholdMonth) {
  const json operations = {sale("2026-01-10", 60'000), sale("2026-02-10", 60'000)};
  // January's pay is before the threshold month; of the pay from 15 January to
  // 13 February only the 13 days of February count.
  const json payroll = {accrual("2026-01-01", "2026-01-31", 10'000), accrual("2026-02-01", "2026-02-28", 20'000),
                        accrual("2026-01-15", "2026-02-13", 30'000)};
  const json half = simplified_tax(operations, payroll, "2026-01-01", "2026-06-30", small_limits, {}, no_main_point);
  EXPECT_EQ(half["income"], 120000);
  EXPECT_EQ(half["eligible_payroll"], 33000);
  EXPECT_EQ(half["reduction"], 33000);
  EXPECT_EQ(half["taxable"], 87000);
  EXPECT_EQ(half["tax"], 3500);  // 4 % of 870 tenge is 34.8, rounded to 35 tenge
  EXPECT_EQ(half["threshold_month"], "2026-02");
  EXPECT_EQ(half["annual_income"], 120000);
  ASSERT_EQ(half["by_point"].size(), 1u);
  EXPECT_EQ(half["by_point"][0], (json{{"point", ""},
                                       {"rate", "4"},
                                       {"share", "1"},
                                       {"income", 120000},
                                       {"reduction", 33000},
                                       {"taxable", 87000},
                                       {"tax", 3500},
                                       {"form_income", 1200},
                                       {"form_reduction", 330},
                                       {"form_taxable", 870}}));
  EXPECT_EQ(half["warnings"], json::array());
  EXPECT_EQ(half["adjustments"], json::array());

  // February to June is the half-year less January.
  const json rest = simplified_tax(operations, payroll, "2026-02-01", "2026-06-30", small_limits, {}, no_main_point);
  EXPECT_EQ(rest["income"], 60000);
  EXPECT_EQ(rest["reduction"], 33000);
  EXPECT_EQ(rest["tax"], 1100);  // 35 tenge less January's 24
  EXPECT_FALSE(rest.contains("threshold_month"));
  EXPECT_FALSE(rest.contains("annual_income"));
  EXPECT_EQ(rest["by_point"][0]["form_income"], 600);
  EXPECT_EQ(rest["by_point"][0]["share"], "1");
}

TEST(SimplifiedTax, ARangeAcrossHalfYearsIsTheDifferenceOfWholeTengeTaxes) {
  const json operations = {sale("2026-02-10", 1300), sale("2026-04-10", 1300), sale("2026-08-10", 2500)};
  const json result = simplified_tax(operations, json::array(), "2026-03-01", "2026-10-31", {}, {}, no_main_point);
  // (26 tenge: 1) − (13 tenge: 1) + (25 tenge: 1); the range's own 38 tenge would give 2.
  EXPECT_EQ(result["income"], 3800);
  EXPECT_EQ(result["tax"], 100);
  ASSERT_EQ(result["by_point"].size(), 1u);
  EXPECT_EQ(result["by_point"][0]["form_income"], 38);
  EXPECT_EQ(result["by_point"][0]["tax"], 100);
}

// Over a range of years each half-year's payroll counts from the month its
// own year's income passed the threshold, sales of the year's first half included.
TEST(SimplifiedTax, EachYearOfALongRangeHasItsOwnThreshold) {
  const json operations = {sale("2026-02-10", 120'000), sale("2026-08-10", 50'000), sale("2027-03-10", 60'000),
                           sale("2027-08-10", 60'000), sale("2028-01-10", 10'000)};
  json payroll = json::array();
  for (const char* month : {"2026-05", "2026-09", "2027-06", "2027-09", "2028-01"}) {
    payroll.push_back(accrual(std::string(month) + "-01", std::string(month) + "-28", 1'000));
  }
  const json result = simplified_tax(operations, payroll, "2026-07-01", "2028-06-30", small_limits, {}, no_main_point);
  EXPECT_EQ(result["income"], 180'000);
  // 2026 passed in February, 2027 in August (over its March sale), 2028 never.
  EXPECT_EQ(result["eligible_payroll"], 2'000);
}

TEST(SimplifiedTax, RefundsMoveToTheirSalesHalfYear) {
  json refund = sale("2026-07-20", 50'000, "", "refund");
  refund["original_date"] = "2026-05-10";
  const json operations = {sale("2026-05-10", 100'000), sale("2026-07-05", 10'000), refund};
  const json second = simplified_tax(operations, json::array(), "2026-07-01", "2026-12-31", {}, {}, no_main_point);
  EXPECT_EQ(second["income"], 10000);
  EXPECT_EQ(second["refund_warnings"], json::array());
  EXPECT_EQ(second["adjustments"],
            (json{{{"date", "2026-07-20"}, {"original_date", "2026-05-10"}, {"amount", 50000}}}));
  EXPECT_EQ(simplified_tax(operations, json::array(), "2026-01-01", "2026-06-30", {}, {}, no_main_point)["income"],
            50000);

  refund.erase("original_date");
  const json unmoved = simplified_tax({sale("2026-05-10", 100'000), sale("2026-07-05", 10'000), refund}, json::array(),
                                      "2026-07-01", "2026-12-31", {}, {}, no_main_point);
  EXPECT_EQ(unmoved["income"], -40000);
  EXPECT_EQ(unmoved["tax"], 0);
  const std::string overdrawn = "2026-07: возвраты превышают доход полугодия. Проверьте даты исходной реализации.";
  EXPECT_EQ(unmoved["refund_warnings"], json{overdrawn});
  EXPECT_EQ(
      unmoved["warnings"],
      (json{overdrawn, "Одна из точек имеет отрицательную сумму реализации. Проверьте возвраты и привязку к точке."}));
  // A refund of a sale of the same half-year stays where it is.
  json same_half = sale("2026-03-20", 5'000, "", "refund");
  same_half["original_date"] = "2026-02-01";
  EXPECT_EQ(simplified_tax(json::array({same_half}), json::array(), "2026-01-01", "2026-06-30", {}, {},
                           no_main_point)["income"],
            -5000);
}

// Sales after the range, known by their id, day and amount without their
// records, count as the records would: in the half-year nets that move a
// refund back, and nowhere else.
TEST(SimplifiedTax, SalesKnownWithoutTheirRecordsCountAsTheirRecordsWould) {
  json operations = json::array();
  std::vector<KnownSale> known;
  json records = json::array();
  const auto add = [&](json operation, bool knowable) {
    operation["id"] = static_cast<std::int64_t>(operations.size() + 1);
    operations.push_back(operation);
    if (knowable) {
      known.push_back({operation["id"], day_number(operation["date"].get<std::string>()), operation["amount"]});
    } else {
      records.push_back(operation);
    }
  };
  json refund = sale("2026-08-20", 900'000, "Б", "refund");
  refund["original_date"] = "2026-03-10";
  add(sale("2026-01-15", 2'000'000, "А"), false);
  add(sale("2026-03-10", 3'000'000, "Б"), false);
  add(sale("2026-04-02", 1'000'000, "А"), true);
  add(sale("2026-03-28", 700'000, "А", "sale"), false);
  add(sale("2026-06-30", 400'000, "Б"), true);
  add(refund, false);
  add(sale("2026-08-21", 100'000, "А"), true);
  add(sale("2027-01-05", 50'000, "Б"), true);
  const json payroll = {accrual("2026-03-01", "2026-03-31", 100'000)};
  for (const auto& [from, to] : {std::pair{"2026-03-01", "2026-03-31"}, std::pair{"2026-01-01", "2026-03-31"}}) {
    const json whole = simplified_tax(operations, payroll, from, to, small_limits, {}, no_main_point);
    EXPECT_EQ(simplified_tax(records, payroll, from, to, small_limits, {}, no_main_point, known), whole) << from;
  }
}

TEST(SimplifiedTax, PointsShareTheReductionAndTheRoundedTotals) {
  const json even = simplified_tax({sale("2026-03-01", 10'000'050, "A"), sale("2026-03-02", 10'000'050, "B")},
                                   json::array(), "2026-01-01", "2026-06-30", {}, {}, no_main_point);
  EXPECT_EQ(even["by_point"][0]["form_income"], 100001);
  EXPECT_EQ(even["by_point"][1]["form_income"], 100000);
  EXPECT_EQ(even["by_point"][0]["share"], "0.5");

  // A point with a negative net takes no part of the reduction.
  const json operations = {sale("2026-01-10", 300'000, "A"), sale("2026-01-12", 20'000, "B", "refund")};
  const json payroll = json::array({accrual("2026-01-01", "2026-01-31", 50'000)});
  const json result = simplified_tax(operations, payroll, "2026-01-01", "2026-06-30", small_limits, {}, no_main_point);
  EXPECT_EQ(result["income"], 280000);
  EXPECT_EQ(result["reduction"], 50000);
  EXPECT_EQ(result["by_point"][0]["reduction"], 50000);
  EXPECT_EQ(result["by_point"][1]["reduction"], 0);
  EXPECT_EQ(result["by_point"][1]["share"], "0");
  EXPECT_EQ(result["by_point"][1]["form_taxable"], -200);
  EXPECT_EQ(result["by_point"][1]["tax"], 0);
  EXPECT_EQ(result["tax"], 10000);  // 4 % of 2,500 tenge
  EXPECT_EQ(result["warnings"],
            json{"Одна из точек имеет отрицательную сумму реализации. Проверьте возвраты и привязку к точке."});
}

TEST(SimplifiedTax, NoSalesInTheRangeStillReportsThePayroll) {
  const json result = simplified_tax(json::array({sale("2026-01-10", 200'000)}),
                                     json::array({accrual("2026-08-01", "2026-08-31", 30'000)}), "2026-07-01",
                                     "2026-12-31", small_limits, {}, no_main_point);
  EXPECT_EQ(result["income"], 0);
  EXPECT_EQ(result["reduction"], 0);
  EXPECT_EQ(result["tax"], 0);
  EXPECT_EQ(result["by_point"], json::array());
  EXPECT_EQ(result["eligible_payroll"], 30000);
  EXPECT_EQ(result["threshold_month"], "2026-01");
  EXPECT_EQ(result["annual_income"], 200000);
}

TEST(SimplifiedTax, TheYearsLimitIsWarnedOnce) {
  const json operations = {sale("2026-01-05", 300'000), sale("2026-02-03", 300'000), sale("2026-08-01", 100'000)};
  const json year =
      simplified_tax(operations, json::array(), "2026-01-01", "2026-12-31", small_limits, {}, no_main_point);
  const std::string passed =
      "2026-02-03. Годовой доход превысил предел СНР 5000 ₸. Для подачи 910.00 уточните период применения режима и "
      "состав доходов.";
  EXPECT_EQ(year["regime_warnings"], json{passed});
  EXPECT_EQ(year["warnings"], json{passed});
  EXPECT_EQ(year["income"], 700000);
}

TEST(SimplifiedTax, OnlyTaxableSalesCount) {
  json untaxed = sale("2026-01-10", 1'000'000);
  untaxed["taxable"] = false;
  const json operations = {untaxed, sale("2026-01-11", 7'000'000, "", "expense"),
                           sale("2026-01-12", 20'000, "", "sale"), sale("2026-01-13", 5'000, "", "refund")};
  EXPECT_EQ(simplified_tax(operations, json::array(), "2026-01-01", "2026-06-30", {}, {}, no_main_point)["income"],
            15000);
  EXPECT_EQ(thrown_text<std::invalid_argument>([] {
              simplified_tax(json::array({sale("10.01.2026", 1)}), json::array(), "2026-01-01", "2026-06-30", {}, {},
                             no_main_point);
            }),
            "Укажите дату ГГГГ-ММ-ДД.");
  EXPECT_EQ(thrown_text<std::invalid_argument>([] {
              simplified_tax(json::array(), json::array(), "2026-02-01", "2026-01-01", {}, {}, no_main_point);
            }),
            "Дата окончания раньше даты начала.");
}

// A sale whose date or amount cannot be read, or a refund whose original
// sale's date cannot, fails with the operation itself, for the caller to name it.
TEST(SimplifiedTax, AnUnreadableOperationComesWithItsFailure) {
  json refund = sale("2026-01-13", 5'000, "", "refund");
  refund["original_date"] = "2025-12-x";
  const std::pair<json, const char*> failures[] = {
      {sale("2026-1-12", 20'000), "Укажите дату ГГГГ-ММ-ДД."},
      {{{"date", "2026-01-12"}, {"amount", "20 000"}, {"kind", "sale"}}, "Для расчёта требуется целое значение."},
      {refund, "Укажите дату ГГГГ-ММ-ДД."},
  };
  for (const auto& [bad, message] : failures) {
    const json operations = {sale("2026-01-10", 1'000), bad, sale("2026-01-14", 1'000)};
    try {
      simplified_tax(operations, json::array(), "2026-01-01", "2026-06-30", {}, {}, no_main_point);
      ADD_FAILURE() << message;
    } catch (const RecordFailure& failure) {
      EXPECT_STREQ(failure.what(), message);
      EXPECT_EQ(failure.kind(), RecordKind::operation);
      EXPECT_EQ(failure.record(), bad);
    }
  }
}

// A large book's sales are read in parts at once, but taken in their order:
// the first record that cannot be read is the one named, whichever part it
// lies in, and the sales come in the order of the operations.
TEST(SimplifiedTax, ALargeBookFailsAtItsFirstUnreadableSale) {
  json operations = json::array();
  for (int i = 0; i < 20'000; ++i) {
    operations.push_back(sale(i % 2 == 0 ? "2026-01-10" : "2026-07-10", 100 + i, i % 3 == 0 ? "A" : "B",
                              i % 7 == 0 ? "refund" : "income"));
  }
  const MatchedSales matched = match_refunds(operations);
  ASSERT_EQ(matched.sales.size(), operations.size());
  for (std::size_t i = 0; i < operations.size(); ++i) {
    ASSERT_EQ(matched.sales[i].operation, &operations[i]) << i;
    ASSERT_EQ(matched.sales[i].amount, (i % 7 == 0 ? -1 : 1) * static_cast<std::int64_t>(100 + i)) << i;
    ASSERT_EQ(*matched.sales[i].point, i % 3 == 0 ? "A" : "B") << i;
  }
  for (const std::vector<std::size_t>& bad : {std::vector<std::size_t>{17'000}, {17'000, 3'000}, {19'999, 12'345}}) {
    json damaged = operations;
    for (const std::size_t at : bad) damaged[at]["date"] = "2026-13-" + std::to_string(at % 10);
    const std::size_t first = *std::min_element(bad.begin(), bad.end());
    try {
      match_refunds(damaged);
      ADD_FAILURE() << first;
    } catch (const RecordFailure& failure) {
      EXPECT_EQ(failure.record(), damaged[first]) << first;
    }
  }
}

TEST(SimplifiedTax, RatesComeFromThePointOrTheRulesOfTheDay) {
  std::map<std::string, int> asked;
  const RulesProvider rules = [&](const std::string& date) {
    ++asked[date];
    return json{{"snr", "2"}};
  };
  const PointRateProvider point_rates = [](const std::string& point, const std::string&) {
    if (point == "A") return json("1.5");
    if (point == "C") return json("");
    return json();
  };
  const json operations = {sale("2026-01-10", 100'000, "A"), sale("2026-01-10", 100'000, "B"),
                           sale("2026-01-10", 100'000, "B"), sale("2026-01-11", 100'000, "C")};
  const json result =
      simplified_tax(operations, json::array(), "2026-01-01", "2026-06-30", rules, point_rates, no_main_point);
  ASSERT_EQ(result["by_point"].size(), 3u);
  EXPECT_EQ(result["by_point"][0]["rate"], "1.5");
  EXPECT_EQ(result["by_point"][1]["rate"], "2");
  EXPECT_EQ(result["by_point"][1]["income"], 200000);
  EXPECT_EQ(result["by_point"][2]["rate"], "2");
  EXPECT_EQ(result["tax"], 1500 + 4000 + 2000);
  // Once for the year's limits and once per date of a sale without a rate of its own.
  EXPECT_EQ(asked, (std::map<std::string, int>{{"2026-01-01", 1}, {"2026-01-10", 1}, {"2026-01-11", 1}}));
}

TEST(SimplifiedTax, TheMainPointIsTheProprietorsOwnPlace) {
  // Sales stored before the main point had a name carry no point; later ones name it.
  const json operations = {sale("2026-01-10", 100'000), sale("2026-02-10", 200'000, "M"),
                           sale("2026-03-10", 50'000, "M", "refund"), sale("2026-03-11", 300'000, "Other"),
                           sale("2026-08-10", 40'000, "M")};
  const RulesProvider rules = [](const std::string&) { return json{{"snr", "4"}}; };
  struct Place {
    std::string point;
    std::string rate;
    std::int64_t income;
  };
  struct Case {
    std::string main_point;
    std::string from;
    std::string to;
    std::vector<Place> places;
    std::int64_t tax;
  };
  const Case cases[] = {
      // One place at the main point's own rate, whichever way a sale names it.
      {"M", "2026-01-01", "2026-06-30", {{"", "3", 250'000}, {"Other", "4", 300'000}}, 7'500 + 12'000},
      // A range over two half-years adds the same one place.
      {"M", "2026-01-01", "2026-12-31", {{"", "3", 290'000}, {"Other", "4", 300'000}}, 7'500 + 12'000 + 1'200},
      // Without a main point a named point stays its own.
      {"",
       "2026-01-01",
       "2026-06-30",
       {{"", "4", 100'000}, {"M", "3", 150'000}, {"Other", "4", 300'000}},
       4'000 + 4'500 + 12'000},
      // The main point renamed: sales under the old name are another point's.
      {"Other", "2026-01-01", "2026-06-30", {{"", "4", 400'000}, {"M", "3", 150'000}}, 16'000 + 4'500},
  };
  for (const Case& c : cases) {
    std::set<std::string> asked;
    const PointRateProvider point_rates = [&](const std::string& point, const std::string&) {
      asked.insert(point);
      return point == "M" ? json("3") : json();
    };
    const json result = simplified_tax(operations, json::array(), c.from, c.to, rules, point_rates, c.main_point);
    const std::string label = "main point «" + c.main_point + "», " + c.from + " to " + c.to;
    ASSERT_EQ(result["by_point"].size(), c.places.size()) << label << ": " << result["by_point"].dump();
    for (std::size_t i = 0; i < c.places.size(); ++i) {
      EXPECT_EQ(result["by_point"][i]["point"], c.places[i].point) << label;
      EXPECT_EQ(result["by_point"][i]["rate"], c.places[i].rate) << label;
      EXPECT_EQ(result["by_point"][i]["income"], c.places[i].income) << label;
    }
    EXPECT_EQ(result["tax"], c.tax) << label;
    // The own place's rate is asked for by the main point's name only.
    EXPECT_EQ(asked.count("") == 0, !c.main_point.empty()) << label;
  }
}

}  // namespace
}  // namespace soleprop
