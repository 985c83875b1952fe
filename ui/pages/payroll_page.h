#pragma once
// Page 3: employees, the payroll ledger of the period and the payslips.

namespace soleprop::qtui {

class Window;

void show_payroll(Window& window);
// Asks which employee to accrue for, then opens the accrual dialog.
void choose_employee(Window& window);

}  // namespace soleprop::qtui
