#include "import/statement_table.h"

#include <algorithm>
#include <functional>
#include <iterator>
#include <stdexcept>

#include "core/messages.h"
#include "import/statement_amount.h"
#include "import/statement_text.h"

namespace soleprop {
namespace {

// Offsets and lengths are 32-bit, and a length's top bit tells a span of the
// shared text. A block's text is what the file holds for its cells: a text file
// is at most 48 MiB, a workbook's parts unpack to at most 112 MiB, and the cells
// that name a shared string point into the shared text. A text past 31 bits
// still fails here rather than wrap.
std::uint32_t narrow(std::size_t value) {
  if (value >= CellSpan::in_shared_text) throw std::length_error("statement table text too long");
  return static_cast<std::uint32_t>(value);
}

// A row's width and its kept spans fit 15 bits: rows are at most 256 cells wide.
std::uint16_t row_count(std::size_t value) {
  if (value > 0x7FFF) throw std::length_error("statement table row too wide");
  return static_cast<std::uint16_t>(value);
}

}  // namespace

TableRow TableRows::operator[](std::size_t index) const {
  const Block& block = blocks_[index / block_rows];
  const Entry& entry = block.rows[index % block_rows];
  const bool sparse = (entry.shape & sparse_row) != 0;
  return {entry.line, RowCells(block.cells.data() + entry.first, sparse ? block.columns.data() + entry.first : nullptr,
                               entry.kept, entry.shape & ~sparse_row, block.text.data(),
                               shared_text_ ? shared_text_->data() : nullptr)};
}

TableRows::Block& TableRows::open_block() {
  if (blocks_.empty() || blocks_.back().rows.size() == block_rows) {
    // The first block grows with what it holds: a file may make many tables of
    // a row or none. The blocks after it are mostly alike: room for a block's
    // rows and for what the last one held, and a little more.
    const bool first = blocks_.empty();
    const std::size_t cells = first ? 0 : blocks_.back().cells.size();
    const std::size_t text = first ? 0 : blocks_.back().text.size();
    Block& block = blocks_.emplace_back();
    if (!first) {
      block.rows.reserve(block_rows);
      block.cells.reserve(cells + cells / 8);
      block.text.reserve(text + text / 8);
    }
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
  const std::uint16_t width = row_count(cells.size());
  block.rows.push_back({line, narrow(block.cells.size()), width, width});
  block.cells.insert(block.cells.end(), cells.begin(), cells.end());
  ++size_;
}

void TableRows::add_row(std::uint64_t line, std::span<const PlacedCell> cells, std::size_t width,
                        std::span<const PlacedCell> as_written) {
  Block& block = open_block();
  for (const PlacedCell& cell : as_written) {
    block.as_written.emplace_back(static_cast<std::uint32_t>(block.rows.size()), cell);
  }
  const std::size_t first = block.cells.size();
  // A dense row keeps a span for every cell up to its last one with text; a
  // sparse one nine bytes for each cell with text. Sparse once that is less than half.
  const std::size_t dense = cells.empty() ? 0 : cells.back().column + 1;
  const bool sparse = dense > 2 * cells.size();
  if (sparse) {
    block.columns.resize(first);
    for (const PlacedCell& cell : cells) {
      block.cells.push_back(cell.span);
      block.columns.push_back(static_cast<std::uint8_t>(cell.column));
    }
  } else {
    block.cells.resize(first + dense);
    for (const PlacedCell& cell : cells) block.cells[first + cell.column] = cell.span;
  }
  block.rows.push_back({line, narrow(first), row_count(sparse ? cells.size() : dense),
                        static_cast<std::uint16_t>(row_count(width) | (sparse ? sparse_row : 0))});
  ++size_;
}

std::u16string_view TableRows::written_text(CellSpan cell) const {
  if (cell.length == 0 || blocks_.empty()) return {};
  return std::u16string_view(blocks_.back().text).substr(cell.offset, cell.length);
}

void TableRows::share_text(std::shared_ptr<const TableText> text) { shared_text_ = std::move(text); }

CellSpan TableRows::shared_span(CellSpan piece) const {
  if (piece.length == 0) return {};
  if (!shared_text_ || piece.length >= CellSpan::in_shared_text || piece.offset > shared_text_->size() ||
      piece.length > shared_text_->size() - piece.offset) {
    throw std::out_of_range("statement table shared text");
  }
  return {piece.offset, piece.length | CellSpan::in_shared_text};
}

std::string shown_table_name(const StatementTable& table) {
  switch (table.naming) {
    case StatementTable::Naming::text_file:
      return translate("Текстовый файл");
    case StatementTable::Naming::html_table:
      return format_message("Таблица {0}", static_cast<std::uint64_t>(table.number));
    case StatementTable::Naming::workbook:
      break;
  }
  return file_text_to_utf8(table.name);
}

void refuse_too_many_rows() {
  throw std::runtime_error(translate("В файле больше 1 048 576 строк. Выгрузите более короткий период."));
}

bool TableRows::has_escapes(std::size_t index) const {
  const Block& block = blocks_[index / block_rows];
  if (block.as_written.empty()) return false;
  const auto row = static_cast<std::uint32_t>(index % block_rows);
  const auto found = std::lower_bound(block.as_written.begin(), block.as_written.end(), row,
                                      [](const auto& cell, std::uint32_t wanted) { return cell.first < wanted; });
  return found != block.as_written.end() && found->first == row;
}

bool TableRows::long_number(std::size_t index, std::u16string_view text) const {
  const std::size_t block = index / block_rows;
  if (block >= long_numbers_.size() || long_numbers_[block].empty()) return false;
  // A text of the block's own (not of the shared text, nor of another block).
  const TableText& written = blocks_[block].text;
  const std::less<const char16_t*> before;
  if (before(text.data(), written.data()) || before(written.data() + written.size(), text.data() + text.size())) {
    return false;
  }
  const auto offset = static_cast<std::size_t>(text.data() - written.data());
  // The last long number whose text begins at the text or before it, and holds it.
  const std::vector<CellSpan>& numbers = long_numbers_[block];
  const auto after = std::upper_bound(numbers.begin(), numbers.end(), offset,
                                      [](std::size_t at, CellSpan cell) { return at < cell.offset; });
  return after != numbers.begin() &&
         offset + text.size() <= std::size_t{std::prev(after)->offset} + std::prev(after)->length;
}

void TableRows::mark_long_number(CellSpan cell) {
  long_numbers_.resize(blocks_.size());
  long_numbers_.back().push_back(cell);
}

bool RowNumbers::operator()(std::u16string_view text) const { return rows && rows->long_number(index, text); }

std::int64_t RowNumbers::amount(std::u16string_view text) const {
  return cell_amount(text, text.size() >= shortest_differing_double && (*this)(text));
}

TableRow TableRows::as_written(std::size_t index, Room& room) const {
  const Block& block = blocks_[index / block_rows];
  const auto row = static_cast<std::uint32_t>(index % block_rows);
  const Entry& entry = block.rows[row];
  auto written = std::lower_bound(block.as_written.begin(), block.as_written.end(), row,
                                  [](const auto& cell, std::uint32_t wanted) { return cell.first < wanted; });
  // Every kept cell, at its column, as a sparse row.
  const bool sparse = (entry.shape & sparse_row) != 0;
  room.spans.clear();
  room.columns.clear();
  room.escaped.clear();
  for (std::size_t k = 0; k < entry.kept; ++k) {
    const std::uint8_t column = sparse ? block.columns[entry.first + k] : static_cast<std::uint8_t>(k);
    CellSpan span = block.cells[entry.first + k];
    while (written != block.as_written.end() && written->first == row && written->second.column < column) ++written;
    if (written != block.as_written.end() && written->first == row && written->second.column == column) {
      span = written->second.span;
      room.escaped.push_back(column);
      ++written;
    }
    room.spans.push_back(span);
    room.columns.push_back(column);
  }
  return {entry.line, RowCells(room.spans.data(), room.columns.data(), room.spans.size(), entry.shape & ~sparse_row,
                               block.text.data(), shared_text_ ? shared_text_->data() : nullptr)};
}

void TableRows::release_before(std::size_t index) {
  for (; released_ < blocks_.size() && (released_ + 1) * block_rows <= index; ++released_) {
    Block& block = blocks_[released_];
    // Assigning empty ones would keep the buffers.
    decltype(block.rows)().swap(block.rows);
    decltype(block.cells)().swap(block.cells);
    decltype(block.columns)().swap(block.columns);
    decltype(block.as_written)().swap(block.as_written);
    if (released_ < long_numbers_.size()) std::vector<CellSpan>().swap(long_numbers_[released_]);
    TableText().swap(block.text);
  }
}

}  // namespace soleprop
