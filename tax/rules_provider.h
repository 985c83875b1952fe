#pragma once
// The rates a calculation asks its caller for. The application wires them to
// the rules in force on a date (and at a sales point); tests pass plain lambdas.
#include <functional>
#include <string>

#include "core/json.h"

namespace soleprop {

// The rules record in force on a "YYYY-MM-DD" date. It may throw (no rules for the year).
using RulesProvider = std::function<json(const std::string& date)>;
// The simplified-regime rate of a sale at a sales point on a date: a percent
// text or number, or null / "" when the point has no rate of its own.
using PointRateProvider = std::function<json(const std::string& point, const std::string& date)>;

// The provider's rules of the date over the built-in defaults; the defaults
// alone when the provider is empty.
json provided_rules(const RulesProvider& provider, const std::string& date);

}  // namespace soleprop
