#pragma once
// The contributions, deductions and income tax of one payroll accrual, in the
// regular method (a rate per code, income tax on the year-to-date income) or
// under the unified payment (one rate split into fixed shares).
#include <cstdint>
#include <string_view>

#include "core/json.h"

namespace soleprop {

// The built-in defaults with every member of `rules` laid over them (when it is an object).
json with_calculation_defaults(const json& rules);
// The rate of a rules key in millionths of a percent.
std::uint64_t rate_of(const json& rules, std::string_view key);

// The part of `base` subject to `code`: the person's "eligible_income" of the code, at most the base.
std::int64_t eligible_base(std::int64_t base, const json& person, std::string_view code);
// 0 for a non-positive amount or an exempt person; else the amount raised to
// `minimum`, then cut to `maximum`.
std::int64_t contribution_base(const json& person, std::string_view code, std::int64_t amount, std::int64_t maximum,
                               std::int64_t minimum);
// Listed in the person's "exemptions"; for "opvr" also a birth date before 1975-01-01.
bool exempt(const json& person, std::string_view code);
// The income tax of a cumulative taxable income: "iit" up to the threshold, "iit_high" above, rounded once.
std::int64_t income_tax(std::int64_t cumulative, std::int64_t threshold, const json& rules);

// The person record carries the year-to-date figures ("prior_taxable",
// "prior_deductions", "prior_social"), "social_limit", "extra_deduction",
// "non_taxable", the flags "unified", "occupational", "basic_deduction",
// "eligible_income", "exemptions" and "birth_date". All amounts are tiyn.
json payroll_taxes(std::int64_t gross, const json& person, const json& rules);

}  // namespace soleprop
