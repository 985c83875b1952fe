#pragma once
// The people of form 200: the head count of each month of the quarter and, in
// the fourth quarter's preview, the annual sheets of 200.05 and 200.06.
#include <string_view>
#include <vector>

#include "core/json.h"
#include "declarations/form_preview.h"
#include "declarations/payroll_entries.h"

namespace soleprop {

// "_1" to "_3": employees with a positive accrual in each month of the quarter;
// "_4" to "_6": the foreign workers among them.
json employee_counts(PayrollEntries entries, int year, int first_month);
// Appends a sheet of the regular employees and one of the single-payment
// employees of the year, each only when it has employees.
void annual_employee_sheets(std::vector<PreviewTable>& sheets, PayrollEntries entries, std::string_view year);

}  // namespace soleprop
