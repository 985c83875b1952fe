#include "ui/pages/payroll_page.h"

namespace soleprop::qtui {

void show_payroll(Window&) {}

void choose_employee(Window&) {}

void open_accrual(Window&, const json&, const json&) {}

}  // namespace soleprop::qtui
