#pragma once
// The manual rates of a year, their reset, and the report of the last check of official sources.
#include <string>

#include "core/json.h"

namespace soleprop::qtui {

class Window;

// Overrides of the tax parameters of the year with one legal ground; saves with "rates".
void rates_dialog(Window& window, const std::string& year);
// Asks, then removes every override of the year.
void reset_rates(Window& window, const std::string& year);
// The read-only report of the last check and of the package in force.
void show_rules_status(Window& window);

// The report's text from the snapshot's "status" and "rules", in the interface language.
std::string rules_status_report(const json& snapshot);

}  // namespace soleprop::qtui
