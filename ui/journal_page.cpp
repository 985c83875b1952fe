#include "ui/journal_page.h"

namespace soleprop::qtui {

void show_operations(Window&) {}

}  // namespace soleprop::qtui
