#pragma once
// The tax parameters in force on one date: built-in rules, the installed
// package, values read on official pages, the city's local rate and the
// user's manual values, each later source over the earlier ones.
#include <filesystem>
#include <string>
#include <string_view>

#include "core/json.h"

namespace soleprop {

// The rules record of the date: the rate values plus version, valid_from,
// valid_to, sources, manual_keys and local_applied. Reads the rules cache file
// on every call. `overrides` is null or an object from rate key to value.
json effective_rules(std::string_view date, const std::filesystem::path& cache_file, const json& overrides,
                     std::string_view city);

// The first period of a rules document that covers the date, or nullptr.
const json* rule_period(const json& rules, std::string_view date);

// The key under which local rates hold a city: "г. Астана" -> "astana".
std::string normalize_city(std::string_view city);

}  // namespace soleprop
