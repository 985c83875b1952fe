#pragma once
// The employee card and the benefit button: the button is the editor of the
// period fields (kinds 5 to 8) of the field dialog.
#include <functional>

#include "core/json.h"

class QPushButton;
class QWidget;

namespace soleprop::qtui {

class Window;
struct Field;

// Opens the card of an element of the snapshot's "employees", or of a new
// employee for an empty object; saves with the command "employee".
void edit_employee(Window& window, const json& card);

// A button child of `parent` that shows a summary of the field's periods and
// opens the period editor; `value` is set to return a copy of the periods as
// the button holds them. Throws when the field's stored periods break the rules.
QPushButton* benefit_button(QWidget* parent, const Field& field, std::function<json()>& value);

}  // namespace soleprop::qtui
