#include "ui/pages/payroll_page.h"

namespace soleprop::qtui {

void show_payroll(Window&) {}

void choose_employee(Window&) {}

}  // namespace soleprop::qtui
