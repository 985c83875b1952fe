#pragma once
// The proprietor's own monthly social payments: pension contribution (opv),
// employer's pension contribution on his own behalf (opvr), social contribution
// (so) and health insurance (vosms).
#include <cstdint>
#include <string>

#include "core/json.h"

namespace soleprop {

// The `OwnerMonth` of a "YYYY-MM" month from the book's operations, the
// proprietor's profile, his settings of the month and the month's rules.
json owner_month(const std::string& month, const json& operations, const json& profile, const json& owner,
                 const json& rules);
// The payments of an assembled owner record ("income", "birth_date",
// "exemptions", "voluntary_opv", "voluntary_opvr", "suspended", "eligible_income").
json owner_contributions(std::int64_t base, const json& record, const json& rules);

}  // namespace soleprop
