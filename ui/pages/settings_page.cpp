#include "ui/pages/settings_page.h"

namespace soleprop::qtui {

void show_settings(Window&) {}

}  // namespace soleprop::qtui
