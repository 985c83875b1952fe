#pragma once
// The checks every rules package, every cached package, every value read on an
// official page and every set of manual rates goes through. Each stops at the
// first violation with std::invalid_argument carrying the translated message.
#include <string_view>

#include "core/json.h"

namespace soleprop {

// One rate value normalised: a JSON integer for a key of integer kind, the
// shortest plain decimal text for a key of decimal kind.
json check_rate_value(std::string_view key, const json& value);

// A full set of rates (the two optional keys may be missing) with every value
// normalised and the relations between limits and shares checked.
json validate_rates(const json& rates);

// A whole package in its normalised form: version trimmed, periods sorted by
// their start, local rates keyed by city key.
json validate_package(const json& package);

}  // namespace soleprop
