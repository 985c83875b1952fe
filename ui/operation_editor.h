#pragma once
// The dialog of one operation: a new one (an empty object) or a stored one.
// Save sends the command "operation" from inside the dialog, so that a refused
// operation keeps the dialog open with the reason.
#include <cstdint>

#include "core/json.h"

namespace soleprop::qtui {

class Window;

void edit_operation(Window& window, const json& operation);
// Builds the "operation" payload from the dialog's values and sends it; throws the core's refusal.
void save_operation(Window& window, std::int64_t id, bool keep_signed, const json& result);

}  // namespace soleprop::qtui
