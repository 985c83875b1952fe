#include "ui/field_dialog.h"

#include <algorithm>

namespace soleprop::qtui {

int field_columns(int field_count) { return field_count < 8 ? 1 : field_count < 21 ? 2 : 3; }

int field_rows(int field_count) {
  const int columns = field_columns(field_count);
  return std::max(1, (field_count + columns - 1) / columns);
}

int field_dialog_width(int field_count) {
  const int columns = field_columns(field_count);
  return columns == 1 ? 480 : columns == 2 ? 690 : 890;
}

int field_dialog_height(int field_count) { return std::clamp(field_rows(field_count) * 65 + 70, 180, 690); }

}  // namespace soleprop::qtui
