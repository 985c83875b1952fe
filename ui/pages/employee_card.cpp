#include "ui/pages/employee_card.h"

#include <QPushButton>

namespace soleprop::qtui {

void edit_employee(Window&, const json&) {}

QPushButton* benefit_button(QWidget* parent, const Field&, std::function<json()>& value) {
  value = [] { return json::object(); };
  return new QPushButton(parent);
}

}  // namespace soleprop::qtui
