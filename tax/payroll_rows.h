#pragma once
// Payroll rows: every monthly accrual of an employee with its amounts of form
// 200, computed in month order on each person's year-to-date figures. A person
// is the IIN of the employee card, so several cards with one IIN are one person.
#include <cstdint>
#include <string>
#include <tuple>

#include "core/json.h"
#include "tax/rules_provider.h"

namespace soleprop {

// Processing order of accruals: month, payment date (unpaid last), employee id.
std::tuple<std::string, std::string, std::int64_t> accrual_key(const json& accrual);

// `employees`: the employee cards; `accruals`: the payroll accruals, each with
// "employee" (a card id) and "month"; `rules`: the rules in force on a date,
// asked for each accrual's first day of the month and, for the social deduction
// of a disabled employee, for 1 January. An empty provider gives the built-in
// defaults. Returns the `PayrollRow` array in processing order. A failure of a
// month's rules, of the disability limit or of a benefit split is kept in the
// row's "payroll_error" and in the person's later rows of the year; an accrual
// of an unknown employee fails the whole call.
json compute_payroll(const json& employees, const json& accruals, const RulesProvider& rules);

}  // namespace soleprop
