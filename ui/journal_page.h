#pragma once
// Page 2: the operations of the period, twelve to a page, and their reconciliation.

namespace soleprop::qtui {

class Window;

void show_operations(Window& window);

}  // namespace soleprop::qtui
