#pragma once
// The record type of the whole program: objects keep their members sorted by
// name, in one contiguous array each (see member_map.h), and member names are
// eight bytes (member_name.h).
#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/member_map.h"

namespace soleprop {
using json = nlohmann::basic_json<MemberMap, std::vector, std::string, bool, std::int64_t, std::uint64_t, double>;
}
