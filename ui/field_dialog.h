#pragma once
// The fields of the one dialog through which the pages ask for values (Window::edit).
#include <string>
#include <vector>

#include "core/json.h"

namespace soleprop::qtui {

// One choice of a list field, also one filter of the file dialogs.
struct FieldOption {
  std::string value;
  std::string label;
  // The label is shown through translate when set, unchanged otherwise (names).
  bool translate = true;
};

// Editor kinds of a Field.
enum FieldKind : int {
  field_text = 0,
  field_check = 1,
  field_choice = 2,
  field_multiline = 3,
  field_read_only = 4,
  field_employee_pension = 5,
  field_owner_pension = 6,
  field_employee_disability = 7,
  field_owner_disability = 8,
  // A single-line date "YYYY-MM-DD", typed whole or picked in a calendar; its value is the text as typed.
  field_date = 9,
};

// One editable field: the key of its value in the result (and the editor's object name),
// the Russian caption, the initial text, the editor kind, the choices of a list and the
// periods a period button starts from.
struct Field {
  std::string key;
  std::string label;
  std::string value;
  int kind = field_text;
  std::vector<FieldOption> options;
  json data;
};

// Column count of the dialog's grid for n fields and the dialog's size.
int field_columns(int field_count);
int field_rows(int field_count);
int field_dialog_width(int field_count);
int field_dialog_height(int field_count);

}  // namespace soleprop::qtui
