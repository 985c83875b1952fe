#include "import/statement_table.h"

#include <limits>
#include <stdexcept>

namespace soleprop {
namespace {

// Offsets and lengths are 32-bit. A block's text is what its cells were given,
// which can be more than the file holds: an XLSX cell names a shared string of
// any length by its number. A text file is at most 48 MiB; a workbook's parts
// unpack to at most 112 MiB, and what its cells take from its shared strings
// counts against the same ceiling. A text past 32 bits still fails here rather
// than wrap.
std::uint32_t narrow(std::size_t value) {
  if (value > std::numeric_limits<std::uint32_t>::max()) throw std::length_error("statement table text too long");
  return static_cast<std::uint32_t>(value);
}

}  // namespace

TableRow TableRows::operator[](std::size_t index) const {
  const Block& block = blocks_[index / block_rows];
  const Entry& entry = block.rows[index % block_rows];
  return {entry.line, RowCells(block.cells.data() + entry.first, entry.count, block.text.data())};
}

TableRows::Block& TableRows::open_block() {
  if (blocks_.empty() || blocks_.back().rows.size() == block_rows) {
    // Blocks of a table are mostly alike: room for what the last one held, and a little more.
    const std::size_t cells = blocks_.empty() ? 0 : blocks_.back().cells.size();
    const std::size_t text = blocks_.empty() ? 0 : blocks_.back().text.size();
    Block& block = blocks_.emplace_back();
    block.rows.reserve(block_rows);
    block.cells.reserve(cells + cells / 8);
    block.text.reserve(text + text / 8);
  }
  return blocks_.back();
}

TableText& TableRows::text() { return open_block().text; }

CellSpan TableRows::cell_from(std::size_t start) {
  const TableText& written = text();
  return {narrow(start), narrow(written.size() - start)};
}

CellSpan TableRows::add_text(std::u16string_view text) {
  TableText& written = this->text();
  const std::size_t start = written.size();
  written.append(text);
  return {narrow(start), narrow(text.size())};
}

void TableRows::add_row(std::uint64_t line, std::span<const CellSpan> cells) {
  Block& block = open_block();
  block.rows.push_back({line, narrow(block.cells.size()), narrow(cells.size())});
  block.cells.insert(block.cells.end(), cells.begin(), cells.end());
  ++size_;
}

std::u16string_view TableRows::written_text(CellSpan cell) const {
  if (cell.length == 0 || blocks_.empty()) return {};
  return std::u16string_view(blocks_.back().text).substr(cell.offset, cell.length);
}

void TableRows::release_before(std::size_t index) {
  for (; released_ < blocks_.size() && (released_ + 1) * block_rows <= index; ++released_) {
    Block& block = blocks_[released_];
    // Assigning empty ones would keep the buffers.
    decltype(block.rows)().swap(block.rows);
    decltype(block.cells)().swap(block.cells);
    TableText().swap(block.text);
  }
}

}  // namespace soleprop
