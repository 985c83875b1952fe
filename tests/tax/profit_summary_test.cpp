#include "tax/profit_summary.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <stdexcept>
#include <vector>

#include "core/record_failure.h"

#include "test_support.h"

namespace soleprop {
namespace {

using testing::thrown_text;

json operation(const std::string& kind, const std::string& date, std::int64_t amount) {
  return {{"kind", kind}, {"date", date}, {"amount", amount}};
}

json spread(json record, const std::string& start, const std::string& end) {
  record["accrual_start"] = start;
  record["accrual_end"] = end;
  return record;
}

const json tax_result = {{"tax", 12'000}, {"refund_warnings", {"2026-01: возвраты"}}};

TEST(ProfitSummary, IncomeLessExpensesPayrollOwnerAndTax) {
  json untracked = operation("expense", "2026-01-20", 99'999);
  untracked["affects_profit"] = false;
  const json operations = {
      operation("income", "2026-01-10", 1'000'000),
      operation("refund", "2026-01-15", 100'000),
      operation("sale", "2026-02-01", 5'000'000),  // outside the range, whatever its accrual reads
      spread(operation("expense", "2026-01-05", 300'000), "2026-01-01", "2026-03-31"),
      operation("fee_refund", "2026-01-07", 50'000),
      operation("depreciation", "2026-05-01", 70'000),  // listed with 0
      untracked,
      operation("transfer", "2026-01-08", 123'456),
  };
  const json payroll = {spread({{"date", "2026-01-31"}, {"total_cost", 3'100}}, "2026-01-01", "2026-01-31"),
                        spread({{"date", "2026-02-28"}, {"total_cost", 9'999}}, "2026-02-01", "2026-02-28")};
  const json owner = json::array({spread({{"date", "2026-01-31"}, {"total", 2'000}}, "2026-01-01", "2026-01-31")});
  const json profit = profit_summary(operations, payroll, owner, "2026-01-01", "2026-01-31", tax_result);
  // 31 of the 90 days of 300,000, and the fee refund lowers "fee" where no fee exists.
  EXPECT_EQ(profit, (json{{"income", 900000},
                          {"expenses_by_kind", {{"depreciation", 0}, {"expense", 103333}, {"fee", -50000}}},
                          {"expenses", 53333},
                          {"payroll", 3100},
                          {"owner", 2000},
                          {"tax", 12000},
                          {"expenses_total", 70433},
                          {"profit", 829567},
                          {"warnings", tax_result["refund_warnings"]}}));
}

TEST(ProfitSummary, MalformedRecordsFail) {
  // A sale's date is read even outside the range.
  EXPECT_EQ(thrown_text<std::invalid_argument>([] {
              profit_summary(json::array({operation("income", "2025-13-01", 1)}), json::array(), json::array(),
                             "2026-01-01", "2026-01-31", tax_result);
            }),
            "Укажите действительную календарную дату.");
  EXPECT_EQ(thrown_text<std::invalid_argument>([] {
              profit_summary(json::array({spread(operation("cost", "2026-01-05", 1), "2026-01-05", "2026-01-01")}),
                             json::array(), json::array(), "2026-01-01", "2026-01-31", tax_result);
            }),
            "Дата окончания раньше даты начала.");
  EXPECT_EQ(thrown_text<std::invalid_argument>([] {
              profit_summary(json::array({operation("fee", "2026-01-05", 1)}), json::array(),
                             json::array({{{"date", "2026-01-31"}, {"total", "1.5"}}}), "2026-01-01", "2026-01-31",
                             tax_result);
            }),
            "Для расчёта требуется целое значение.");
}

// A large book is read in parts at once and added up in its order: its
// figures, its first unreadable record and an overflow before it are those of
// a reading one by one.
TEST(ProfitSummary, ALargeBookIsAddedUpInItsOrder) {
  json operations = json::array();
  for (int i = 0; i < 20'000; ++i) {
    operations.push_back(operation(i % 5 == 0 ? "expense" : i % 5 == 1 ? "refund" : "income", "2026-01-10", i));
  }
  // Incomes are every i but the expenses (i % 5 == 0) and the refunds (i % 5 == 1).
  std::int64_t income = 0;
  std::int64_t expenses = 0;
  std::int64_t read_income = 0;  // of those that i % 5 == 3 names
  for (std::int64_t i = 0; i < 20'000; ++i) {
    if (i % 5 == 0) expenses += i;
    income += i % 5 == 0 ? 0 : i % 5 == 1 ? -i : i;
    if (i % 5 == 3) read_income += i;
  }
  const json profit = profit_summary(operations, json::array(), json::array(), "2026-01-01", "2026-01-31", tax_result);
  EXPECT_EQ(profit["income"], income);
  EXPECT_EQ(profit["expenses"], expenses);
  // Only the operations `reads` names count.
  const json read = profit_summary(operations, json::array(), json::array(), "2026-01-01", "2026-01-31", tax_result,
                                   [](std::size_t i) { return i % 5 == 3; });
  EXPECT_EQ(read["income"], read_income);
  EXPECT_EQ(read["expenses"], 0);

  for (const std::vector<std::size_t>& bad : {std::vector<std::size_t>{17'000}, {17'000, 3'000}, {19'999, 12'345}}) {
    json damaged = operations;
    for (const std::size_t at : bad) damaged[at]["date"] = "2026-13-" + std::to_string(at % 10);
    const std::size_t first = *std::min_element(bad.begin(), bad.end());
    try {
      profit_summary(damaged, json::array(), json::array(), "2026-01-01", "2026-01-31", tax_result);
      ADD_FAILURE() << first;
    } catch (const RecordFailure& failure) {
      EXPECT_EQ(failure.record(), damaged[first]) << first;
    }
    // An overflow of the sum before the first unreadable record is the failure.
    damaged[first - 1]["amount"] = std::numeric_limits<std::int64_t>::max();
    damaged[first - 1]["kind"] = "income";
    EXPECT_EQ(thrown_text<std::overflow_error>([&] {
                profit_summary(damaged, json::array(), json::array(), "2026-01-01", "2026-01-31", tax_result);
              }),
              "Превышен допустимый диапазон суммы.")
        << first;
  }
}

}  // namespace
}  // namespace soleprop
