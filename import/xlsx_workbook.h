#pragma once
// The XML parts of an XLSX workbook: the sheet list, the relationships, the
// shared strings and the worksheets, read into one table per worksheet with
// every cell as the text the file stores for it (no number formats, no
// formulas computed). Every failure is a std::runtime_error with the user's message.
#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "import/statement_table.h"
#include "import/text_index.h"

namespace soleprop {

class ZipEntryPieces;

// One sheet element of xl/workbook.xml.
struct WorkbookSheet {
  std::u16string id;  // the relationship id (the attribute whose local name is "id")
  std::u16string name;
};

struct Workbook {
  std::vector<WorkbookSheet> sheets;  // in workbook order
  bool date1904 = false;
};

// Relationship id to the part name inside the package; worksheets only. A
// workbook may list a million of them: each costs a look-up by a seeded hash,
// its id kept beside the others'.
class RelationshipMap {
 public:
  // The part name of a new id, empty for the caller to fill; null, and
  // nothing changes, when the id is there already.
  std::string* add(std::u16string_view id);
  // The part name of an id, or null.
  const std::string* find(std::u16string_view id) const;

 private:
  std::u16string_view id(std::size_t number) const {
    return std::u16string_view(ids_).substr(id_starts_[number], id_starts_[number + 1] - id_starts_[number]);
  }
  std::u16string ids_;                        // one after another
  std::vector<std::size_t> id_starts_ = {0};  // where each begins, and where the last ends
  std::vector<std::string> parts_;            // by id number
  TextIndex<char16_t> index_;
};

// The shared strings of a workbook, one after another in one text, which the
// tables of its sheets share: a cell that names a string points into it. The
// text of a formula without a value stands at its end.
struct SharedStrings {
  static constexpr std::u16string_view no_result_text = u"#НЕТ_РЕЗУЛЬТАТА_ФОРМУЛЫ";
  std::shared_ptr<const std::u16string> text = std::make_shared<const std::u16string>(no_result_text);
  std::vector<CellSpan> items;  // spans of the text, in the part's order, with Excel's escapes decoded
  CellSpan no_result{0, static_cast<std::uint32_t>(no_result_text.size())};
  // Of the items that held escapes, the text as the part wrote it, by item.
  std::vector<std::pair<std::uint32_t, CellSpan>> as_written;

  std::size_t size() const { return items.size(); }
  std::u16string_view operator[](std::size_t index) const {
    return std::u16string_view(*text).substr(items[index].offset, items[index].length);
  }
};

// UTF-16 units of the texts that a workbook's cells held with Excel's escapes
// kept as written beside their decoded texts, over the whole workbook: rows that
// older versions read before escapes were decoded are still known by them, and
// each such row is read twice. Room for some 80,000 descriptions of a hundred
// letters; beyond that a text is only decoded, so that a file of escapes in
// every cell costs little more than one without.
inline constexpr std::uint64_t as_written_limit = std::uint64_t{8} << 20;

// Excel's sheets have at most this many rows.
inline constexpr std::size_t sheet_row_limit = text_row_limit;

// What one worksheet's reading goes through.
struct SheetReadState {
  SheetReadState(const SharedStrings& shared_strings, StatementTable& table, std::uint64_t& shared_text_left,
                 std::uint64_t& as_written_left)
      : shared_strings(shared_strings), table(table), shared_text_left(shared_text_left),
        as_written_left(as_written_left) {
    table.rows.share_text(shared_strings.text);
  }
  // How a cell's text comes from what it holds (its "t" attribute): a number
  // (no type, or "n") and any other value are the text they hold, and come
  // first (`<= value`).
  enum class CellType { number, value, shared_string, inline_string };
  static constexpr unsigned column_limit = 256;

  const SharedStrings& shared_strings;
  StatementTable& table;
  // UTF-16 units that cells may still take from the shared strings, over every
  // sheet of the workbook: the cells point into the shared text and cost
  // nothing for it, but every row made of them copies their texts again.
  std::uint64_t& shared_text_left;
  // Of as_written_limit, over every part of the workbook.
  std::uint64_t& as_written_left;

  std::uint64_t row = 0;
  bool in_row = false;
  // The row's cells with text, at their columns (the bits of `filled` tell
  // which), and its width so far: one past the last column of any cell, empty
  // or not. Empty cells cost nothing.
  std::array<CellSpan, column_limit> cells;
  std::array<std::uint64_t, column_limit / 64> filled{};
  std::size_t width = 0;
  std::vector<PlacedCell> row_cells;  // the row as it is added
  // The row's cells whose text held escapes, as written (the bits of `escaped` tell which).
  std::array<CellSpan, column_limit> written;
  std::array<std::uint64_t, column_limit / 64> escaped{};
  std::vector<PlacedCell> written_cells;

  bool in_cell = false;
  unsigned column = 0;
  CellType cell_type = CellType::value;
  // The text of a value or inline-string cell is written straight into the
  // table as it comes, from `text_start` of its block's text on; `cell_rows` is
  // how many rows the table had when the cell began.
  std::size_t text_start = 0;
  std::size_t cell_rows = 0;
  std::size_t cell_length = 0;  // UTF-16 units the cell's text has had so far
  // Where each of its texts (a <v> or a <t>) began, and whether any held "_",
  // for the escapes, which Excel decodes in each text on its own.
  std::vector<std::size_t> runs;
  bool underscore = false;
  // The cell's text as written, when it held escapes and is kept.
  bool has_written = false;
  CellSpan cell_written;
  bool has_value = false;  // the cell's value text is not empty
  // A shared-string cell's value, read as it comes: its leading decimal number.
  enum class IndexState { blanks, digits, after, bad } index_state = IndexState::blanks;
  std::uint64_t index = 0;
  bool formula = false;
  bool in_value = false;
  bool in_text = false;
};

// One table per worksheet that sheet entries name through a worksheet
// relationship, in the order of the first entry that names it, which gives its
// name; its sheet_entries tells how many name it.
std::vector<StatementTable> read_xlsx(std::string_view bytes);

Workbook read_workbook_xml(std::string_view part);
SharedStrings read_shared_strings_xml(std::string_view part);
// Appends the sheet's rows to state.table.
void read_sheet_xml(std::string_view part, SheetReadState& state);
// The same over parts unpacked a piece at a time; `as_written_left` is what
// the workbook's texts may still keep of as_written_limit.
SharedStrings read_shared_strings_xml(ZipEntryPieces& part, std::uint64_t& as_written_left);
void read_sheet_xml(ZipEntryPieces& part, SheetReadState& state);
// The package part a relationship Target names, relative to "xl/" unless it
// starts with "/"; empty when it leaves the package.
std::string resolve_part_path(std::u16string_view target);

}  // namespace soleprop
