#pragma once
// The dialogs of a sales point (its requisites and its local rate of a year)
// and of the proprietor's requisites.
#include <string>

namespace soleprop::qtui {

class Window;

// Adds a point (empty name) or edits the point of that name for the year; saves with "point_rate".
void point_dialog(Window& window, const std::string& year, const std::string& name);
// Edits the proprietor's requisites with the owner's pension and disability periods; saves with "profile".
void profile_dialog(Window& window);

}  // namespace soleprop::qtui
