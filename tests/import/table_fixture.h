#pragma once
// A statement table made of rows of cells, numbered from line 1, for the tests.
#include <string>
#include <vector>

#include "import/statement_table.h"

namespace soleprop::testing {

inline StatementTable table_of(std::vector<std::vector<std::u16string>> rows, std::u16string name = u"Лист1") {
  StatementTable table;
  table.name = std::move(name);
  std::uint64_t line = 1;
  for (auto& cells : rows) table.rows.push_back(TableRow{line++, std::move(cells)});
  return table;
}

}  // namespace soleprop::testing
