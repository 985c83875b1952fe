#include "import/statement_table.h"

#include <gtest/gtest.h>

#include <string>

#include "table_fixture.h"

namespace soleprop {
namespace {

using testing::Cells;
using testing::cells_of;

Cells cells_of_row(std::size_t i) {
  const std::string number = std::to_string(i);
  Cells cells(i % 4, u"");
  cells.push_back(std::u16string(number.begin(), number.end()));
  if (i % 3 == 0) cells.push_back(std::u16string(i % 50, u'ж'));
  return cells;
}

// Rows across several blocks keep their lines and texts, also while the blocks
// behind a reader are given back.
TEST(StatementTable, RowsAcrossBlocksAndReleasedBehind) {
  constexpr std::size_t count = 5000;
  std::vector<Cells> rows;
  for (std::size_t i = 0; i < count; ++i) rows.push_back(cells_of_row(i));
  StatementTable table = testing::table_of(rows);
  ASSERT_EQ(table.rows.size(), count);
  for (std::size_t i = 0; i < count; ++i) {
    if (i % 700 == 0) table.rows.release_before(i);
    const TableRow row = table.rows[i];
    ASSERT_EQ(row.line, i + 1);
    ASSERT_EQ(cells_of(row.cells), rows[i]) << i;
  }
  EXPECT_EQ(cells_of(table.rows.back().cells), rows.back());
}

}  // namespace
}  // namespace soleprop
