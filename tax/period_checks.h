#pragma once
// Checks of the pension and disability periods a user enters on an employee
// card (employee = true) or in the proprietor's requisites (false): each period
// is rebuilt with the members the calculations read, and the list is sorted and
// refused when periods overlap. Failures are std::runtime_error.
#include <cstdint>
#include <string>

#include "core/json.h"

namespace soleprop {

json check_pension(const json& benefits, bool employee);
json check_disability(const json& disability, bool employee);
// Stable sort by "from"; fails with `message` as given when two periods overlap
// or an open-ended period is followed by another.
void sort_periods(json& periods, const std::string& message);
// The split holds one non-negative integer per period, under the period's
// "from", and the amounts add up to the gross pay.
bool benefit_split_matches(const json& periods, const json& split, std::int64_t gross);

}  // namespace soleprop
