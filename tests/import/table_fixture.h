#pragma once
// A statement table made of rows of cells, numbered from line 1, and the cells
// of a row read back as texts, for the tests.
#include <string>
#include <vector>

#include "import/statement_table.h"

namespace soleprop::testing {

using Cells = std::vector<std::u16string>;

inline StatementTable table_of(const std::vector<Cells>& rows, std::u16string name = u"Лист1") {
  StatementTable table;
  table.name = std::move(name);
  std::uint64_t line = 1;
  for (const auto& cells : rows) {
    std::vector<CellSpan> spans;
    for (const auto& cell : cells) spans.push_back(table.rows.add_text(cell));
    table.rows.add_row(line++, spans);
  }
  return table;
}

inline Cells cells_of(RowCells cells) { return Cells(cells.begin(), cells.end()); }

// One row of cells, for what reads a single row: it lives to the end of the
// full expression that makes it.
struct OneRow {
  StatementTable table;
  operator RowCells() const { return table.rows[0].cells; }
};
inline OneRow row_of(const Cells& cells) { return {table_of({cells})}; }

}  // namespace soleprop::testing
