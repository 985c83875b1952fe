#include "ui/pages/tax_page.h"

namespace soleprop::qtui {

void show_tax(Window&) {}

}  // namespace soleprop::qtui
