/*
 * Checks the payroll of several employees over several months, where one row depends on the rows
 * before it. Accruals are sorted first; then figures such as the yearly deduction, the social
 * deduction left and an error carry from row to row of the same person. Cards that share an IIN
 * count as one person. Problems with a person's tax data are written into the row, while an
 * accrual that cannot be read stops the whole calculation with an exception.
 */
#include "tax/payroll_rows.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "core/record_failure.h"
#include "expect_members.h"
#include "tax/calculation_defaults.h"
#include "tax/payroll_taxes.h"
#include "test_support.h"

namespace soleprop {
namespace {

using testing::expect_members;
using testing::thrown_text;

json card(std::int64_t id, const std::string& name, const std::string& iin, const std::string& birth = "1990-01-01") {
  return {{"id", id}, {"name", name}, {"iin", iin}, {"birth", birth}, {"point", "Магазин"}};
}

// An empty payment date means not yet paid. Tests add further members to this plain record, such
// as a benefit split or an assessment date.
json accrual(std::int64_t employee, const std::string& month, std::int64_t gross, const std::string& paid = "") {
  return {{"employee", employee}, {"month", month},    {"gross", gross},
          {"extra", 0},           {"basic", true},     {"oppv", false},
          {"unified", false},     {"paid_date", paid}, {"exemptions", json::array()}};
}

// The rules as the application would give them: the built-in 2026 values, none before 2026.
json rules_of(const std::string& date) {
  // Texts compare character by character, so a date in 2025 sorts before "2026", while a date in
  // 2026 is longer than that prefix and sorts after it.
  if (date < "2026") throw std::runtime_error("Нет проверенных правил на " + date.substr(0, 4) + " год.");
  // The two disability ceilings are passed in because the built-in values lack them.
  return with_calculation_defaults({{"disability_12_year_mrp", 5000}, {"disability_3_year_mrp", 882}});
}

const RulesProvider book_rules = rules_of;
const std::string aigul = "900101300001";

TEST(ComputePayroll, YearToDateFiguresCarryIntoLaterMonths) {
  // Only 40 MRP of standard deductions in the year: March takes 30, April the remaining 10.
  const RulesProvider rules = [](const std::string&) { return json{{"deduction_year_mrp", 40}}; };
  const json rows =
      compute_payroll(json::array({card(1, "Айгуль", aigul)}),
                      json::array({accrual(1, "2026-04", 30'000'000), accrual(1, "2026-03", 30'000'000)}), rules);
  ASSERT_EQ(rows.size(), 2u);
  const json& march = rows[0];
  // From a gross of 30,000,000 go 3,000,000 opv, 600,000 vosms and the deduction of 30 × 4325 ×
  // 100 = 12,975,000. That leaves 13,425,000 taxable, and 10% of it is the iit. The net takes off
  // the two contributions and the iit but not the deduction.
  expect_members(march, {{"month", "2026-03"},
                         {"opv", 3000000},
                         {"deduction", 12975000},
                         {"iit", 1342500},
                         {"net", 25057500},
                         {"opv_base", 30000000},
                         {"oppv_base", 0},
                         {"method", "regular"},
                         {"pension_category", false},
                         {"date", "2026-03-31"},
                         {"accrual_start", "2026-03-01"},
                         {"accrual_end", "2026-03-31"},
                         {"employee_name", "Айгуль"},
                         {"iin", aigul},
                         {"point", "Магазин"},
                         {"foreign_worker", false},
                         {"basic", true}});
  // The error and disability members are absent when they do not apply, so a reader must test for
  // the key rather than for an empty value.
  EXPECT_FALSE(march.contains("payroll_error"));
  EXPECT_FALSE(march.contains("disability_group"));
  // Ten MRP remain, 4,325,000, so 30,000,000 less 3,600,000 of contributions and that deduction
  // leaves 22,075,000 taxable.
  expect_members(rows[1], {{"deduction", 4325000}, {"taxable", 22075000}, {"iit", 2207500}});
}

TEST(ComputePayroll, AccrualsAreTakenInMonthPaymentAndEmployeeOrder) {
  // The IINs differ, so no two cards merge into one person.
  const json cards = json::array({card(1, "А", "1"), card(2, "Б", "2"), card(3, "В", "3"), card(4, "Г", "4")});
  const json accruals =
      json::array({accrual(1, "2026-04", 100), accrual(4, "2026-03", 100), accrual(3, "2026-03", 100, "2026-04-10"),
                   accrual(2, "2026-03", 100, "2026-04-05"), accrual(1, "2026-03", 100)});
  const json rows = compute_payroll(cards, accruals, book_rules);
  std::vector<std::int64_t> order;
  for (const auto& row : rows) order.push_back(row["employee"]);
  // Within March the paid accruals come first by payment date, employees 2 and 3. The unpaid ones
  // follow by employee, 1 and 4, and April comes last.
  EXPECT_EQ(order, (std::vector<std::int64_t>{2, 3, 1, 4, 1}));
  EXPECT_EQ(rows[0]["payment_date"], "2026-04-05");
}

TEST(ComputePayroll, CardsWithOneIinAreOnePerson) {
  const json cards = json::array({card(1, "Айгуль", aigul), card(2, "Айгуль (совместитель)", aigul)});
  const json rows = compute_payroll(
      cards, json::array({accrual(1, "2026-03", 15'000'000), accrual(2, "2026-03", 15'000'000)}), book_rules);
  // The month as a whole is the worked example of 30,000,000; the monthly deduction is granted once.
  EXPECT_EQ(rows[0]["deduction"], 12975000);
  // The first row has used up the month's deduction. After contributions of 1,800,000 it is taxed
  // on 225,000 and the second on 13,200,000, so the iit is 22,500 + 1,320,000, the same 1,342,500
  // as for one accrual of the full amount.
  EXPECT_EQ(rows[1]["deduction"], 0);
  for (const char* key : {"opv", "vosms", "iit", "so", "net", "total_cost"}) {
    EXPECT_EQ(rows[0][key].get<std::int64_t>() + rows[1][key].get<std::int64_t>(),
              json({{"opv", 3000000},
                    {"vosms", 600000},
                    {"iit", 1342500},
                    {"so", 1350000},
                    {"net", 25057500},
                    {"total_cost", 33300000}})[key])
        << key;
  }
  EXPECT_FALSE(rows[1].contains("payroll_error"));

  // Cards that disagree: the second row starts its month totals again and says so.
  json older = cards;
  older[1]["birth"] = "1970-01-01";
  const json differing = compute_payroll(
      older, json::array({accrual(1, "2026-03", 15'000'000), accrual(2, "2026-03", 15'000'000)}), book_rules);
  EXPECT_EQ(differing[1]["payroll_error"],
            "2026-03. В карточках работника с ИИН 900101300001 различаются параметры обложения. Согласуйте дату "
            "рождения, вычеты, льготы и порядок обложения.");
  EXPECT_EQ(differing[1]["gross"], 15000000);
  // The second row is still calculated, by its own card: a birth year of 1970 means no opvr.
  EXPECT_EQ(differing[1]["opvr"], 0);
}

TEST(ComputePayroll, FailuresOfAnAccrualStayInItsRows) {
  const json cards = json::array({card(1, "Айгуль", aigul), card(2, "Бахыт", "")});
  // The cards cover a person with an IIN and one without; the latter still gets rows of their own.
  const json accruals = json::array({accrual(1, "2025-12", 10'000'000), accrual(2, "2025-12", 0),
                                     accrual(1, "2026-01", 10'000'000), accrual(2, "2026-03", 10'000'000)});
  // Employee 1 gets a March accrual under the unified payment while employee 2 has a regular one,
  // so the two methods meet in one month.
  json unified = accruals[3];
  unified["employee"] = 1;
  unified["unified"] = true;
  json all = accruals;
  all.push_back(unified);
  const json rows = compute_payroll(cards, all, book_rules);
  ASSERT_EQ(rows.size(), 5u);
  EXPECT_EQ(rows[0]["payroll_error"],
            "2025-12 · Айгуль. Начисление до 2026 года. Заполните в ИСНА форму 200.00 с учётом этой выплаты или "
            "задолженности.");
  // For a year before 2026 no tax is calculated, so the row lacks the figures instead of holding
  // zeros.
  EXPECT_FALSE(rows[0].contains("opv"));
  EXPECT_EQ(rows[0]["employee_name"], "Айгуль");
  // A zero accrual has nothing to tax, so the same old year is no error here.
  EXPECT_FALSE(rows[1].contains("payroll_error"));  // gross 0
  // The error from December is on the same person's earlier row, but it does not pass into
  // January.
  EXPECT_FALSE(rows[2].contains("payroll_error"));  // a new year
  const std::string mixed =
      "2026-03. У работников указаны разные порядки обложения. Уточните признак единого платежа в ведомости.";
  // The conflict is between different employees, so both of their rows carry it. Each is still
  // calculated by its own method, as the checks below show.
  EXPECT_EQ(rows[3]["payroll_error"], mixed);
  EXPECT_EQ(rows[4]["payroll_error"], mixed);
  EXPECT_EQ(rows[3]["method"], "unified");
  EXPECT_GT(rows[3]["ep"].get<std::int64_t>(), 0);
  EXPECT_EQ(rows[4]["method"], "regular");
}

TEST(ComputePayroll, DisabledEmployeesSocialDeduction) {
  json person = card(1, "Айгуль", aigul);
  person["disability"] = {
      {"periods", json::array({{{"group", 2}, {"from", "2025-01-01"}, {"to", "2027-12-31"}, {"social", true}}})}};
  const json accruals = json::array({accrual(1, "2026-01", 30'000'000), accrual(1, "2026-02", 30'000'000, "2026-03-05"),
                                     accrual(1, "2027-01", 30'000'000), accrual(1, "2027-02", 30'000'000)});
  // The rules of 2027 give no ceiling of the social deduction.
  const RulesProvider rules = [](const std::string& date) { return date < "2027" ? rules_of(date) : json::object(); };
  const json rows = compute_payroll(json::array({person}), accruals, rules);
  // Exempt from both medical contributions: 27,000,000 after opv, less the standard deduction.
  EXPECT_EQ(rows[0]["social_deduction"], 14025000);
  // The balance runs through the year: 2,162,500,000 less 14,025,000 leaves 2,148,475,000 after
  // January, and February takes the same amount again.
  EXPECT_EQ(rows[0]["social_remaining"], 2162500000 - 14025000);
  EXPECT_EQ(rows[0]["social_code"], "2");
  EXPECT_EQ(rows[0]["vosms"], 0);
  EXPECT_EQ(rows[0]["disability_group"], 2);
  // The social deduction takes up the whole remaining 14,025,000, so nothing is left to tax.
  EXPECT_EQ(rows[0]["iit"], 0);
  EXPECT_EQ(rows[1]["social_remaining"], 2162500000 - 2 * 14025000);
  // The status is also taken on the payment date, 5 March, which the disability period still
  // covers. The matching pension member is absent for someone without a pension.
  EXPECT_EQ(rows[1]["paid_disability_group"], 2);
  EXPECT_FALSE(rows[1].contains("paid_pension_category"));

  const std::string limit_missing =
      "2027-01 · Айгуль. Укажите годовые пределы социального вычета для лиц с инвалидностью в налоговых ставках.";
  EXPECT_EQ(rows[2]["payroll_error"], limit_missing);
  // Without a ceiling no social deduction is granted and no balance is reported, but the row is
  // still calculated, so the full iit shows next to the error.
  EXPECT_EQ(rows[2]["social_deduction"], 0);
  EXPECT_FALSE(rows[2].contains("social_remaining"));
  EXPECT_GT(rows[2]["iit"].get<std::int64_t>(), 0);
  // The year's error stays on the person's later rows; the February row fails the same way and says its month.
  EXPECT_EQ(
      rows[3]["payroll_error"],
      "2027-02 · Айгуль. Укажите годовые пределы социального вычета для лиц с инвалидностью в налоговых ставках.");
}

TEST(ComputePayroll, TheGrossFollowsTheBenefitSplit) {
  json person = card(1, "Айгуль", aigul);
  person["benefits"] = {{"periods", json::array({{{"kind", "pension_age"}, {"from", "2026-03-16"}, {"to", ""}}})}};
  json split = accrual(1, "2026-03", 30'000'000, "2026-04-05");
  // The keys are the first days of the pieces into which the pension cuts the month, and the
  // amounts must add up to the gross of 30,000,000.
  split["benefit_split"] = {{"2026-03-01", 10'000'000}, {"2026-03-16", 20'000'000}};
  json later = accrual(1, "2026-04", 30'000'000);
  json nothing = accrual(1, "2026-05", 0);
  const json rows = compute_payroll(json::array({person}), json::array({split, later, nothing}), book_rules);
  // Of the gross, the 10,000,000 earned before the 16th bears opv and opvr. The medical bases are
  // zero for the whole month, including the days before the pension.
  EXPECT_EQ(rows[0]["opv_base"], 10000000);
  EXPECT_EQ(rows[0]["opvr_base"], 10000000);
  EXPECT_EQ(rows[0]["so_base"], 9000000);  // 10,000,000 less its opv
  EXPECT_EQ(rows[0]["vosms_base"], 0);
  EXPECT_EQ(rows[0]["oosms_base"], 0);
  EXPECT_EQ(rows[0]["pension_category"], true);
  EXPECT_EQ(rows[0]["paid_pension_category"], true);
  EXPECT_FALSE(rows[0].contains("payroll_error"));

  // The amounts now add up to 20,000,000 against a gross of 30,000,000, as when the gross or the
  // benefits changed after the split was entered.
  split["benefit_split"] = {{"2026-03-01", 10'000'000}, {"2026-03-16", 10'000'000}};
  const json mismatched = compute_payroll(json::array({person}), json::array({split, later, nothing}), book_rules);
  const std::string changed =
      "2026-03 · Айгуль. Изменились льготы. В «Уточнить начисление» укажите фактический заработок по периодам.";
  EXPECT_EQ(mismatched[0]["payroll_error"], changed);
  EXPECT_EQ(mismatched[0]["opv_base"], 0);  // the whole gross falls on the pension period
  // The March error, with its own month in the text, stays on the person's later rows of the year,
  // because their figures build on March. Even the zero accrual of May carries it.
  EXPECT_EQ(mismatched[1]["payroll_error"], changed);
  EXPECT_EQ(mismatched[2]["payroll_error"], changed);
  EXPECT_EQ(mismatched[2]["gross"], 0);
  EXPECT_EQ(mismatched[2]["net"], 0);
}

TEST(ComputePayroll, BadAccrualsFailTheWholeCalculation) {
  const json cards = json::array({card(1, "Айгуль", aigul)});
  // An employee without a card leaves no row to attach an error to, so the calculation stops.
  EXPECT_EQ(thrown_text<std::runtime_error>(
                [&] { compute_payroll(cards, json::array({accrual(7, "2026-03", 100)}), book_rules); }),
            "Начисление за 2026-03 относится к сотруднику, которого нет в списке.");
  // A value of an accrual or its card that fails comes with the accrual and
  // the card's name, for the caller to name them.
  json outside = accrual(1, "2026-03", 100);
  outside["assessed_on"] = "2026-04-01";
  json born = accrual(1, "2026-03", 100);
  const std::pair<json, const char*> failures[] = {
      {outside, "Дата начисления должна входить в выбранный месяц."},
      {accrual(1, "2026-03", -5), "Суммы должны быть целыми неотрицательными значениями в тиынах."},
      {accrual(1, "2026-3", 100), "Укажите дату в формате ГГГГ-ММ-ДД."},
  };
  for (const auto& [bad, message] : failures) {
    // A sound February accrual goes first, so the record carried by the exception must be the
    // failing one and not simply the first.
    const json accruals = json::array({accrual(1, "2026-02", 100), bad});
    try {
      compute_payroll(cards, accruals, book_rules);
      // Reached only if nothing was thrown; without it a silent success would pass the test.
      ADD_FAILURE() << message;
    } catch (const RecordFailure& failure) {
      EXPECT_STREQ(failure.what(), message);
      EXPECT_EQ(failure.kind(), RecordKind::accrual);
      // The month and gross come back as given, even when they are the faulty values, so a caller
      // can point to the accrual.
      EXPECT_EQ(failure.record()["month"], bad["month"]);
      EXPECT_EQ(failure.record()["gross"], bad["gross"]);
      EXPECT_EQ(failure.record()["employee_name"], "Айгуль");
    }
  }
  // So does the card's birth date, read with the accrual.
  const json unborn = json::array({card(1, "Айгуль", aigul, "x")});
  // The accrual itself is sound here; the fault is the birth text "x" on the card, and it still
  // surfaces as a failure of the accrual.
  EXPECT_EQ(thrown_text<RecordFailure>([&] { compute_payroll(unborn, json::array({born}), book_rules); }),
            "Укажите дату ГГГГ-ММ-ДД.");
}

}  // namespace
}  // namespace soleprop
