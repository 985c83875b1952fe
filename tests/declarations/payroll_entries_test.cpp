#include "declarations/payroll_entries.h"

#include <gtest/gtest.h>

#include "test_support.h"

namespace soleprop {
namespace {

using testing::thrown_text;

// A March accrual paid in April, a regular April accrual and a single-payment one.
json sample_rows() {
  return json::parse(R"([
    {"month": "2026-03", "payment_date": "2026-04-05", "gross": 100000, "iit": 10000, "opv": 9000, "so": 3000,
     "oppv": 500, "oppv_base": 100000, "taxable": 80000},
    {"month": "2026-04", "paid_date": "2026-04-30", "gross": 200000, "iit": 20000, "opv": 18000, "so": 6000},
    {"date": "2026-04-15", "payment_date": "", "paid_date": "2026-05-10", "method": "unified", "gross": 300000,
     "ep": 30000, "iit": 7, "oppv": 1000, "oppv_base": 300000}
  ])");
}

TEST(PayrollEntries, MonthsAndTheSinglePaymentMark) {
  const json rows = sample_rows();
  const auto entries = payroll_entries(rows, 2026);
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[0].record, &rows[0]);
  EXPECT_EQ(entries[0].month, "2026-03");
  EXPECT_EQ(entries[0].paid_month, "2026-04");
  EXPECT_EQ(entries[1].paid_month, "2026-04");  // from paid_date when there is no payment date
  EXPECT_EQ(entries[2].month, "2026-04");       // from the date when there is no month
  EXPECT_EQ(entries[2].paid_month, "2026-05");
  EXPECT_FALSE(entries[0].unified);
  EXPECT_TRUE(entries[2].unified);
  EXPECT_TRUE(payroll_entries(json::parse(R"([{"month": 4, "unified": true}])"), 2026)[0].unified);
  EXPECT_EQ(payroll_entries(json::parse(R"([{"month": 4, "unified": true}])"), 2026)[0].month, "2026-04");
  EXPECT_TRUE(payroll_entries(json(), 2026).empty());
  EXPECT_EQ(thrown_text<std::invalid_argument>(
                [] { payroll_entries(json::parse(R"([{"month": "2026-04", "paid_date": "05.05.2026"}])"), 2026); }),
            "Дата должна быть в формате ГГГГ-ММ-ДД.");
}

TEST(PayrollEntries, EachLinePicksItsMonthAndRegime) {
  const json rows = sample_rows();
  const auto entries = payroll_entries(rows, 2026);
  const json first = quarter_sums(entries, 2026, 1, payroll_tax_lines);
  const json second = quarter_sums(entries, 2026, 4, payroll_tax_lines);
  EXPECT_EQ(first.size(), 9u);
  // Income tax and pension contributions count in the month of payment, the rest in the accrual month.
  EXPECT_EQ(first["_001"]["total"], 0);
  EXPECT_EQ(second["_001"], json::parse(R"({"I": 300, "II": 0, "III": 0, "total": 300})"));
  EXPECT_EQ(second["_002"]["I"], 270);
  EXPECT_EQ(first["_008"]["III"], 30);
  EXPECT_EQ(second["_008"]["I"], 60);
  // The voluntary contribution counts for every entry, the single payment only on its own line.
  EXPECT_EQ(second["_003"]["I"], 10);
  EXPECT_EQ(second["_015"]["I"], 300);
  EXPECT_EQ(second["_005"]["total"], 0);
  const json bases = quarter_sums(entries, 2026, 4, payroll_base_lines);
  EXPECT_EQ(bases.size(), 10u);
  EXPECT_EQ(bases["_001"]["I"], 2000);  // the single-payment gross is not here
  EXPECT_EQ(bases["_003"]["I"], 200);   // nor its income tax
  EXPECT_EQ(bases["_007"]["I"], 3000);  // gross paid in April: the March accrual and the April one
  EXPECT_EQ(bases["_010"]["I"], 3000);
  EXPECT_EQ(quarter_sums(entries, 2026, 1, payroll_base_lines)["_010"]["III"], 1000);
}

TEST(PayrollEntries, AccrualsOwedAtTheStartOfAMonth) {
  const json rows = json::parse(R"([
    {"month": "2026-03", "paid_date": "2026-04-01"},
    {"month": "2026-03", "paid_date": "2026-06-30"},
    {"month": "2026-02"},
    {"month": "2026-03", "paid_date": "2026-03-31"},
    {"month": "2026-03", "unified": true},
    {"month": "2026-04"}
  ])");
  const auto entries = payroll_entries(rows, 2026);
  const auto open = open_entries(entries, "2026-04");
  ASSERT_EQ(open.size(), 3u);
  EXPECT_EQ(open[0].record, &rows[0]);
  EXPECT_EQ(open[1].record, &rows[1]);
  EXPECT_EQ(open[2].record, &rows[2]);
  EXPECT_EQ(count_unpaid_entries(entries), 3);
}

TEST(PayrollEntries, SumsAndPredicates) {
  const json rows = sample_rows();
  const auto entries = payroll_entries(rows, 2026);
  EXPECT_EQ(sum_payments(entries, "gross", "", false, -1), 600000);
  EXPECT_EQ(sum_payments(entries, "gross", "2026-04", false, 0), 200000);
  EXPECT_EQ(sum_payments(entries, "gross", "2026-04", true, 0), 300000);
  EXPECT_EQ(sum_payments(entries, "gross", "", false, 1), 300000);
  EXPECT_EQ(sum_payments(entries, "", "", false, -1), 0);
  EXPECT_TRUE(any_single_payment(entries));
  EXPECT_TRUE(any_entry_in_period(entries, "2026-05"));
  EXPECT_FALSE(any_entry_in_period(entries, "2027"));
  const std::vector<PayrollEntry> single(entries.begin() + 2, entries.end());
  EXPECT_FALSE(any_single_payment(std::vector<PayrollEntry>(entries.begin(), entries.begin() + 2)));
  EXPECT_TRUE(any_regular_or_oppv(single));  // its voluntary contribution
  json plain = rows[2];
  plain["oppv"] = 0;
  EXPECT_FALSE(any_regular_or_oppv(payroll_entries(json::array({plain}), 2026)));
  // Sums refuse an overflow instead of wrapping round.
  const json huge = json::parse(R"([{"month": "2026-04", "gross": 9223372036854775807}, {"month": "2026-04", "gross": 1}])");
  EXPECT_EQ(thrown_text<std::overflow_error>(
                [&] { quarter_sums(payroll_entries(huge, 2026), 2026, 4, payroll_base_lines); }),
            "Превышен допустимый диапазон суммы.");
}

}  // namespace
}  // namespace soleprop
