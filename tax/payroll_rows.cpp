/*
 * Walks the accruals in sorted order and recalculates a person's month each time another accrual
 * joins it; the row receives only what the totals grew by. Two maps hold the state between rows:
 * year figures under identity and year, month totals under identity and month. Card, benefit
 * status and benefit periods feed a `person` record, and payroll_taxes turns that and the month's
 * gross so far into amounts. The prior figures must be taken before the month's totals are
 * replaced, since they are found by subtracting those totals.
 */
#include "tax/payroll_rows.h"

#include <algorithm>
#include <array>
#include <map>
#include <optional>
#include <stdexcept>
#include <vector>

#include "core/json_readers.h"
#include "core/messages.h"
#include "core/record_failure.h"
#include "core/text_functions.h"
#include "tax/benefit_periods.h"
#include "tax/money_arithmetic.h"
#include "tax/payroll_taxes.h"
#include "tax/period_checks.h"

namespace soleprop {
namespace {

constexpr const char* place_separator = " · ";
constexpr std::array<const char*, 4> eligible_codes = {"opv", "opvr", "so", "oppv"};

// A person's figures of one calendar year so far.
struct YearState {
  std::int64_t taxable = 0;
  std::int64_t deductions = 0;
  std::int64_t social = 0;
  std::string error;
};

// A person's running totals of one month (over several cards with one IIN).
struct MonthState {
  json inputs;
  json totals;
  std::int64_t gross = 0;
  std::int64_t extra = 0;
  std::map<std::string, std::int64_t> eligible;
};

std::int64_t integer_member(const json& record, const char* key) {
  const json& member = json_member(record, key);
  return member.is_number_integer() ? json_integer(record, key, 0) : 0;
}

// Without an IIN each card is a person of its own, for example "#17" for id 17; the prefix keeps
// it apart from an IIN made of digits.
std::string identity_of(const json& card) {
  const std::string iin = json_text(card, "iin", std::string());
  if (!iin.empty()) return iin;
  std::string identity(1, '#');
  return identity.append(std::to_string(json_integer(card, "id", 0)));
}

// 1: some accrual of the month is regular, 2: some is unified, 3: both.
std::map<std::string, int> method_marks(const json& accruals) {
  std::map<std::string, int> marks;
  for (const auto& accrual : accruals) {
    if (json_integer(accrual, "gross", 0) <= 0) continue;
    marks[json_text(accrual, "month", std::string())] |= json_flag(accrual, "unified", false) ? 2 : 1;
  }
  return marks;
}

// Skipping a code already present keeps the lists comparable: [] and ["vosms"] both become
// ["vosms", "oosms"] after the two calls in compute_payroll.
void add_code(json& list, const char* code) {
  if (std::find(list.begin(), list.end(), json(code)) == list.end()) list.push_back(code);
}

std::int64_t minus(std::int64_t a, std::int64_t b) {
  std::int64_t result = 0;
  if (__builtin_sub_overflow(a, b, &result)) throw_overflow();
  return result;
}

// The gross divided among the month's benefit periods, under their first days.
json benefit_split(const json& periods, const json& accrual, std::int64_t gross, bool& mismatch) {
  mismatch = false;
  if (periods.size() == 1) return {{periods.front().at("from").get<std::string>(), gross}};
  const json split = json_value(accrual, "benefit_split", json::object());
  if (benefit_split_matches(periods, split, gross)) return split;
  // A split that does not fit puts the whole gross on the last period, so `periods` must not be
  // empty; a zero gross is not reported as a mismatch.
  mismatch = gross != 0;
  return {{periods.back().at("from").get<std::string>(), gross}};
}

}  // namespace

// The parts compare as text, which follows the calendar for zero-padded dates; a missing payment
// date becomes 9999-12-31 to sort last.
std::tuple<std::string, std::string, std::int64_t> accrual_key(const json& accrual) {
  const std::string paid = json_text(accrual, "paid_date", std::string());
  return {json_text(accrual, "month", std::string()), paid.empty() ? "9999-12-31" : paid,
          json_integer(accrual, "employee", 0)};
}

json compute_payroll(const json& employees, const json& accruals, const RulesProvider& rules) {
  std::map<std::int64_t, const json*> cards;
  // The map points into `employees`; if an id occurs twice, the later card wins.
  for (const auto& card : employees) cards[json_integer(card, "id", 0)] = &card;

  using Keyed = std::pair<std::tuple<std::string, std::string, std::int64_t>, const json*>;
  std::vector<Keyed> order;
  for (const auto& accrual : accruals) order.emplace_back(accrual_key(accrual), &accrual);
  std::stable_sort(order.begin(), order.end(), [](const Keyed& a, const Keyed& b) { return a.first < b.first; });
  const std::map<std::string, int> marks = method_marks(accruals);
  // Each date's rules are asked for once; a failure is asked again by the next accrual.
  std::map<std::string, json> known_rules;
  // std::map does not move its elements, so month_rules stays valid when the 1 January rules are
  // added later. The provider runs before anything is inserted, so a throw leaves no entry.
  const auto rules_of = [&](const std::string& date) -> const json& {
    auto it = known_rules.find(date);
    if (it == known_rules.end()) it = known_rules.emplace(date, rules ? rules(date) : json::object()).first;
    return it->second;
  };

  std::map<std::pair<std::string, std::string>, YearState> years;
  std::map<std::pair<std::string, std::string>, MonthState> months;
  json result = json::array();
  for (const auto& [key, entry] : order) {
    const json& accrual = *entry;
    json row = accrual;
    const std::int64_t id = json_integer(accrual, "employee", 0);
    const auto found = cards.find(id);
    if (found == cards.end()) {
      throw std::runtime_error(format_message("Начисление за {0} относится к сотруднику, которого нет в списке.",
                                              json_text(accrual, "month", std::string())));
    }
    const json& card = *found->second;
    const std::string name = json_text(card, "name", std::string());
    // Each member on its own: adding one moves the values of the others. The
    // name comes first, for a failure of the accrual to name it.
    row["employee_name"] = name;
    row["name"] = name;
    const std::string month = json_text(accrual, "month", std::string());
    const auto [first, last] = read_record(RecordKind::accrual, row, [&] { return month_range(month); });
    const std::string year = first.substr(0, 4);
    const std::string identity = identity_of(card);
    // The first accrual of a new year creates zero totals and an empty error, so neither carries
    // over from the year before.
    YearState& ys = years[{identity, year}];
    const std::string place = month + place_separator + name + ". ";
    const std::int64_t gross = json_integer(accrual, "gross", 0);
    const bool unified = json_flag(accrual, "unified", false);

    row["date"] = last;
    row["accrual_start"] = first;
    row["accrual_end"] = last;
    const std::string iin = json_text(card, "iin", std::string());
    row["employee_iin"] = iin;
    row["iin"] = iin;
    row["point"] = json_text(card, "point", std::string());
    row["payment_date"] = json_text(accrual, "paid_date", std::string());
    row["foreign_worker"] = json_flag(card, "foreign_worker", false);
    row["citizenship"] = json_text(card, "citizenship", std::string());

    const json* month_rules = nullptr;
    // Without the month's rules the row is returned with no calculated amounts and the totals stay
    // unchanged. Only a positive gross stores the error for the rest of the year.
    try {
      month_rules = &rules_of(first);
    } catch (const std::exception& error) {
      const std::string message =
          year < "2026"
              ? translate(
                    "Начисление до 2026 года. Заполните в ИСНА форму 200.00 с учётом этой выплаты или задолженности.")
              : std::string(error.what());
      if (gross > 0) row["payroll_error"] = ys.error = place + message;
      result.push_back(std::move(row));
      continue;
    }

    const std::string assessed_on = json_text(accrual, "assessed_on", std::string());
    const std::string date = assessed_on.empty() ? last : assessed_on;
    const BenefitStatus status = benefit_status(card, first, last, date);
    MonthState scratch;
    // A zero accrual works on a throwaway state, so its parameters cannot clash with the month's
    // other accruals or reset their totals.
    MonthState& ms = gross != 0 ? months[{identity, month}] : scratch;
    json exemptions = json_value(accrual, "exemptions", json::array());
    if (!exemptions.is_array()) exemptions = json::array();
    json person = {{"birth_date", json_text(card, "birth", std::string())},
                   {"basic_deduction", json_flag(accrual, "basic", false) || status.basic},
                   {"exemptions", exemptions},
                   {"occupational", json_flag(accrual, "oppv", false)},
                   {"unified", unified}};
    if (!ys.error.empty()) row["payroll_error"] = ys.error;

    // If the limit cannot be determined, the calculation goes on without "social_limit", which
    // payroll_taxes reads as 0, giving no social deduction.
    if (status.social && !unified && gross > 0) {
      try {
        const DisabilityLimit limit =
            disability_limit(json_value(card, "disability", json::object()), year, rules_of(year + "-01-01"));
        person["social_limit"] = limit.social_limit;
        person["social_code"] = limit.social_code;
      } catch (const std::exception& error) {
        row["payroll_error"] = ys.error = place + error.what();
      }
    }

    const json periods = read_record(RecordKind::accrual, row, [&] {
      return benefit_periods(card, month, date, json_value(accrual, "exemptions", json::object()),
                             json_text(card, "birth", std::string()), json_flag(accrual, "oppv", false));
    });
    if (status.any_period) {
      add_code(person["exemptions"], "vosms");
      add_code(person["exemptions"], "oosms");
    }
    const auto mark = marks.find(month);
    // This error is not stored in the year state, so later months do not inherit it; on this row
    // it replaces an inherited text.
    if (mark != marks.end() && mark->second == 3 && gross > 0) {
      row["payroll_error"] =
          month + ". " +
          translate("У работников указаны разные порядки обложения. Уточните признак единого платежа в ведомости.");
    }
    // Accruals can be added together only if their parameters agree. On a difference the month
    // restarts from this accrual, while the amounts of its earlier rows remain in the year state
    // and count as prior.
    if (!ms.inputs.is_null() && ms.inputs != person) {
      row["payroll_error"] = month + ". " +
                             format_message(
                                 "В карточках работника с ИИН {0} различаются параметры обложения. "
                                 "Согласуйте дату рождения, вычеты, льготы и порядок обложения.",
                                 identity);
      ms = MonthState{};
    }
    // Saved before the prior figures, eligible income and extra deduction join `person`: those
    // change between accruals and would break the comparison above.
    if (ms.inputs.is_null()) ms.inputs = person;

    // The year figures already contain this month's earlier accruals, so that share is taken out:
    // with 500 for the year, 200 of it from this month, the prior figure is 300.
    person["prior_taxable"] = ys.taxable - integer_member(ms.totals, "taxable");
    person["prior_deductions"] = ys.deductions - integer_member(ms.totals, "deduction");
    person["prior_social"] = ys.social - integer_member(ms.totals, "social_deduction");

    bool mismatch = false;
    const json split = benefit_split(periods, accrual, gross, mismatch);
    if (mismatch) {
      row["payroll_error"] = ys.error =
          place + translate("Изменились льготы. В «Уточнить начисление» укажите фактический заработок по периодам.");
    }
    // Use this reference only until the loop ends: adding "extra_deduction" afterwards can move
    // the other members of `person`.
    json& eligible_income = person["eligible_income"] = json::object();
    for (const char* code : eligible_codes) {
      std::int64_t acc = ms.eligible[code];
      for (const auto& period : periods) {
        const json& exempt = json_member(period, "exempt");
        // A period exempt from the code adds nothing to it: with 100 earned in a period exempt
        // from "opv" and 200 in the next, "opv" grows by 200, not 300.
        if (exempt.is_object() && exempt.contains(code)) continue;
        acc = checked_add(acc, integer_member(split, json_text(period, "from", std::string()).c_str()));
      }
      ms.eligible[code] = acc;
      eligible_income[code] = acc;
    }
    ms.gross = checked_add(ms.gross, gross);
    ms.extra = checked_add(ms.extra, json_integer(accrual, "extra", 0));
    person["extra_deduction"] = ms.extra;

    const json totals =
        read_record(RecordKind::accrual, row, [&] { return payroll_taxes(ms.gross, person, *month_rules); });
    json increments = totals;
    // Text such as "method" stays as it is; integers become the growth since the previous accrual.
    // In the regular method with a minimum base of 85, a first accrual of 50 shows "opvr_base" 85;
    // a second of 50 brings the month to 100, so its row shows 15.
    for (auto it = increments.begin(); it != increments.end(); ++it) {
      if (it.value().is_number_integer()) {
        *it = minus(it.value().get<std::int64_t>(), integer_member(ms.totals, it.key().c_str()));
      }
    }
    // Prior figures plus the new month totals replace the month's former share in the year instead
    // of adding to it, so nothing is counted twice.
    ys.taxable = checked_add(integer_member(person, "prior_taxable"), integer_member(totals, "taxable"));
    ys.deductions = checked_add(integer_member(person, "prior_deductions"), integer_member(totals, "deduction"));
    ys.social = checked_add(integer_member(person, "prior_social"), integer_member(totals, "social_deduction"));

    row["pension_category"] = status.pension_begun;
    if (status.group_begun != 0) row["disability_group"] = status.group_begun;
    if (person.contains("social_limit")) {
      // ys.social already includes this accrual, so this is the limit left after it; the code is
      // written only if this row changed the deduction.
      row["social_remaining"] = std::max<std::int64_t>(integer_member(person, "social_limit") - ys.social, 0);
      if (integer_member(increments, "social_deduction") != 0) row["social_code"] = person["social_code"];
    }
    const std::string paid = json_text(accrual, "paid_date", std::string());
    if (!paid.empty()) {
      const BenefitStatus at_payment = benefit_status(card, paid, paid, paid);
      if (at_payment.pension) row["paid_pension_category"] = true;
      if (at_payment.group != 0) row["paid_disability_group"] = at_payment.group;
    }
    ms.totals = totals;
    for (auto it = increments.begin(); it != increments.end(); ++it) row[it.key()] = it.value();
    result.push_back(std::move(row));
  }
  return result;
}

}  // namespace soleprop
