#include "tax/payroll_taxes.h"

#include <gtest/gtest.h>

#include "expect_members.h"
#include "tax/calculation_defaults.h"
#include "test_support.h"

namespace soleprop {
namespace {

using testing::expect_members;
using testing::thrown_text;

constexpr std::int64_t mzp = 8'500'000;  // one minimum wage of 2026, tiyn

TEST(PayrollTaxes, RegularWorkedExample) {
  const json result = payroll_taxes(30'000'000, json::object(), json::object());
  expect_members(result, {{"gross", 30000000},
                          {"opv", 3000000},
                          {"opvr", 1050000},
                          {"vosms", 600000},
                          {"oosms", 900000},
                          {"so_base", 27000000},
                          {"so", 1350000},
                          {"deduction", 12975000},
                          {"social_deduction", 0},
                          {"extra_deduction", 0},
                          {"taxable", 13425000},
                          {"iit", 1342500},
                          {"net", 25057500},
                          {"employer", 3300000},
                          {"total_cost", 33300000},
                          {"ep", 0},
                          {"oppv", 0},
                          {"oppv_base", 0},
                          {"method", "regular"},
                          {"opv_base", 30000000},
                          {"opvr_base", 30000000},
                          {"vosms_base", 30000000},
                          {"oosms_base", 30000000}});
}

TEST(PayrollTaxes, UnifiedWorkedExampleAndItsRounding) {
  const json person = {{"unified", true}};
  const json result = payroll_taxes(30'000'000, person, json::object());
  expect_members(result, {{"opv", 2998320},
                          {"opvr", 1049040},
                          {"vosms", 602640},
                          {"oosms", 900240},
                          {"so", 1346640},
                          {"iit", 543120},
                          {"ep", 7440000},
                          {"net", 25855920},
                          {"employer", 3295920},
                          {"taxable", 30000000},
                          {"deduction", 0},
                          {"method", "unified"}});

  // The six parts of 10.03 tenge round to 2.48 tenge, the payment to 2.49: the tiyn goes to opv.
  const json small = payroll_taxes(1003, person, json::object());
  expect_members(small, {{"ep", 249},
                         {"opv", 101},
                         {"opvr", 35},
                         {"vosms", 20},
                         {"oosms", 30},
                         {"so", 45},
                         {"iit", 18},
                         {"opvr_base", 1003},
                         {"so_base", 1003}});

  // Two largest parts tie: the difference lands on the first of them, opv.
  const json shares = {{"ep", "100"},
                       {"ep_share_opv", "25"},
                       {"ep_share_opvr", "25"},
                       {"ep_share_vosms", "10"},
                       {"ep_share_oosms", "10"},
                       {"ep_share_so", "0"},
                       {"ep_share_iit", "0"}};
  expect_members(payroll_taxes(2, person, shares), {{"ep", 1}, {"opv", 0}, {"opvr", 1}});
}

TEST(PayrollTaxes, BasesAndTheirLimits) {
  // Nothing taxable at all: the minimums never lift a zero base.
  expect_members(payroll_taxes(30'000'000, {{"non_taxable", 30'000'000}}, json::object()),
                 {{"opv_base", 0}, {"opvr_base", 0}, {"so_base", 0}, {"so", 0}, {"iit", 0}, {"net", 30000000}});
  // Below one minimum wage the employer's bases are raised to it, but not under the unified payment.
  expect_members(payroll_taxes(5'000'000, json::object(), json::object()),
                 {{"opv_base", 5000000}, {"opvr_base", mzp}, {"so_base", mzp}, {"so", 425000}});
  expect_members(payroll_taxes(5'000'000, {{"unified", true}}, json::object()),
                 {{"opvr_base", 5000000}, {"so_base", 5000000}});
  // Exempt from opv: nothing is deducted before the social contribution's base.
  expect_members(payroll_taxes(30'000'000, {{"exemptions", {"opv"}}}, json::object()),
                 {{"opv_base", 0}, {"opv", 0}, {"so_base", 30000000}});
  // Caps: 50 MZP for the pension contributions, 7 MZP for the social contribution.
  expect_members(payroll_taxes(1'000'000'000, {{"occupational", true}}, json::object()), {{"opv_base", 50 * mzp},
                                                                                          {"oppv_base", 50 * mzp},
                                                                                          {"oppv", 21250000},
                                                                                          {"so_base", 7 * mzp},
                                                                                          {"vosms_base", 20 * mzp},
                                                                                          {"oosms_base", 40 * mzp}});
  // Eligible income lowers a code's base, never raises it.
  expect_members(
      payroll_taxes(30'000'000, {{"eligible_income", {{"opv", 10'000'000}, {"so", 90'000'000}}}}, json::object()),
      {{"opv_base", 10000000}, {"so_base", 29000000}});
}

TEST(PayrollTaxes, OpvrFollowsTheBirthDate) {
  EXPECT_EQ(payroll_taxes(30'000'000, {{"birth_date", "1974-12-31"}}, json::object())["opvr_base"], 0);
  EXPECT_EQ(payroll_taxes(30'000'000, {{"birth_date", "1975-01-01"}}, json::object())["opvr_base"], 30000000);
  EXPECT_EQ(thrown_text<std::invalid_argument>([] {
              payroll_taxes(30'000'000, {{"birth_date", "01.01.1970"}}, json::object());
            }),
            "Укажите дату ГГГГ-ММ-ДД.");
}

TEST(PayrollTaxes, DeductionsOfTheYear) {
  const json rules = json::object();
  EXPECT_EQ(payroll_taxes(30'000'000, {{"basic_deduction", false}}, rules)["taxable"], 26400000);
  // 360 MRP of standard deductions already granted this year.
  expect_members(payroll_taxes(30'000'000, {{"prior_deductions", 155'700'000}}, rules),
                 {{"deduction", 0}, {"taxable", 26400000}});
  expect_members(payroll_taxes(30'000'000, {{"prior_deductions", 150'000'000}}, rules), {{"deduction", 5700000}});
  // The social deduction takes what is left of the year's ceiling, the extra deduction what is left of the income.
  expect_members(
      payroll_taxes(30'000'000,
                    {{"social_limit", 5'000'000}, {"prior_social", 2'000'000}, {"extra_deduction", 20'000'000}}, rules),
      {{"social_deduction", 3000000}, {"extra_deduction", 10425000}, {"taxable", 0}, {"iit", 0}});
  // Exempt from income tax: no tax and no social deduction, but the other deductions are reported.
  expect_members(
      payroll_taxes(30'000'000, {{"exemptions", {"iit"}}, {"social_limit", 5'000'000}, {"extra_deduction", 1'000'000}},
                    rules),
      {{"taxable", 0}, {"iit", 0}, {"social_deduction", 0}, {"deduction", 12975000}, {"extra_deduction", 1000000}});
}

TEST(PayrollTaxes, IncomeTaxAcrossTheYearsThreshold) {
  const json rules = with_calculation_defaults(json::object());
  // 0.5 + 1.5 rounded once is 2; rounding each part would give 3.
  EXPECT_EQ(income_tax(15, 5, rules), 2);
  const std::int64_t threshold = std::int64_t{8500} * 432'500;
  const json result = payroll_taxes(30'000'000, {{"prior_taxable", threshold - 5'000'005}}, rules);
  // 10 % of 5,000,005 and 15 % of the remaining 8,424,995, on the year's cumulative figures.
  EXPECT_EQ(result["iit"], 1763749);
}

TEST(PayrollTaxes, Failures) {
  const std::string negative = "Суммы должны быть целыми неотрицательными значениями в тиынах.";
  EXPECT_EQ(thrown_text<std::invalid_argument>([] { payroll_taxes(-1, json::object(), json::object()); }), negative);
  EXPECT_EQ(thrown_text<std::invalid_argument>([] {
              payroll_taxes(10, {{"prior_social", -1}}, json::object());
            }),
            negative);
  EXPECT_EQ(thrown_text<std::invalid_argument>([] {
              payroll_taxes(10, {{"non_taxable", 11}}, json::object());
            }),
            "Необлагаемая сумма превышает начисление.");
  EXPECT_EQ(thrown_text<std::invalid_argument>([] {
              payroll_taxes(10, {{"extra_deduction", 1.5}}, json::object());
            }),
            "Для расчёта требуется целое значение.");
  EXPECT_EQ(thrown_text<std::invalid_argument>([] {
              payroll_taxes(10, json::object(), {{"opv", "101"}});
            }),
            "Процент должен находиться в пределах от 0 до 100.");
  EXPECT_EQ(thrown_text<std::invalid_argument>([] {
              payroll_taxes(10, json::object(), {{"opv_max_mzp", -1}});
            }),
            "Множитель расчётного показателя должен быть неотрицательным.");
  // A huge minimum wage of a package or override is an overflow, not a wrapped product.
  EXPECT_EQ(thrown_text<std::overflow_error>([] {
              payroll_taxes(10, json::object(), {{"mzp", 100'000'000'000'000'000}});
            }),
            "Превышен допустимый диапазон суммы.");
}

TEST(CalculationDefaults, GivenRulesLieOverTheDefaults) {
  const json merged = with_calculation_defaults({{"mrp", 5000}, {"extra", "x"}});
  EXPECT_EQ(merged["mrp"], 5000);
  EXPECT_EQ(merged["mzp"], 85000);
  EXPECT_EQ(merged["extra"], "x");
  EXPECT_FALSE(merged.contains("disability_12_year_mrp"));
  EXPECT_EQ(with_calculation_defaults(json("text")), calculation_defaults());
  EXPECT_EQ(rate_of(merged, "ep_share_opv"), 40'300'000u);
}

}  // namespace
}  // namespace soleprop
