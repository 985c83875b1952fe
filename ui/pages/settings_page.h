#pragma once
// Page 5: language, requisites, rates, sales points and the backup copy.

namespace soleprop::qtui {

class Window;

void show_settings(Window& window);

}  // namespace soleprop::qtui
