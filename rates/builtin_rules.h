#pragma once
// The tax parameters of 2026 carried in the program: the rate keys with their
// values and kinds, their labels and the built-in rules document.
#include <array>
#include <string_view>

#include "core/json.h"

namespace soleprop {

extern const json default_rates;
extern const json rate_labels;
extern const json default_rules;
inline constexpr std::array<std::string_view, 2> optional_rate_keys = {"disability_12_year_mrp",
                                                                       "disability_3_year_mrp"};

const json& get_rate_labels();

// A text is a rate key when it names a member of default_rates; integer kind
// when that member is a JSON integer.
bool is_rate_key(std::string_view key);
bool is_integer_rate(std::string_view key);

}  // namespace soleprop
