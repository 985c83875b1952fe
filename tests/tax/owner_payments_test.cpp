/*
 * Checks the monthly contributions an owner pays for themselves. The month's taxable income is
 * gathered from the operations, a base is chosen or checked against it, and contributions follow
 * from that base and the owner's status. A small wrapper fixes the month to March 2026 and the
 * rules to the built-in values, so a test varies the operations, the owner's settings or the
 * person. Amounts are in tiyn.
 */
#include "tax/owner_payments.h"

#include <gtest/gtest.h>

#include "expect_members.h"
#include "tax/calculation_defaults.h"
#include "test_support.h"

namespace soleprop {
namespace {

using testing::expect_members;
using testing::thrown_text;

json income(const std::string& date, std::int64_t amount, const std::string& kind = "income") {
  return {{"date", date}, {"amount", amount}, {"kind", kind}};
}

const json profile = {{"owner_birth", "1985-04-01"}};
const json sales = json::array({income("2026-03-05", 200'000'000)});

// The person comes last because most tests keep the ordinary profile, born after 1975 and without
// benefits.
json payments(const json& operations, const json& owner, const json& person = profile) {
  return owner_month("2026-03", operations, person, owner, calculation_defaults());
}

TEST(OwnerMonth, BasesAndPayments) {
  // Without a chosen base one minimum wage of 8,500,000 is used, not the income of 200,000,000.
  // From it follow 10% opv, 3.5% opvr and 5% so. The vosms base is 1.4 minimum wages, 11,900,000,
  // and 5% of that is 595,000.
  expect_members(payments(sales, json::object()), {{"base", 8500000},
                                                   {"opv_base", 8500000},
                                                   {"opv", 850000},
                                                   {"opvr_base", 8500000},
                                                   {"opvr", 297500},
                                                   {"so_base", 8500000},
                                                   {"so", 425000},
                                                   {"vosms_base", 11900000},
                                                   {"vosms", 595000},
                                                   {"total", 2167500},
                                                   {"income", 200000000},
                                                   {"month", "2026-03"},
                                                   {"date", "2026-03-31"},
                                                   {"accrual_start", "2026-03-01"},
                                                   {"accrual_end", "2026-03-31"}});
  // The so base stops at seven minimum wages, 59,500,000, while opv and opvr follow the full
  // chosen base. The vosms payment does not depend on the choice, so the total is 10,000,000 +
  // 3,500,000 + 2,975,000 + 595,000.
  expect_members(payments(sales, {{"base", 100'000'000}}),
                 {{"opv", 10000000}, {"opvr", 3500000}, {"so_base", 59500000}, {"so", 2975000}, {"total", 17070000}});
  // No income: only the health insurance, or the voluntary pension contribution on one minimum wage.
  expect_members(payments(json::array(), json::object()),
                 {{"base", 0}, {"opv", 0}, {"opvr", 0}, {"so", 0}, {"vosms", 595000}, {"total", 595000}});
  expect_members(payments(json::array(), {{"voluntary_opv", true}}),
                 {{"base", 8500000}, {"opv", 850000}, {"opvr", 0}, {"so", 0}, {"vosms", 595000}});
  // A base of one minimum wage is accepted above a smaller income.
  EXPECT_EQ(payments(json::array({income("2026-03-05", 5'000'000)}), {{"base", 8'500'000}})["base"], 8500000);
  // Born before 1975: no employer's pension contribution.
  expect_members(payments(sales, json::object(), {{"owner_birth", "1970-06-01"}}), {{"opvr_base", 0}, {"opvr", 0}});
}

TEST(OwnerMonth, TheMonthsIncome) {
  json untaxed = income("2026-03-06", 50'000'000);
  untaxed["taxable"] = false;
  // Counted are the income of 1,000,000 and the refund of 300,000 against it. April's income, the
  // expense and the untaxed income stay out.
  const json operations =
      json::array({income("2026-03-05", 1'000'000), income("2026-03-07", -300'000, "refund"),
                   income("2026-04-01", 9'000'000), income("2026-03-08", 7'000'000, "expense"), untaxed});
  EXPECT_EQ(payments(operations, json::object())["income"], 700000);
  // A refund lowers the income whether it is stored as a negative or a positive amount, and the
  // result stops at zero: 100 less 500 is not -400.
  EXPECT_EQ(
      payments(json::array({income("2026-03-05", 100), income("2026-03-06", 500, "refund")}), json::object())["income"],
      0);
}

TEST(OwnerMonth, SuspendedOrNotYetActive) {
  for (const json& person : {profile, json{{"owner_birth", "1985-04-01"}, {"active_from", "2026-04-01"}}}) {
    // The two causes are tried apart: the suspended flag goes with the ordinary profile, while the
    // person who becomes active in April gets no flag.
    const json owner = person.contains("active_from") ? json::object() : json{{"suspended", true}};
    // The income and the general base are still reported; it is the bases of the separate
    // contributions that fall to zero.
    expect_members(payments(sales, owner, person), {{"opv_base", 0},
                                                    {"opvr_base", 0},
                                                    {"so_base", 0},
                                                    {"vosms_base", 0},
                                                    {"total", 0},
                                                    {"income", 200000000},
                                                    {"base", 8500000}});
  }
}

TEST(OwnerMonth, PensionInsideTheMonth) {
  json pensioner = profile;
  pensioner["benefits"] = {{"periods", json::array({{{"kind", "pension_age"}, {"from", "2025-01-01"}, {"to", ""}}})}};
  expect_members(payments(sales, json::object(), pensioner),
                 {{"opv", 0}, {"opvr", 0}, {"so", 0}, {"vosms", 0}, {"total", 0}});

  // With the pension starting mid-month, opv, opvr and so depend on which side of the 16th the
  // income falls. The health insurance is dropped for the whole month in both cases.
  pensioner["benefits"]["periods"][0]["from"] = "2026-03-16";
  // All the income falls after the pension began.
  expect_members(payments(json::array({income("2026-03-20", 200'000'000)}), json::object(), pensioner),
                 {{"opv_base", 0}, {"opvr_base", 0}, {"so_base", 0}, {"vosms_base", 0}, {"total", 0}});
  // All of it before: the usual payments, without the health insurance.
  expect_members(payments(sales, json::object(), pensioner),
                 {{"opv", 850000}, {"opvr", 297500}, {"so", 425000}, {"vosms", 0}, {"total", 1572500}});
}

TEST(OwnerMonth, Refusals) {
  // The base may not exceed the income of 200,000,000, apart from the single minimum wage accepted
  // in an earlier test.
  EXPECT_EQ(thrown_text<std::invalid_argument>([] {
              payments(sales, {{"base", 300'000'000}});
            }),
            "Выбранная база ИП превышает доход за месяц.");
  EXPECT_EQ(thrown_text<std::invalid_argument>([] {
              payments(json::array(), {{"base", 5'000'000}});
            }),
            "При нулевом доходе добровольные пенсионные взносы считаются с одной МЗП.");
  EXPECT_EQ(thrown_text<std::invalid_argument>([] { owner_contributions(-1, json::object(), json::object()); }),
            "Суммы должны быть целыми неотрицательными значениями в тиынах.");
  EXPECT_EQ(
      thrown_text<std::runtime_error>([] { owner_month("2026-3", sales, profile, json::object(), json::object()); }),
      "Укажите дату в формате ГГГГ-ММ-ДД.");
  // A minimum wage of a package or override that leaves the range is an overflow, not a wrapped base.
  EXPECT_EQ(thrown_text<std::overflow_error>([] {
              owner_month("2026-03", sales, profile, json::object(), {{"mzp", 100'000'000'000'000'000}});
            }),
            "Превышен допустимый диапазон суммы.");
}

}  // namespace
}  // namespace soleprop
