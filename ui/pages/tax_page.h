#pragma once
// Page 4: the simplified-regime tax, the deadlines, the proprietor's payments and the forms.

namespace soleprop::qtui {

class Window;

void show_tax(Window& window);

}  // namespace soleprop::qtui
