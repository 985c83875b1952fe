#include "ui/pages/accrual_dialog.h"

namespace soleprop::qtui {

void edit_accrual(Window&, const json&, const json&) {}
void edit_payroll_method(Window&) {}

}  // namespace soleprop::qtui
