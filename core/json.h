#pragma once
// The record type of the whole program: objects keep their members sorted by name.
#include <nlohmann/json.hpp>

namespace soleprop {
using json = nlohmann::json;
}
