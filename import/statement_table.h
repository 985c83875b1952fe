#pragma once
// One table read from a statement file, as every tabular reader hands it on:
// delimited text, HTML tables and XLSX worksheets alike. A table of many rows
// costs few allocations: the cells' texts stand one after another in a few large
// texts, each cell an (offset, length) span into them, each row a range of
// spans. Rows are kept in blocks, so that whoever goes through the rows in order
// can give the memory of those behind back as it goes.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace soleprop {

// The texts of a table's cells.
using TableText = std::u16string;

// Where the text of a cell stands in the text of its row's block, in UTF-16 units.
struct CellSpan {
  std::uint32_t offset = 0;
  std::uint32_t length = 0;
};

// The cells of one row from column 0 on (at most 256), as views on the table's
// texts. Valid while the table lives and its block is neither changed nor released.
class RowCells {
 public:
  class iterator {
   public:
    using value_type = std::u16string_view;
    using difference_type = std::ptrdiff_t;
    iterator() = default;
    iterator(const RowCells* cells, std::size_t at) : cells_(cells), at_(at) {}
    std::u16string_view operator*() const { return (*cells_)[at_]; }
    iterator& operator++() {
      ++at_;
      return *this;
    }
    iterator operator++(int) {
      iterator before = *this;
      ++at_;
      return before;
    }
    bool operator==(const iterator& other) const { return at_ == other.at_; }

   private:
    const RowCells* cells_ = nullptr;
    std::size_t at_ = 0;
  };

  RowCells() = default;
  RowCells(const CellSpan* spans, std::size_t size, const char16_t* text) : spans_(spans), size_(size), text_(text) {}

  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  std::u16string_view operator[](std::size_t column) const {
    const CellSpan span = spans_[column];
    if (span.length == 0) return {};
    return {text_ + span.offset, span.length};
  }
  iterator begin() const { return {this, 0}; }
  iterator end() const { return {this, size_}; }

 private:
  const CellSpan* spans_ = nullptr;
  std::size_t size_ = 0;
  const char16_t* text_ = nullptr;
};

struct TableRow {
  // Where the row stands in the source: the text line on which it ends, the line
  // of an HTML row's closing tag, or the XLSX sheet row number.
  std::uint64_t line = 0;
  RowCells cells;
};

// The rows of a table, written a row at a time by a reader and then read by index.
class TableRows {
 public:
  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  TableRow operator[](std::size_t index) const;
  TableRow back() const { return (*this)[size_ - 1]; }

  // Writing. A cell's text is appended to text(), and the cell then taken as the
  // span from where it began; the row then takes its cells' spans.
  TableText& text();
  CellSpan cell_from(std::size_t start);
  CellSpan add_text(std::u16string_view text);
  void add_row(std::uint64_t line, std::span<const CellSpan> cells);
  // The text of a cell written since the last row was added, not yet in a row.
  std::u16string_view written_text(CellSpan cell) const;
  // The block that cells written now go to. A span of text written into it
  // serves every cell written while it stays the same: a cell may take the span
  // of another with the same text instead of a copy.
  std::size_t writing_block() const { return size_ / block_rows; }

  // Gives back the memory of every block whose rows all come before `index`;
  // those rows must not be read again.
  void release_before(std::size_t index);

 private:
  static constexpr std::size_t block_rows = 2048;
  struct Entry {
    std::uint64_t line;
    std::uint32_t first;  // of the block's cells
    std::uint32_t count;
  };
  struct Block {
    std::vector<Entry> rows;
    std::vector<CellSpan> cells;
    TableText text;
  };
  Block& open_block();

  std::vector<Block> blocks_;
  std::size_t size_ = 0;
  std::size_t released_ = 0;  // blocks given back, from the first on
};

struct StatementTable {
  std::u16string name;  // "Текстовый файл", "Таблица N", or the sheet name ("Excel")
  TableRows rows;
  bool date1904 = false;  // the workbook's 1904 date system (XLSX only)
};

}  // namespace soleprop
