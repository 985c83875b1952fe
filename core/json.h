#pragma once
// The record type of the whole program: objects keep their members sorted by
// name, in one contiguous array each (see member_map.h).
#include <nlohmann/json.hpp>

#include "core/member_map.h"

namespace soleprop {
using json = nlohmann::basic_json<MemberMap>;
}
