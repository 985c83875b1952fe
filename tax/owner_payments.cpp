/*
 * Computes the owner's own monthly contributions from the operations, the profile and the rules.
 * owner_month nets the month's income, gathers exemptions and settings into a record, and passes
 * it to owner_contributions, which derives the bases and amounts. If the exemptions change within
 * the month, income is also split by the days on which each contribution is due. All sums are in
 * tiyn, and opv must be known before so, whose base is reduced by it.
 */
#include "tax/owner_payments.h"

#include <algorithm>

#include "core/json_readers.h"
#include "core/messages.h"
#include "core/record_failure.h"
#include "core/text_functions.h"
#include "tax/benefit_periods.h"
#include "tax/money_arithmetic.h"
#include "tax/money_parsing.h"
#include "tax/payroll_taxes.h"

namespace soleprop {
namespace {

// The signed amount of a taxable income or refund of the month; nothing for
// other operations (the calculation of a period passes only incomes and refunds).
bool month_income(const json& operation, const std::string& month, std::int64_t& amount) {
  if (!json_flag(operation, "taxable", true)) return false;
  if (!json_text_ref(operation, "date").starts_with(month)) return false;
  const std::string& kind = json_text_ref(operation, "kind");
  const bool income = kind == "income";
  if (!income && kind != "refund") return false;
  const std::int64_t value = json_integer(operation, "amount", 0);
  // A refund is subtracted whatever the sign of its stored amount. When the function returns
  // false, amount is left untouched.
  amount = income ? value : -read_record(RecordKind::operation, operation, [&] { return checked_abs(value); });
  return true;
}

bool has_periods(const json& profile, const char* member) {
  const json periods = json_value(json_value(profile, member, json::object()), "periods", json::array());
  return periods.is_array() && !periods.empty();
}

// Income of the days whose benefit period leaves each of opv, opvr and so due.
json split_eligible_income(const std::string& month, const json& operations, const json& periods, std::int64_t income) {
  std::int64_t eligible[3] = {0, 0, 0};
  static constexpr const char* codes[3] = {"opv", "opvr", "so"};
  for (const auto& operation : operations) {
    std::int64_t value = 0;
    if (!month_income(operation, month, value)) continue;
    // Each operation goes to the first period that holds its date. The periods come from
    // benefit_periods and don't overlap, so there is no second match.
    const auto covers = period_covers(json_text(operation, "date", std::string()));
    const auto period = std::find_if(periods.begin(), periods.end(), covers);
    if (period == periods.end()) continue;
    const json& exempt = json_member(*period, "exempt");
    for (int i = 0; i < 3; ++i) {
      // The presence of the code frees the income; its value isn't looked at.
      if (exempt.is_object() && exempt.contains(codes[i])) continue;
      eligible[i] = checked_add(eligible[i], value);
    }
  }
  json result = json::object();
  // Refunds on exempt days lower income but not the eligible part. With 500,000 earned on a due
  // day and 200,000 refunded on an exempt one, 500,000 is cut to the net 300,000. The caller
  // passes a positive income, so the bounds are in order.
  for (int i = 0; i < 3; ++i) result[codes[i]] = std::clamp<std::int64_t>(eligible[i], 0, income);
  return result;
}

}  // namespace

json owner_month(const std::string& month, const json& operations, const json& profile, const json& owner,
                 const json& rules) {
  const auto [first, last] = month_range(month);
  std::int64_t sum = 0;
  for (const auto& operation : operations) {
    std::int64_t value = 0;
    if (month_income(operation, month, value)) sum = add_amounts(sum, value);
  }
  // Refunds may exceed the month's income; the result is then zero income, not a negative base.
  const std::int64_t income = std::max<std::int64_t>(sum, 0);
  // A large minimum wage in a package or an override must not wrap around.
  const std::int64_t mzp = multiply_amount(json_integer(rules, "mzp", 85000), tiyn_per_tenge);
  const std::int64_t base = json_integer(owner, "base", std::min(mzp, income));
  const std::string active_from = json_text(profile, "active_from", std::string());
  const json settings_exemptions = json_value(owner, "exemptions", json::array());
  const std::string birth = json_text(profile, "owner_birth", std::string());
  // The status is taken on the last day of the month, which is exact as long as the exemptions
  // don't change within it.
  const BenefitStatus status = benefit_status(profile, first, last, last);

  json record = {{"income", income},
                 {"birth_date", birth},
                 {"exemptions", exempt_contributions(status, settings_exemptions)},
                 {"voluntary_opv", json_flag(owner, "voluntary_opv", false)},
                 {"voluntary_opvr", json_flag(owner, "voluntary_opvr", false)},
                 {"suspended", json_flag(owner, "suspended", false) || (!active_from.empty() && last < active_from)}};
  if (income > 0 && (has_periods(profile, "benefits") || has_periods(profile, "disability"))) {
    const json periods = benefit_periods(profile, month, last, settings_exemptions, birth, false);
    // With several periods, the month-end codes would wrongly free the whole month: a pension from
    // the 10th would also free income of the 5th. The record therefore keeps just the ticked
    // codes, and eligible_income carries the split by days. vosms is added back because it depends
    // on the whole month.
    if (periods.size() > 1) {
      json exemptions = settings_exemptions;
      if (status.any_period) exemptions.push_back("vosms");
      record["exemptions"] = std::move(exemptions);
      record["eligible_income"] = split_eligible_income(month, operations, periods, income);
    }
  }

  json result = owner_contributions(base, record, rules);
  result["date"] = last;
  result["month"] = month;
  result["accrual_start"] = first;
  result["accrual_end"] = last;
  return result;
}

// A record without income is treated as having an income equal to base. A base of 0 means none was
// chosen.
json owner_contributions(std::int64_t base, const json& record, const json& given_rules) {
  const std::int64_t income = amount(record, "income", base);
  if (base < 0 || income < 0) fail("Суммы должны быть целыми неотрицательными значениями в тиынах.");
  const json rules = with_calculation_defaults(given_rules);
  const std::int64_t mzp = multiply_amount(amount(rules, "mzp", 0), tiyn_per_tenge);
  const auto mzp_times = [&](const char* key) { return multiply_amount(mzp, amount(rules, key, 0)); };

  // Only a JSON true switches these on; 1 or the text "true" doesn't.
  const bool suspended = member_or_null(record, "suspended") == json(true);
  const bool voluntary_opv = member_or_null(record, "voluntary_opv") == json(true);
  const bool voluntary_opvr = member_or_null(record, "voluntary_opvr") == json(true);
  const bool voluntary = income == 0 && (voluntary_opv || voluntary_opvr);
  // Without a chosen base it is one mzp for voluntary payments at zero income, otherwise the
  // smaller of mzp and income.
  const std::int64_t chosen = base != 0 ? base : voluntary ? mzp : std::min(mzp, income);
  // One mzp is allowed even above income. With mzp 85,000 and income 50,000 tenge, a base of
  // 85,000 passes and 60,000 is refused.
  if (chosen > income && chosen != mzp && income > 0) fail("Выбранная база ИП превышает доход за месяц.");
  if (income == 0 && base != 0 && base != mzp)
    fail("При нулевом доходе добровольные пенсионные взносы считаются с одной МЗП.");

  std::int64_t opv_amount = 0;
  std::int64_t opvr_amount = 0;
  if (income > 0) {
    opv_amount = eligible_base(chosen, record, "opv");
    opvr_amount = eligible_base(chosen, record, "opvr");
  } else {
    // At zero income each pension contribution is due only if its own voluntary flag is set.
    opv_amount = voluntary_opv ? mzp : 0;
    opvr_amount = voluntary_opvr ? mzp : 0;
  }
  std::int64_t opv_base = 0;
  std::int64_t opvr_base = 0;
  if (!suspended) {
    opv_base = contribution_base(record, "opv", opv_amount, mzp_times("opv_max_mzp"), 0);
    opvr_base = contribution_base(record, "opvr", opvr_amount, mzp_times("opvr_max_mzp"), mzp);
  }
  const std::int64_t opv = percent_of(opv_base, rate_of(rules, "opv"), false, false);
  const std::int64_t opvr = percent_of(opvr_base, rate_of(rules, "opvr"), false, false);

  const std::int64_t so_income = std::min(income, eligible_base(chosen, record, "so"));
  // The base is income less opv, raised to one mzp. At mzp 8,500,000 tiyn, 10,000,000 less
  // 1,000,000 stays 9,000,000, while 8,500,000 less 850,000 is raised to 8,500,000. Zero income is
  // handled first, or it would be raised as well.
  const std::int64_t so_amount = so_income == 0 ? 0 : std::max(add_amounts(so_income, -opv), mzp);
  const std::int64_t so_base = suspended ? 0 : contribution_base(record, "so", so_amount, mzp_times("so_max_mzp"), 0);
  const std::int64_t so = percent_of(so_base, rate_of(rules, "so"), true, true);

  // This base doesn't depend on income, so it is due in a month without any. The factor is in rate
  // units, where 1.4 is 1,400,000: an mzp of 8,500,000 tiyn gives 11,900,000, and 5 percent of
  // that is 595,000.
  const std::int64_t vosms_base = suspended || exempt(record, "vosms")
                                      ? 0
                                      : mul_div_round(mzp, rate_of(rules, "owner_vosms_mzp"), 1'000'000, false);
  const std::int64_t vosms = percent_of(vosms_base, rate_of(rules, "owner_vosms"), true, false);

  return {{"opv", opv},
          {"opvr", opvr},
          {"so", so},
          {"vosms", vosms},
          {"total", add_amounts(add_amounts(opv, opvr), add_amounts(so, vosms))},
          {"opv_base", opv_base},
          {"opvr_base", opvr_base},
          {"so_base", so_base},
          {"vosms_base", vosms_base},
          {"income", income},
          {"base", chosen}};
}

}  // namespace soleprop
