#pragma once
// The accrual of one employee's month and the taxation method of a month.
#include "core/json.h"

namespace soleprop::qtui {

class Window;

// Enters a new accrual (an empty `accrual`) or corrects a payroll row of the
// snapshot; asks for the split of the earnings when the benefit status changes
// inside the month; saves with the command "payroll".
void edit_accrual(Window& window, const json& employee, const json& accrual);
// Sets the regular taxation or the single payment for every accrual of a month.
void edit_payroll_method(Window& window);

}  // namespace soleprop::qtui
