#pragma once
// Sales points live in the settings keys "points" (name -> requisites),
// "point_rates" and "point_rate_reasons" (year -> name -> text); operations,
// employees and the profile name a point by its "point" text.
// Database::save_point: `previous_name` absent sets a rate or requisites by name;
// present and empty creates a point from its card; present and non-empty edits
// the point opened under that name, and a different `name` renames it.
#include <string_view>

#include "core/json.h"

namespace soleprop {

// A name is in use when it names a point or a rate of any year.
bool point_name_used(const json& points, const json& point_rates, std::string_view name);

// Moves the member `from` of an object to `to`, replacing what is there.
void rename_member(json& object, std::string_view from, std::string_view to);

}  // namespace soleprop
