#include "tax/profit_summary.h"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace soleprop
