#pragma once
// The tax parameters in force on one date: built-in rules, the installed
// package, values read on official pages, the city's local rate and the
// user's manual values, each later source over the earlier ones.
#include <compare>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "core/json.h"

namespace soleprop {

// The rules cache as one calculation sees it: the installed package, checked
// (the built-in rules when there is none or it is damaged), and the values read
// on official pages. Reading the file and checking the package once lets every
// date of a calculation be resolved from the same reading.
struct InstalledRules {
  json document;       // the package or a copy of the built-in rules
  json public_values;  // the cache's "public" member, null when absent
};

// Never fails: a missing or unreadable file is an empty cache.
InstalledRules read_installed_rules(const std::filesystem::path& cache_file);

// The rules record of the date: the rate values plus version, valid_from,
// valid_to, sources, manual_keys and local_applied. `overrides` is null or an
// object from rate key to value.
json effective_rules(std::string_view date, const InstalledRules& installed, const json& overrides,
                     std::string_view city);
// The same with the rules cache file read again for this one date.
json effective_rules(std::string_view date, const std::filesystem::path& cache_file, const json& overrides,
                     std::string_view city);

// What the rules record of a date rests on beside the overrides and the city:
// the periods it comes from and its year. Dates of one key, with the same
// overrides and city, have the same record. Fails as effective_rules does for
// a date that is none.
struct RulesKey {
  std::uintptr_t period = 0;
  std::uintptr_t builtin_period = 0;
  bool builtin_in_force = false;
  std::string year;
  auto operator<=>(const RulesKey&) const = default;
};
RulesKey rules_key(std::string_view date, const InstalledRules& installed);

// The first period of a rules document that covers the date, or nullptr.
const json* rule_period(const json& rules, std::string_view date);

// The key under which local rates hold a city: "г. Астана" -> "astana".
std::string normalize_city(std::string_view city);

}  // namespace soleprop
