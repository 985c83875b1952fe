/*
 * Stores a table in a preview's optional slot and translates a table's fixed wording in place.
 */
#include "declarations/form_preview.h"

#include "translation/translation.h"

namespace soleprop {

void assign_optional_table(std::optional<PreviewTable>& target, PreviewTable&& table) {
  if (target.has_value()) {
    *target = std::move(table);
  } else {
    target.emplace(std::move(table));
  }
}

void translate_table(PreviewTable& table) {
  table.title = translate(table.title);
  for (std::string& cell : table.header) cell = translate(cell);
  std::size_t label = 0;
  switch (table.kind) {
    case 0:
    case 3:
      label = 0;
      break;
    case 1:
    case 2:
      label = 1;
      break;
    // Title and header are already translated by this point, so other kinds lose nothing but the
    // row translation.
    default:
      return;
  }
  for (auto& row : table.rows) {
    // A row too short to hold the label cell is left alone.
    if (label < row.size()) row[label] = translate(row[label]);
  }
}

}  // namespace soleprop
