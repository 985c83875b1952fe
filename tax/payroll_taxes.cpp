/*
 * Turns a gross amount and a person record into contributions, deductions, income tax, net pay and
 * the employer's cost. Exemptions, eligible income and limits give the bases; the regular branch
 * then works down through the deductions to the tax, while the unified branch divides one payment
 * among six codes. No year-to-date state is kept between calls: the caller supplies the earlier
 * figures and carries the returned ones forward. The order inside the regular branch is fixed,
 * because the "so" base and the deductions need the "opv" amount.
 */
#include "tax/payroll_taxes.h"

#include <algorithm>
#include <array>
#include <string>

#include "core/messages.h"
#include "tax/calculation_defaults.h"
#include "tax/money_arithmetic.h"
#include "tax/money_parsing.h"

namespace soleprop {
namespace {

// The day number of 1975-01-01: people born earlier owe no employer's pension contribution.
constexpr std::int32_t opvr_birth_limit = 1826;

std::int64_t difference(std::int64_t a, std::int64_t b) { return add_amounts(a, -b); }

// The rules laid over the built-in defaults, read member by member: the same
// values as `with_calculation_defaults(rules)` without copying either object.
class MergedRules {
 public:
  explicit MergedRules(const json& rules) : rules_(rules) {}

  // A member present in the rules wins even when it is null, as in the merged copy. The result can
  // point into the caller's rules, so they must outlive this object and the references it returns.
  const json& operator[](std::string_view key) const {
    static const json defaults = calculation_defaults();
    if (rules_.is_object()) {
      const auto it = rules_.find(key);
      if (it != rules_.end()) return *it;
    }
    return member_or_null(defaults, key);
  }
  std::int64_t integer(std::string_view key) const { return amount_of((*this)[key], 0); }
  std::uint64_t rate(std::string_view key) const { return parse_percent((*this)[key]); }

 private:
  const json& rules_;
};

// One amount per contribution code: the bases, or the amounts due.
struct Codes {
  std::int64_t opv = 0;
  std::int64_t opvr = 0;
  std::int64_t vosms = 0;
  std::int64_t oosms = 0;
  std::int64_t so = 0;
  std::int64_t oppv = 0;
  std::int64_t iit = 0;
};

struct Deductions {
  std::int64_t taxable = 0;
  std::int64_t deduction = 0;
  std::int64_t social = 0;
  std::int64_t extra = 0;
};

// The six parts of the unified payment: each rounded half up, their exact sum
// rounded once, and the difference put on the largest part.
std::int64_t unified_parts(const MergedRules& rules, const Codes& bases, Codes& out) {
  const std::uint64_t ep = rules.rate("ep");
  const std::array<std::pair<const char*, std::int64_t>, 6> codes = {{{"ep_share_opv", bases.opv},
                                                                      {"ep_share_opvr", bases.opvr},
                                                                      {"ep_share_vosms", bases.vosms},
                                                                      {"ep_share_oosms", bases.oosms},
                                                                      {"ep_share_so", bases.so},
                                                                      {"ep_share_iit", bases.iit}}};
  std::array<QuotientRemainder, 6> exact{};
  std::array<std::int64_t, 6> rounded{};
  std::int64_t sum = 0;
  for (std::size_t i = 0; i < codes.size(); ++i) {
    const std::uint64_t share = rules.rate(codes[i].first);
    exact[i] = mul_div(static_cast<std::uint64_t>(safe_abs(codes[i].second)), share * ep, rate_share_scale);
    rounded[i] = to_signed_amount(exact[i].quotient);
    // Rounds half up without doubling the remainder: on a scale of 100, 50 >= 50 rounds up and 49
    // >= 51 does not.
    if (exact[i].remainder >= rate_share_scale - exact[i].remainder) rounded[i] = add_amounts(rounded[i], 1);
    sum = add_amounts(sum, rounded[i]);
  }
  const std::int64_t ep_total = round_sum(exact, rate_share_scale);
  const auto largest = static_cast<std::size_t>(std::max_element(rounded.begin(), rounded.end()) - rounded.begin());
  // Three parts of 1.4 round to 1 each, 3 together, while their exact sum 4.2 rounds to 4; the
  // missing 1 goes to the largest part, the first one among equals.
  rounded[largest] = add_amounts(rounded[largest], difference(ep_total, sum));
  // The indices follow the order of `codes` above, so the two must change together.
  out.opv = rounded[0];
  out.opvr = rounded[1];
  out.vosms = rounded[2];
  out.oosms = rounded[3];
  out.so = rounded[4];
  out.iit = rounded[5];
  return ep_total;
}

// Only the part above the threshold gets the high rate. With a threshold of 800 and rates of 10
// and 15 percent, 1000 gives 80 + 30 = 110. A negative income gives two zero parts, and the parts
// are added before rounding.
std::int64_t tax_of_income(std::int64_t cumulative, std::int64_t threshold, std::uint64_t rate,
                           std::uint64_t high_rate) {
  const std::int64_t below = std::max<std::int64_t>(std::min(cumulative, threshold), 0);
  const std::int64_t above = std::max<std::int64_t>(difference(cumulative, below), 0);
  const std::array<QuotientRemainder, 2> parts = {mul_div(static_cast<std::uint64_t>(below), rate, whole_rate),
                                                  mul_div(static_cast<std::uint64_t>(above), high_rate, whole_rate)};
  return round_sum(parts, whole_rate);
}

}  // namespace

json with_calculation_defaults(const json& rules) {
  json merged = calculation_defaults();
  if (rules.is_object()) {
    for (auto it = rules.begin(); it != rules.end(); ++it) merged[it.key()] = it.value();
  }
  return merged;
}

// Reads the rules as given, so income_tax, unlike payroll_taxes, does not fall back on the default
// rates.
std::uint64_t rate_of(const json& rules, std::string_view key) { return parse_percent(member_or_null(rules, key)); }

// The cut to `base` matters when part of the gross is not taxable: with a base of 70 and eligible
// income of 90, the result is 70. Without an entry for the code the whole base counts.
std::int64_t eligible_base(std::int64_t base, const json& person, std::string_view code) {
  return std::min(amount(member_or_null(person, "eligible_income"), code, base), base);
}

std::int64_t contribution_base(const json& person, std::string_view code, std::int64_t amount, std::int64_t maximum,
                               std::int64_t minimum) {
  // The test for zero comes before the minimum, so no earnings means no charge: with a minimum of
  // 85, 50 becomes 85 but 0 stays 0. The maximum is applied last and wins over a larger minimum.
  if (amount <= 0 || exempt(person, code)) return 0;
  return std::min(std::max(amount, minimum), maximum);
}

bool exempt(const json& person, std::string_view code) {
  const json& list = member_or_null(person, "exemptions");
  if (list.is_array()) {
    for (const auto& element : list) {
      if (element.is_string() && element.get_ref<const std::string&>() == code) return true;
    }
  }
  if (code != "opvr") return false;
  const std::string birth = string_member(person, "birth_date");
  // The limit is 5 * 365 days plus the leap day of 1972, counted from 1970-01-01. A person born on
  // 1975-01-01 itself is not exempt, nor is one without a birth date.
  return !birth.empty() && day_number(birth) < opvr_birth_limit;
}

std::int64_t income_tax(std::int64_t cumulative, std::int64_t threshold, const json& rules) {
  return tax_of_income(cumulative, threshold, rate_of(rules, "iit"), rate_of(rules, "iit_high"));
}

json payroll_taxes(std::int64_t gross, const json& person, const json& given_rules) {
  const std::int64_t prior_taxable = amount(person, "prior_taxable", 0);
  const std::int64_t prior_deductions = amount(person, "prior_deductions", 0);
  const std::int64_t prior_social = amount(person, "prior_social", 0);
  const std::int64_t social_limit = amount(person, "social_limit", 0);
  const std::int64_t extra = amount(person, "extra_deduction", 0);
  const std::int64_t non_taxable = amount(person, "non_taxable", 0);
  if (gross < 0 || prior_taxable < 0 || prior_deductions < 0 || prior_social < 0 || social_limit < 0 || extra < 0 ||
      non_taxable < 0) {
    fail("Суммы должны быть целыми неотрицательными значениями в тиынах.");
  }
  if (gross < non_taxable) fail("Необлагаемая сумма превышает начисление.");

  const MergedRules rules(given_rules);
  const bool unified = member_or_null(person, "unified") == json(true);
  const std::int64_t mzp = multiply_amount(rules.integer("mzp"), tiyn_per_tenge);
  const std::int64_t mrp = multiply_amount(rules.integer("mrp"), tiyn_per_tenge);
  const auto mzp_times = [&](const char* key) { return multiply_amount(mzp, rules.integer(key)); };
  const auto mrp_times = [&](const char* key) { return multiply_amount(mrp, rules.integer(key)); };
  const std::int64_t base = gross - non_taxable;

  Codes bases;
  bases.opv = contribution_base(person, "opv", eligible_base(base, person, "opv"), mzp_times("opv_max_mzp"), 0);
  // The minimum base of one "mzp" applies only in the regular method; the unified payment charges
  // small earnings as they are.
  bases.opvr = contribution_base(person, "opvr", eligible_base(base, person, "opvr"), mzp_times("opvr_max_mzp"),
                                 unified ? 0 : mzp);
  // "vosms" and "oosms" use the whole base; "eligible_income" does not reduce them.
  bases.vosms = contribution_base(person, "vosms", base, mzp_times("vosms_max_mzp"), 0);
  bases.oosms = contribution_base(person, "oosms", base, mzp_times("oosms_max_mzp"), 0);
  if (member_or_null(person, "occupational") == json(true)) {
    bases.oppv = contribution_base(person, "oppv", eligible_base(base, person, "oppv"), mzp_times("opv_max_mzp"), 0);
  }
  const bool iit_exempt = exempt(person, "iit");

  Codes out;
  Deductions taken;
  std::int64_t ep = 0;
  // "oppv" is not among the unified shares, so it is charged at its own rate in both methods.
  out.oppv = percent_of(bases.oppv, rules.rate("oppv"), false, false);
  if (!unified) {
    out.opv = percent_of(bases.opv, rules.rate("opv"), false, false);
    out.vosms = percent_of(bases.vosms, rules.rate("vosms"), true, false);
    out.opvr = percent_of(bases.opvr, rules.rate("opvr"), false, false);
    out.oosms = percent_of(bases.oosms, rules.rate("oosms"), true, false);
    // The "opv" amount is taken off first, so it must be computed by now: eligible income of
    // 100000 with 10000 of "opv" gives a base of 90000, before the limits.
    bases.so = contribution_base(person, "so", difference(eligible_base(base, person, "so"), out.opv),
                                 mzp_times("so_max_mzp"), mzp);
    out.so = percent_of(bases.so, rules.rate("so"), true, true);

    const std::int64_t after = std::max<std::int64_t>(difference(difference(base, out.vosms), out.opv), 0);
    const std::int64_t year_left =
        std::max<std::int64_t>(difference(mrp_times("deduction_year_mrp"), prior_deductions), 0);
    // The smallest of three bounds: the monthly amount, what the year still allows and the income
    // itself. With 30, 20 and 100 the deduction is 20.
    taken.deduction = std::min({mrp_times("deduction_month_mrp"), year_left, after});
    // Only an explicit false removes the deduction; a missing flag keeps it.
    if (member_or_null(person, "basic_deduction") == json(false)) taken.deduction = 0;
    if (!iit_exempt) {
      // Takes only what the basic deduction has left. For a person exempt from income tax it stays
      // 0, so the limit is not used up.
      taken.social =
          std::min(std::max<std::int64_t>(difference(social_limit, prior_social), 0), after - taken.deduction);
    }
    const std::int64_t taxable = after - taken.social - taken.deduction;
    taken.extra = std::min(taxable, extra);
    taken.taxable = iit_exempt ? 0 : taxable - taken.extra;
    const std::int64_t threshold = mrp_times("iit_threshold_mrp");
    const std::uint64_t rate = rules.rate("iit");
    const std::uint64_t high_rate = rules.rate("iit_high");
    // The tax is the growth of the tax on the year's income, so rounding does not build up over
    // the months. With a threshold of 800 and rates of 10 and 15 percent, 200 added to a prior 700
    // gives 95 - 70 = 25.
    out.iit = difference(tax_of_income(add_amounts(prior_taxable, taken.taxable), threshold, rate, high_rate),
                         tax_of_income(prior_taxable, threshold, rate, high_rate));
  } else {
    bases.so = contribution_base(person, "so", eligible_base(base, person, "so"), mzp_times("so_max_mzp"), 0);
    // No deductions apply here: the whole base is taxable, and "deduction" and "social_deduction"
    // are returned as 0.
    taken.taxable = bases.iit = iit_exempt ? 0 : base;
    ep = unified_parts(rules, bases, out);
  }

  const std::int64_t employer = add_amounts(add_amounts(out.so, out.opvr), add_amounts(out.oosms, out.oppv));
  // compute_payroll subtracts the previous totals from every integer member, so a new integer here
  // must be an amount that adds up over the month; rates or flags would come out wrong as
  // integers.
  return json{{"gross", gross},
              {"opv", out.opv},
              {"opvr", out.opvr},
              {"vosms", out.vosms},
              {"oosms", out.oosms},
              {"so", out.so},
              {"iit", out.iit},
              {"oppv", out.oppv},
              {"ep", ep},
              {"net", difference(gross, add_amounts(add_amounts(out.opv, out.vosms), out.iit))},
              {"employer", employer},
              {"total_cost", add_amounts(gross, employer)},
              {"taxable", taken.taxable},
              {"deduction", taken.deduction},
              {"social_deduction", taken.social},
              {"extra_deduction", taken.extra},
              {"method", unified ? "unified" : "regular"},
              {"opv_base", bases.opv},
              {"opvr_base", bases.opvr},
              {"so_base", bases.so},
              {"vosms_base", bases.vosms},
              {"oosms_base", bases.oosms},
              {"oppv_base", bases.oppv}};
}

}  // namespace soleprop
