#pragma once
// Page 5: language, requisites, rates, sales points and the backup copy.
#include <string>
#include <string_view>

#include "core/json.h"

namespace soleprop::qtui {

class Window;

void show_settings(Window& window);

// The year the rates and points cards refer to: the first four characters of
// the period end (of today's date when the period end is shorter).
std::string selected_year(const Window& window);
// The two members' texts joined by "  ·  " when both are given, else the one given.
std::string join_dot(const json& object, std::string_view first, std::string_view second);

}  // namespace soleprop::qtui
