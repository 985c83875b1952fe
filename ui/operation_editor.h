#pragma once
// The dialog of one operation: a new one (an empty object) or a stored one.
#include "core/json.h"

namespace soleprop::qtui {

class Window;

void edit_operation(Window& window, const json& operation);

}  // namespace soleprop::qtui
