#include "ui/operation_editor.h"

namespace soleprop::qtui {

void edit_operation(Window&, const json&) {}

}  // namespace soleprop::qtui
