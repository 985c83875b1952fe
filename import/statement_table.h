#pragma once
// One table read from a statement file, as every tabular reader hands it on:
// delimited text, HTML tables and XLSX worksheets alike. A table of many rows
// costs few allocations: the cells' texts stand one after another in a few large
// texts, each cell an (offset, length) span into them, each row a range of
// spans. Rows are kept in blocks, so that whoever goes through the rows in order
// can give the memory of those behind back as it goes.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace soleprop {

// The texts of a table's cells.
using TableText = std::u16string;

// Where the text of a cell stands in the text of its row's block, or in the
// table's shared text when `length` has the bit `in_shared_text`, in UTF-16 units.
struct CellSpan {
  static constexpr std::uint32_t in_shared_text = 0x80000000;
  std::uint32_t offset = 0;
  std::uint32_t length = 0;
};

// A cell with text and its column, as a reader that skips columns hands it on.
struct PlacedCell {
  std::uint32_t column = 0;
  CellSpan span;
};

// The cells of one row from column 0 on (at most 256), as views on the table's
// texts. Valid while the table lives and its block is neither changed nor released.
// A row keeps the spans of its cells up to the last one with text (dense), or,
// when most of those are empty, the spans of the cells with text and their
// columns (sparse); every other cell up to the row's width reads empty.
class RowCells {
 public:
  class iterator {
   public:
    using value_type = std::u16string_view;
    using difference_type = std::ptrdiff_t;
    iterator() = default;
    iterator(const RowCells* cells, std::size_t at) : cells_(cells), at_(at) {}
    std::u16string_view operator*() const {
      if (!cells_->columns_) return (*cells_)[at_];
      return kept() ? cells_->text_of(cells_->spans_[next_]) : std::u16string_view();
    }
    iterator& operator++() {
      if (cells_->columns_ && kept()) ++next_;
      ++at_;
      return *this;
    }
    iterator operator++(int) {
      iterator before = *this;
      ++*this;
      return before;
    }
    bool operator==(const iterator& other) const { return at_ == other.at_; }

   private:
    // Of a sparse row: whether the cell at at_ is the next one kept.
    bool kept() const { return next_ < cells_->kept_ && cells_->columns_[next_] == at_; }
    const RowCells* cells_ = nullptr;
    std::size_t at_ = 0;
    std::size_t next_ = 0;  // of a sparse row: the first kept cell from at_ on
  };

  RowCells() = default;
  // A dense row of `width` cells of which the first `kept` have spans, or a
  // sparse one whose `kept` spans stand at `columns` (ascending).
  RowCells(const CellSpan* spans, const std::uint8_t* columns, std::size_t kept, std::size_t width,
           const char16_t* text, const char16_t* shared_text = nullptr)
      : spans_(spans), columns_(columns), kept_(kept), width_(width), text_(text), shared_text_(shared_text) {}

  std::size_t size() const { return width_; }
  bool empty() const { return width_ == 0; }
  std::u16string_view operator[](std::size_t column) const {
    if (!columns_) return column < kept_ ? text_of(spans_[column]) : std::u16string_view();
    const std::uint8_t* const end = columns_ + kept_;
    const std::uint8_t* const found = std::lower_bound(columns_, end, column, [](std::uint8_t kept, std::size_t wanted) {
      return kept < wanted;
    });
    return found != end && *found == column ? text_of(spans_[found - columns_]) : std::u16string_view();
  }
  iterator begin() const { return {this, 0}; }
  iterator end() const { return {this, width_}; }
  // Calls visit(column, text) for each cell with text, in column order, until
  // it returns false: the empty cells of a wide row cost nothing.
  template <typename Visit>
  void for_each_text(Visit&& visit) const {
    for (std::size_t k = 0; k < kept_; ++k) {
      const std::u16string_view text = text_of(spans_[k]);
      if (!text.empty() && !visit(columns_ ? columns_[k] : k, text)) return;
    }
  }

 private:
  std::u16string_view text_of(CellSpan span) const {
    if (span.length == 0) return {};
    if (span.length & CellSpan::in_shared_text) return {shared_text_ + span.offset, span.length & ~CellSpan::in_shared_text};
    return {text_ + span.offset, span.length};
  }
  const CellSpan* spans_ = nullptr;
  const std::uint8_t* columns_ = nullptr;  // null for a dense row
  std::size_t kept_ = 0;
  std::size_t width_ = 0;
  const char16_t* text_ = nullptr;
  const char16_t* shared_text_ = nullptr;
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
  // A row of these cells from column 0 on.
  void add_row(std::uint64_t line, std::span<const CellSpan> cells);
  // A row `width` cells wide of which only `cells` (in column order, each below
  // `width`) have text: the others cost nothing. Of the cells whose text the
  // file wrote with Excel's escapes, `as_written` holds that text (in column
  // order), beside the decoded one they read.
  void add_row(std::uint64_t line, std::span<const PlacedCell> cells, std::size_t width,
               std::span<const PlacedCell> as_written = {});
  // Marks a cell written since the last row was added as a long number cell
  // (see long_number).
  void mark_long_number(CellSpan cell);
  // The text of a cell written since the last row was added, not yet in a row.
  std::u16string_view written_text(CellSpan cell) const;
  // A text that the cells of any row may share, held with the table (and with
  // any other that shares it); shared_span gives the span of a piece of it.
  void share_text(std::shared_ptr<const TableText> text);
  CellSpan shared_span(CellSpan piece) const;

  // Whether a cell of the row was written with escapes.
  bool has_escapes(std::size_t index) const;
  // Whether `text`, read from a cell of the row (trimmed or not), is a long
  // number cell's: a workbook's number cell (no type, or "n") whose text is
  // long enough to be a double that Excel wrote in 17 digits
  // (shortest_differing_double units or more), the only cells that may read
  // otherwise than their text.
  bool long_number(std::size_t index, std::u16string_view text) const;
  // The row with those cells as the file wrote them; its spans are kept in
  // `room`, which must outlive it, and the columns of those cells in `escaped`.
  struct Room {
    std::vector<CellSpan> spans;
    std::vector<std::uint8_t> columns;
    std::vector<std::uint8_t> escaped;  // ascending
  };
  TableRow as_written(std::size_t index, Room& room) const;

  // Gives back the memory of every block whose rows all come before `index`;
  // those rows must not be read again.
  void release_before(std::size_t index);

 private:
  // A block's text stays near a few hundred KiB: an allocator that serves
  // fresh memory in large pages packs such texts together, where it gives
  // larger ones pages of their own (nearly twice the memory they use).
  static constexpr std::size_t block_rows = 1024;
  static constexpr std::uint16_t sparse_row = 0x8000;  // in Entry::shape
  struct Entry {
    std::uint64_t line;
    std::uint32_t first;  // of the block's cells
    std::uint16_t kept;   // spans from `first` on
    std::uint16_t shape;  // the row's width, and sparse_row for a sparse one
  };
  struct Block {
    std::vector<Entry> rows;
    std::vector<CellSpan> cells;
    // The column of each span of a sparse row, at the span's own index; as long
    // as the cells up to the last sparse row, and empty while there is none.
    std::vector<std::uint8_t> columns;
    TableText text;
    // The cells written with escapes, as written, by their row in the block.
    std::vector<std::pair<std::uint32_t, PlacedCell>> as_written;
  };
  Block& open_block();

  std::vector<Block> blocks_;
  // Of each block up to the last that has any: the texts of its long number
  // cells, in the order they stand in its text (kept beside the blocks, whose
  // size stays a power of two).
  std::vector<std::vector<CellSpan>> long_numbers_;
  std::shared_ptr<const TableText> shared_text_;
  std::size_t size_ = 0;
  std::size_t released_ = 0;  // blocks given back, from the first on
};

// A statement read from delimited text or 1C holds at most as many rows as a
// sheet of Excel: more come from a file made to be read slowly, and are
// refused with refuse_too_many_rows as the file is read, before they become
// records. Rows of empty cells alone and 1C documents without a sum, which are
// not kept, do not count.
inline constexpr std::size_t text_row_limit = 1'048'576;
[[noreturn]] void refuse_too_many_rows();

struct StatementTable {
  std::u16string name;  // "Текстовый файл", "Таблица N", or the sheet name ("Excel")
  // Who named the table: its workbook, or the reader of a file that names none
  // (a text file's one table, an HTML file's tables by their `number` from 1),
  // whose name is the program's own text, shown in the user's language.
  enum class Naming : std::uint8_t { workbook, text_file, html_table };
  Naming naming = Naming::workbook;
  std::size_t number = 0;
  TableRows rows;
  bool date1904 = false;  // the workbook's 1904 date system (XLSX only)
  // How many sheet entries of the workbook name this table's worksheet (XLSX
  // only): the worksheet is read once for all of them, and stands where the first is.
  std::size_t sheet_entries = 1;
};

// The long number cells of one row of a table, asked by the text read from one
// of its cells.
struct RowNumbers {
  const TableRows* rows = nullptr;  // none: the row has none
  std::size_t index = 0;
  bool operator()(std::u16string_view text) const;
  // The trimmed text of one of the row's cells read as an amount: a long
  // number cell's as Excel shows it (number_cell_amount), when it reads so; any
  // other as parse_amount reads it.
  std::int64_t amount(std::u16string_view text) const;
};

// The table's name as messages show it, in UTF-8: a workbook's sheet name as
// it stands, the reader's own names in the calling thread's language.
std::string shown_table_name(const StatementTable& table);

}  // namespace soleprop
