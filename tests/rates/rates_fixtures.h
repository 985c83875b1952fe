#pragma once
// Shared fixtures of the rates tests.
#include <string>

#include "core/json.h"

namespace soleprop::testing {

// A valid package of another version than the built-in one: one period of the
// first half of 2026 whose rates are the built-in ones with "mrp" 4000.
json sample_package();

}  // namespace soleprop::testing
