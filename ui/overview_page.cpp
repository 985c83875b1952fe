#include "ui/main_window.h"

namespace soleprop::qtui {

void Window::overview() {}

}  // namespace soleprop::qtui
