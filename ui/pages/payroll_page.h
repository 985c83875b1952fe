#pragma once
// Page 3: employees, the payroll ledger of the period and the payslips.
#include "core/json.h"

namespace soleprop::qtui {

class Window;

void show_payroll(Window& window);
// Asks which employee to accrue for, then opens the accrual dialog.
void choose_employee(Window& window);
// The accrual dialog on the given accrual, or, for an empty one, on the
// employee's accrual of the month of the period end (a new one when none).
void open_accrual(Window& window, const json& employee, const json& accrual);

}  // namespace soleprop::qtui
