#pragma once
// The built-in 2026 values under every rules object that a calculation reads.
#include "core/json.h"

namespace soleprop {

// A fresh object of 31 rate values (all built-in rates but the two disability deductions).
json calculation_defaults();

}  // namespace soleprop
