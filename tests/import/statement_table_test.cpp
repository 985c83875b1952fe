#include "import/statement_table.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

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

// Rows handed on as their cells with text, some sharing one span: however few
// or far apart those cells, every reading of a row gives the same cells as the
// full row of texts would.
TEST(StatementTable, RowsOfFewCellsWithTextReadAsTheirFullRows) {
  StatementTable table;
  std::vector<Cells> expected;
  for (std::size_t i = 0; i < 5000; ++i) {
    const std::size_t width = i * 37 % 257;
    Cells cells(width, u"");
    std::vector<PlacedCell> placed;
    // Every column, every seventh, or the last alone; some cells of a row share a span.
    const std::size_t step = i % 3 == 0 ? 1 : i % 3 == 1 ? 7 : 256;
    CellSpan shared;
    for (std::size_t column = width == 0 ? 0 : (width - 1) % step; column < width; column += step) {
      if (i % 5 == 0 && column % 2 == 0) {
        if (shared.length == 0) shared = table.rows.add_text(u"общий");
        cells[column] = u"общий";
        placed.push_back({static_cast<std::uint32_t>(column), shared});
      } else if (column % 11 != 3) {
        const std::string number = std::to_string(i * 1000 + column);
        cells[column] = std::u16string(number.begin(), number.end());
        placed.push_back({static_cast<std::uint32_t>(column), table.rows.add_text(cells[column])});
      }
    }
    table.rows.add_row(i + 1, placed, width);
    expected.push_back(cells);
  }
  for (std::size_t i = 0; i < expected.size(); ++i) {
    const RowCells cells = table.rows[i].cells;
    ASSERT_EQ(cells_of(cells), expected[i]) << i;
    for (std::size_t column = 0; column < cells.size(); ++column) ASSERT_EQ(cells[column], expected[i][column]) << i;
    Cells visited(cells.size(), u"");
    std::ptrdiff_t last = -1;
    cells.for_each_text([&](std::size_t column, std::u16string_view text) {
      EXPECT_GT(static_cast<std::ptrdiff_t>(column), last) << i;
      last = static_cast<std::ptrdiff_t>(column);
      visited[column] = text;
      return true;
    });
    ASSERT_EQ(visited, expected[i]) << i;
  }
}

// Cells that point into a text shared beside the table read it in dense and
// sparse rows alike, beside cells of the table's own text; an empty piece is
// an empty cell, and a piece beyond the shared text is refused.
TEST(StatementTable, CellsOfASharedText) {
  StatementTable table;
  auto shared = std::make_shared<const TableText>(u"общийтекст");
  table.rows.share_text(shared);
  const CellSpan first = table.rows.shared_span({0, 5});
  const CellSpan second = table.rows.shared_span({5, 5});
  EXPECT_EQ(table.rows.shared_span({3, 0}).length, 0u);
  EXPECT_THROW(table.rows.shared_span({6, 5}), std::out_of_range);
  for (std::size_t i = 0; i < 3000; ++i) {
    const CellSpan own = table.rows.add_text(u"свой");
    if (i % 2 == 0) {
      table.rows.add_row(i + 1, std::vector<CellSpan>{first, own, second});
    } else {
      table.rows.add_row(i + 1, std::vector<PlacedCell>{{3, second}, {200, first}}, 210);
    }
  }
  shared.reset();
  for (std::size_t i = 0; i < 3000; ++i) {
    const RowCells cells = table.rows[i].cells;
    if (i % 2 == 0) {
      ASSERT_EQ(cells_of(cells), (Cells{u"общий", u"свой", u"текст"})) << i;
    } else {
      Cells expected(210, u"");
      expected[3] = u"текст";
      expected[200] = u"общий";
      ASSERT_EQ(cells_of(cells), expected) << i;
      ASSERT_EQ(cells[200], u"общий") << i;
    }
  }
}

// The long number cells a reader marks are known by their texts, whole or
// trimmed, in every block and while the blocks behind are given back; the
// same text in a cell not marked, or in the shared text, is no such cell's.
TEST(StatementTable, LongNumberCellsAreKnownByTheirTexts) {
  StatementTable table;
  table.rows.share_text(std::make_shared<const TableText>(u"4618.5600000000004"));
  const CellSpan shared = table.rows.shared_span({0, 18});
  for (std::size_t i = 0; i < 3000; ++i) {
    const CellSpan unmarked = table.rows.add_text(u"4618.5600000000004");
    const CellSpan number = table.rows.add_text(u" 4618.5600000000004");
    if (i % 3 == 0) table.rows.mark_long_number(number);
    table.rows.add_row(i + 1, std::vector<CellSpan>{unmarked, number, shared});
  }
  for (std::size_t i = 0; i < 3000; ++i) {
    if (i % 1000 == 0) table.rows.release_before(i);
    const RowCells cells = table.rows[i].cells;
    const RowNumbers numbers{&table.rows, i};
    ASSERT_EQ(numbers(cells[1]), i % 3 == 0) << i;
    ASSERT_EQ(numbers(cells[1].substr(1)), i % 3 == 0) << i;
    ASSERT_FALSE(numbers(cells[0])) << i;
    ASSERT_FALSE(numbers(cells[2])) << i;
    if (i % 3 == 0) {
      ASSERT_EQ(numbers.amount(cells[1].substr(1)), 461856) << i;
    } else {
      ASSERT_THROW(numbers.amount(cells[1].substr(1)), std::runtime_error) << i;
    }
  }
  EXPECT_FALSE((RowNumbers{}(u"4618.5600000000004")));
}

}  // namespace
}  // namespace soleprop
