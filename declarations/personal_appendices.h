#pragma once
// The personal appendices of form 200 in the fourth quarter: the year's entries
// grouped by employee, and the rows of 200.05 (regular rules) and 200.06
// (single payment) with their annual sums and a leading total row.
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/json.h"
#include "declarations/payroll_entries.h"

namespace soleprop {

// Employee key to that employee's entries, in input order.
using EmployeeMap = std::map<std::string, std::vector<PayrollEntry>>;

// One employee's entries with the year they are read for. An entry is accrued
// in the year when its month begins with the year text, paid in the year when
// its paid month does.
struct EmployeeYear {
  const std::vector<PayrollEntry>& entries;
  std::string_view year;
};

// The entries accrued or paid in the year: regular ones in the first map,
// single-payment ones in the second, keyed by IIN (or by `employee_key` when the
// IIN is empty and not required). A required IIN must be 12 digits.
std::pair<EmployeeMap, EmployeeMap> personal_appendix_employees(PayrollEntries entries, std::string_view year,
                                                                bool iin_required);
// The total row and one row per employee, or an empty array for an empty map.
json employee_table(const EmployeeMap& employees, std::string_view year, bool appendix_06);
// The first non-empty of: IIN, "#" and the card id, name.
std::string employee_key(const json& row);
std::int64_t sum_by_year(const EmployeeYear& employee, std::string_view key, bool by_paid_month);
bool is_pensioner(const EmployeeYear& employee);
bool has_disability(const EmployeeYear& employee);
// The net pay of the year's accruals still unpaid at its end.
std::int64_t year_end_unpaid_net(const EmployeeYear& employee);
// Up to three deductions {"M": code, "N": whole tenge, "index"}: the basic
// deduction and the social deductions under codes 2 and 3.
json deduction_block(const EmployeeYear& employee);
bool flag_at(const json& object, std::string_view key);

}  // namespace soleprop
