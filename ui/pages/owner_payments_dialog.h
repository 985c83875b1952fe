#pragma once
// The inputs of the proprietor's own social payments of one month.
#include "core/json.h"

namespace soleprop::qtui {

class Window;

// Edits the stored inputs of the month of `owner_row` (an element of the
// snapshot's "owner") and sends them with the command "owner".
void edit_owner(Window& window, const json& owner_row);

}  // namespace soleprop::qtui
