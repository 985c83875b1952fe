#include "import/xlsx_workbook.h"

#include <algorithm>
#include <bit>
#include <exception>
#include <limits>
#include <stdexcept>

#include "core/messages.h"
#include "import/statement_amount.h"
#include "import/statement_text.h"
#include "import/xlsx_escapes.h"
#include "import/xlsx_package.h"
#include "import/xml_reader.h"
#include "translation/translation.h"

namespace soleprop {
namespace {

using Node = XmlReader::Node;

[[noreturn]] void damaged_xml() { throw std::runtime_error(translate("XML в книге Excel повреждён.")); }

// Feeds every element start, element end and text of one part to the handler.
// The parser reports a self-closing element as a start followed by an end.
template <typename Handler>
void read_nodes(XmlReader& reader, Handler&& handler) {
  for (;;) {
    const Node node = reader.next();
    if (node == Node::end) return;
    if (node == Node::error) damaged_xml();
    handler(node, reader);
  }
}

// The reader works over the part's bytes as they are and needs nothing that
// could fail to be set up: every refusal comes while reading.
template <typename Handler>
void read_xml_part(std::string_view part, Handler&& handler) {
  XmlReader reader(part);
  read_nodes(reader, handler);
}

// The same over a part unpacked a piece at a time. A refusal of the part's own
// bytes comes before one of its XML or its cells, as when the part is unpacked
// whole first: on a refusal the rest is unpacked and checked before it is given.
template <typename Handler>
void read_xml_part(ZipEntryPieces& part, Handler&& handler) {
  try {
    XmlReader reader([&part](char* out, std::size_t room) { return part.next(out, room); });
    read_nodes(reader, handler);
  } catch (...) {
    part.check_rest();
    throw;
  }
}

bool blank_unit(char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n'; }
bool digit_unit(char16_t c) { return c >= u'0' && c <= u'9'; }

// Adds a digit to a decimal number; false past 64 bits.
bool add_digit(std::uint64_t& value, char16_t c) {
  const unsigned digit = c - u'0';
  if (value > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) return false;
  value = value * 10 + digit;
  return true;
}

// The leading decimal number of a row number. A text that does not start with
// a digit ("-1" among them) or a number beyond 64 bits means the sheet's XML is damaged.
std::uint64_t leading_number(std::u16string_view text) {
  std::size_t at = 0;
  while (at < text.size() && blank_unit(text[at])) ++at;
  if (at == text.size() || !digit_unit(text[at])) damaged_xml();
  std::uint64_t value = 0;
  for (; at < text.size() && digit_unit(text[at]); ++at) {
    if (!add_digit(value, text[at])) damaged_xml();
  }
  return value;
}

// The same for a shared-string index, a piece of its text at a time: a value
// of any length costs nothing to hold.
void read_index(SheetReadState& state, std::u16string_view piece) {
  using IndexState = SheetReadState::IndexState;
  for (const char16_t c : piece) {
    switch (state.index_state) {
      case IndexState::blanks:
        if (blank_unit(c)) break;
        state.index_state = digit_unit(c) && add_digit(state.index, c) ? IndexState::digits : IndexState::bad;
        break;
      case IndexState::digits:
        if (!digit_unit(c)) {
          state.index_state = IndexState::after;
        } else if (!add_digit(state.index, c)) {
          state.index_state = IndexState::bad;
        }
        break;
      case IndexState::after:
      case IndexState::bad:
        return;
    }
  }
}

constexpr unsigned column_limit = SheetReadState::column_limit;

// The 0-based column of a cell reference such as "B2"; column_limit once the
// letters pass the 256th column; the next free column without a reference.
unsigned column_of(std::u16string_view reference, std::size_t cells) {
  if (reference.empty() || reference[0] < u'A' || reference[0] > u'Z') {
    return static_cast<unsigned>(std::min<std::size_t>(cells, column_limit));
  }
  unsigned number = 0;
  for (const char16_t c : reference) {
    if (c < u'A' || c > u'Z') break;
    number = number * 26 + static_cast<unsigned>(c - u'A' + 1);
    if (number > column_limit) return column_limit;
  }
  return number - 1;
}

// The namespaces of SpreadsheetML, as Excel writes it and as its Strict form.
bool spreadsheet_namespace(std::u16string_view uri) {
  return uri == u"http://schemas.openxmlformats.org/spreadsheetml/2006/main" ||
         uri == u"http://purl.oclc.org/ooxml/spreadsheetml/main";
}

// The sheet elements of xl/workbook.xml, each given to sheet(id, name) as it
// comes; returns the date1904 flag. The workbook's own properties tell it, not
// an element of the same name that a later version of Excel keeps in its
// extension list (x15:workbookPr, which Excel 2013 and later write after them).
template <typename Part, typename Sheet>
bool read_workbook_sheets(Part&& part, Sheet&& sheet) {
  bool date1904 = false;
  read_xml_part(part, [&](Node node, const XmlReader& reader) {
    if (node != Node::element_start) return;
    const auto name = reader.local_name();
    if (name == u"workbookPr" && spreadsheet_namespace(reader.namespace_uri())) {
      const auto flag = reader.attribute_value(u"date1904");
      date1904 = flag == u"1" || flag == u"true";
    } else if (name == u"sheet") {
      sheet(reader.attribute_value(u"id"), reader.attribute_value(u"name"));
    }
  });
  return date1904;
}

void read_relationship_element(const XmlReader& reader, RelationshipMap& map) {
  if (reader.local_name() != u"Relationship") return;
  if (!reader.attribute_value(u"Type").ends_with(u"/worksheet")) return;
  if (reader.attribute_value(u"TargetMode") == u"External") return;
  if (std::string* part = map.add(reader.attribute_value(u"Id"))) {
    *part = resolve_part_path(reader.attribute_value(u"Target"));
  }
}

// The worksheet relationships of a part unpacked a piece at a time.
RelationshipMap read_relationships(ZipEntryPieces& part) {
  RelationshipMap map;
  read_xml_part(part, [&](Node node, const XmlReader& reader) {
    if (node == Node::element_start) read_relationship_element(reader, map);
  });
  return map;
}

[[noreturn]] void too_large() {
  throw std::runtime_error(translate("Книга Excel слишком велика. Выгрузите более короткий период."));
}

// Excel keeps at most this many characters in a cell; a longer text comes from
// a file made to be read slowly, whose one cell would fill the memory again
// with every copy that reading a row makes.
constexpr std::size_t cell_text_limit = 32767;

[[noreturn]] void too_long_cell() {
  throw std::runtime_error(translate("Ячейка книги Excel длиннее 32 767 знаков, чего в Excel не бывает. Выгрузите выписку заново."));
}

// The longest a cell's text can be written with escapes: seven units for each.
constexpr std::size_t escaped_text_limit = 7 * cell_text_limit;

// Decodes Excel's escapes in the texts written into `text` from `from` on,
// each of which begins at one of `runs` (Excel decodes each <t> or <v> on its
// own). `keep_written`: the decoded texts go after them, which stay as they
// were written; else they are decoded in place. Returns where the decoded
// texts begin, or npos (and nothing changes) when they hold no escape.
std::size_t decode_escapes(std::u16string& text, std::size_t from, const std::vector<std::size_t>& runs,
                           bool keep_written) {
  const std::size_t end = text.size();
  // The texts' places, [begin, end) each.
  const auto each_text = [&](auto&& visit) {
    std::size_t begin = from;
    for (const std::size_t run : runs) {
      if (run <= begin) continue;
      if (!visit(begin, run)) return;
      begin = run;
    }
    visit(begin, end);
  };
  bool escaped = false;
  each_text([&](std::size_t begin, std::size_t stop) {
    escaped = holds_excel_escape(std::u16string_view(text).substr(begin, stop - begin));
    return !escaped;
  });
  if (!escaped) return std::u16string::npos;
  // Decoded, a text is never longer than written.
  const std::size_t at = keep_written ? end : from;
  if (keep_written) text.resize(end + (end - from));
  std::size_t written = at;
  each_text([&](std::size_t begin, std::size_t stop) {
    written += decode_excel_escapes(std::u16string_view(text).substr(begin, stop - begin), text.data() + written);
    return true;
  });
  text.resize(written);
  return at;
}

// decode_escapes over the text written into `text` from `start` on, keeping
// it as written too while the workbook's room `written_left` lasts: then
// `written` is its span and the room shrinks by its length.
std::size_t decode_keeping_written(std::u16string& text, std::size_t start, const std::vector<std::size_t>& runs,
                                   std::uint64_t& written_left, CellSpan& written) {
  const std::size_t length = text.size() - start;
  const std::size_t decoded = decode_escapes(text, start, runs, length <= written_left);
  if (decoded != std::u16string::npos && decoded != start) {
    written_left -= length;
    written = {static_cast<std::uint32_t>(start), static_cast<std::uint32_t>(length)};
  }
  return decoded;
}

// The cell that names shared string `index` points into the shared text. A few
// bytes of a sheet can name a string of megabytes again and again: every
// cell's text counts against what the workbook's rows may still copy of them.
CellSpan shared_string_cell(SheetReadState& state, std::uint64_t index) {
  const SharedStrings& strings = state.shared_strings;
  if (index >= strings.size()) throw std::runtime_error(translate("Потеряно значение ячейки Excel."));
  const CellSpan item = strings.items[index];
  if (item.length > cell_text_limit) too_long_cell();
  if (item.length > state.shared_text_left) too_large();
  state.shared_text_left -= item.length;
  // An item written with escapes: its row is also read as written, which copies that text too.
  const auto& written = strings.as_written;
  if (!written.empty()) {
    const auto found = std::lower_bound(written.begin(), written.end(), index,
                                        [](const auto& item, std::uint64_t wanted) { return item.first < wanted; });
    if (found != written.end() && found->first == index) {
      if (found->second.length > state.shared_text_left) too_large();
      state.shared_text_left -= found->second.length;
      state.has_written = true;
      state.cell_written = state.table.rows.shared_span(found->second);
    }
  }
  return state.table.rows.shared_span(item);
}

// The text of a value or inline-string cell, written into the block's text
// from text_start on, with its escapes decoded; what was written is kept
// beside it while the workbook's room for that lasts.
CellSpan written_cell(SheetReadState& state) {
  TableRows& rows = state.table.rows;
  if (state.underscore) {
    TableText& text = rows.text();
    const std::size_t decoded =
        decode_keeping_written(text, state.text_start, state.runs, state.as_written_left, state.cell_written);
    if (decoded != std::u16string::npos) {
      if (text.size() - decoded > cell_text_limit) too_long_cell();
      if (decoded != state.text_start) state.has_written = true;
      return rows.cell_from(decoded);
    }
  }
  if (state.cell_length > cell_text_limit) too_long_cell();
  return rows.cell_from(state.text_start);
}

// A sheet beyond Excel's rows comes from a file made to be read slowly; it is
// refused before its rows become records.
[[noreturn]] void too_many_rows() {
  throw std::runtime_error(
      translate("На листе книги Excel больше 1 048 576 строк, чего в Excel не бывает. Выгрузите выписку заново."));
}

// The text of the cell that ends, from what it held.
CellSpan cell_text(SheetReadState& state) {
  using CellType = SheetReadState::CellType;
  if (state.cell_type == CellType::inline_string) return written_cell(state);
  if (state.has_value) {
    if (state.cell_type <= CellType::value) {
      const CellSpan cell = written_cell(state);
      // A number long enough to be a double that Excel wrote in 17 digits.
      if (state.cell_type == CellType::number && cell.length >= shortest_differing_double) {
        state.table.rows.mark_long_number(cell);
      }
      return cell;
    }
    using IndexState = SheetReadState::IndexState;
    if (state.index_state == IndexState::blanks || state.index_state == IndexState::bad) damaged_xml();
    return shared_string_cell(state, state.index);
  }
  // Eleven bytes of a sheet make it, twice as many bytes of text: it is shared.
  if (state.formula) return state.table.rows.shared_span(state.shared_strings.no_result);
  return {};
}

void finish_cell(SheetReadState& state) {
  // A row that ended inside the cell (rows nested in it) took the cell's row
  // with it, and the cell's text may have begun in a block before: the cell goes
  // into no row, but is still read for what it may refuse.
  const bool lost = state.table.rows.size() != state.cell_rows;
  if (lost && state.cell_type != SheetReadState::CellType::shared_string) return;
  const CellSpan cell = cell_text(state);
  if (lost) return;
  state.width = std::max<std::size_t>(state.width, state.column + 1);
  std::uint64_t& bits = state.filled[state.column / 64];
  const std::uint64_t bit = std::uint64_t{1} << (state.column % 64);
  std::uint64_t& escaped = state.escaped[state.column / 64];
  if (cell.length == 0) {
    bits &= ~bit;
    escaped &= ~bit;
  } else {
    bits |= bit;
    state.cells[state.column] = cell;
    if (state.has_written) {
      escaped |= bit;
      state.written[state.column] = state.cell_written;
    } else {
      escaped &= ~bit;
    }
  }
}

// The cells of `bits`, in column order, from `spans`.
void placed_cells(const std::array<std::uint64_t, column_limit / 64>& bits,
                  const std::array<CellSpan, column_limit>& spans, std::vector<PlacedCell>& placed) {
  placed.clear();
  for (std::size_t word = 0; word < bits.size(); ++word) {
    for (std::uint64_t left = bits[word]; left != 0; left &= left - 1) {
      const auto column = static_cast<std::uint32_t>(word * 64 + static_cast<unsigned>(std::countr_zero(left)));
      placed.push_back({column, spans[column]});
    }
  }
}

// The row's cells with text, in column order, into the table.
void add_row(SheetReadState& state) {
  placed_cells(state.filled, state.cells, state.row_cells);
  placed_cells(state.escaped, state.written, state.written_cells);
  state.table.rows.add_row(state.row, state.row_cells, state.width, state.written_cells);
}

void start_row(SheetReadState& state) {
  state.filled.fill(0);
  state.escaped.fill(0);
  state.width = 0;
}

// Whether the current text, `piece`, may hold one of Excel's escapes: every
// escape begins with "_", looked for in a long text's bytes before their
// conversion at the speed of a memory search, so that a text without one
// costs little more than copying it; a short one (a number, a word) is looked
// through as it stands.
bool may_hold_escape(const XmlReader& reader, std::u16string_view piece) {
  constexpr std::size_t short_text = 16;
  if (piece.size() < short_text) return std::find(piece.begin(), piece.end(), u'_') != piece.end();
  return reader.node_value_holds('_');
}

// A piece of the text of a value or inline-string cell, into the table.
void append_cell_text(SheetReadState& state, const XmlReader& reader, std::u16string_view piece) {
  state.cell_length += piece.size();
  state.underscore = state.underscore || may_hold_escape(reader, piece);
  if (state.cell_length > (state.underscore ? escaped_text_limit : cell_text_limit)) too_long_cell();
  state.table.rows.text().append(piece);
}

void read_sheet_text(const XmlReader& reader, SheetReadState& state) {
  if (!state.in_cell || state.column >= column_limit) return;
  const std::u16string_view piece = reader.node_value();
  using CellType = SheetReadState::CellType;
  if (state.in_value && state.cell_type != CellType::inline_string) {
    state.has_value = state.has_value || !piece.empty();
    if (state.cell_type <= CellType::value) {
      append_cell_text(state, reader, piece);
    } else {
      read_index(state, piece);
    }
  }
  if (state.in_text && state.cell_type == CellType::inline_string) append_cell_text(state, reader, piece);
}

void start_cell(const XmlReader& reader, SheetReadState& state) {
  using CellType = SheetReadState::CellType;
  state.column = column_of(reader.attribute_value(u"r"), state.width);
  const std::u16string_view type = reader.attribute_value(u"t");
  state.cell_type = type == u"s"           ? CellType::shared_string
                    : type.empty()         ? CellType::number
                    : type == u"inlineStr" ? CellType::inline_string
                    : type == u"n"         ? CellType::number
                                           : CellType::value;
  state.text_start = state.table.rows.text().size();
  state.cell_rows = state.table.rows.size();
  state.cell_length = 0;
  state.has_value = false;
  state.index_state = SheetReadState::IndexState::blanks;
  state.index = 0;
  state.runs.clear();
  state.underscore = false;
  state.has_written = false;
  state.formula = state.in_value = state.in_text = false;
  state.in_cell = true;
}

void read_sheet_node(Node node, const XmlReader& reader, SheetReadState& state) {
  if (node == Node::text) {
    read_sheet_text(reader, state);
    return;
  }
  const auto name = reader.local_name();
  if (node == Node::element_start) {
    if (name == u"row") {
      const auto number = reader.attribute_value(u"r");
      state.row = number.empty() ? state.table.rows.size() + 1 : leading_number(number);
      start_row(state);
      state.in_row = true;
    } else if (name == u"c") {
      if (state.in_row) start_cell(reader, state);
    } else if (state.in_cell) {
      if (name == u"v" || name == u"t") {
        (name == u"v" ? state.in_value : state.in_text) = true;
        state.runs.push_back(state.table.rows.text().size());
      } else if (name == u"f") {
        state.formula = true;
      }
    }
    return;
  }
  if (name == u"v") {
    state.in_value = false;
  } else if (name == u"t") {
    state.in_text = false;
  } else if (name == u"c") {
    if (state.in_cell && state.column < column_limit) finish_cell(state);
    state.in_cell = false;
  } else if (name == u"row" && state.in_row) {
    if (state.table.rows.size() == sheet_row_limit) too_many_rows();
    add_row(state);
    start_row(state);
    state.in_row = false;
  }
}

}  // namespace

std::string* RelationshipMap::add(std::u16string_view id) {
  if (index_.add(id, [this](std::size_t number) { return this->id(number); })) return nullptr;
  ids_ += id;
  id_starts_.push_back(ids_.size());
  return &parts_.emplace_back();
}

const std::string* RelationshipMap::find(std::u16string_view id) const {
  const auto number = index_.find(id, [this](std::size_t n) { return this->id(n); });
  return number ? &parts_[*number] : nullptr;
}

Workbook read_workbook_xml(std::string_view part) {
  Workbook workbook;
  workbook.date1904 = read_workbook_sheets(part, [&](std::u16string_view id, std::u16string_view name) {
    workbook.sheets.push_back({std::u16string(id), std::u16string(name)});
  });
  return workbook;
}

namespace {

// The shared strings of a part of `size` bytes, from its nodes.
class SharedStringsReader {
 public:
  SharedStringsReader(std::size_t size, std::uint64_t& as_written_left) : as_written_left_(as_written_left) {
    // The texts take no more units than the part has bytes: room for them at
    // once (only what is written is ever touched), instead of copies as they
    // grow. Only texts kept as written beside their decoded ones, a few
    // megabytes at most, may take more.
    text_.reserve(size + SharedStrings::no_result_text.size());
  }
  void operator()(Node node, const XmlReader& reader) {
    std::u16string& text = text_;
    if (node == Node::text) {
      if (in_item_ && in_text_) {
        const std::u16string_view piece = reader.node_value();
        underscore_ = underscore_ || may_hold_escape(reader, piece);
        text += piece;
      }
      return;
    }
    const auto name = reader.local_name();
    if (node == Node::element_start) {
      if (name == u"si") {
        text.resize(start_);
        runs_.clear();
        underscore_ = false;
        in_item_ = true;
      } else if (name == u"t" && in_item_) {
        in_text_ = true;
        runs_.push_back(text.size());
      }
    } else if (name == u"t") {
      in_text_ = false;
    } else if (name == u"si") {
      end_item();
    }
  }
  SharedStrings take() {
    strings_.no_result.offset = static_cast<std::uint32_t>(text_.size());
    text_ += SharedStrings::no_result_text;
    strings_.text = std::make_shared<const std::u16string>(std::move(text_));
    return std::move(strings_);
  }

 private:
  // The item's text, with its escapes decoded; as written too while the workbook keeps such texts.
  void end_item() {
    std::size_t from = start_;
    if (underscore_) {
      CellSpan written;
      const std::size_t decoded = decode_keeping_written(text_, start_, runs_, as_written_left_, written);
      if (decoded != std::u16string::npos && decoded != start_) {
        strings_.as_written.push_back({static_cast<std::uint32_t>(strings_.items.size()), written});
      }
      if (decoded != std::u16string::npos) from = decoded;
    }
    strings_.items.push_back({static_cast<std::uint32_t>(from), static_cast<std::uint32_t>(text_.size() - from)});
    start_ = text_.size();
    in_item_ = false;
  }

  SharedStrings strings_;
  std::u16string text_;
  std::size_t start_ = 0;
  bool in_item_ = false;
  bool in_text_ = false;
  std::vector<std::size_t> runs_;  // where each of the item's texts began
  bool underscore_ = false;        // one of them held "_"
  std::uint64_t& as_written_left_;
};

}  // namespace

SharedStrings read_shared_strings_xml(std::string_view part) {
  std::uint64_t as_written_left = as_written_limit;
  SharedStringsReader reader(part.size(), as_written_left);
  read_xml_part(part, reader);
  return reader.take();
}

SharedStrings read_shared_strings_xml(ZipEntryPieces& part, std::uint64_t& as_written_left) {
  SharedStringsReader reader(part.size(), as_written_left);
  read_xml_part(part, reader);
  return reader.take();
}

void read_sheet_xml(std::string_view part, SheetReadState& state) {
  read_xml_part(part, [&](Node node, const XmlReader& reader) { read_sheet_node(node, reader, state); });
}

void read_sheet_xml(ZipEntryPieces& part, SheetReadState& state) {
  read_xml_part(part, [&](Node node, const XmlReader& reader) { read_sheet_node(node, reader, state); });
}

std::string resolve_part_path(std::u16string_view target) {
  const std::string text = file_text_to_utf8(target);
  const bool from_root = text.starts_with('/');
  const std::string_view rest = std::string_view(text).substr(from_root ? 1 : 0);
  // The segments kept so far, joined with "/"; a relative Target begins in "xl".
  std::string result = from_root ? "" : "xl";
  result.reserve(rest.size() + 3);
  for (std::size_t begin = 0; begin <= rest.size();) {
    std::size_t end = rest.find('/', begin);
    if (end == std::string_view::npos) end = rest.size();
    const auto segment = rest.substr(begin, end - begin);
    if (segment == "..") {
      if (result.empty()) return {};
      const std::size_t last = result.rfind('/');
      result.resize(last == std::string::npos ? 0 : last);
    } else if (!segment.empty() && segment != ".") {
      if (!result.empty()) result += '/';
      result += segment;
    }
    begin = end + 1;
  }
  return result;
}

namespace {

// A worksheet that sheet entries name: its part, the name of the first entry,
// and how many name it.
struct NamedSheet {
  std::string part;
  std::u16string name;
  std::size_t entries = 1;
};

struct NamedSheets {
  bool date1904 = false;
  std::vector<NamedSheet> sheets;  // in the order of their first entries
};

// The sheet entries of the workbook part, each looked up as it comes: an entry
// without a worksheet relationship costs nothing, and those that lead to one
// part count on the first, so that however many entries, relationships or
// spellings of its path lead to a worksheet, it is one sheet to read. The
// relationships are read first for that, but what refuses them still comes
// after what refuses the workbook part. A sheet whose part the package does
// not hold refuses the workbook once both parts are read, before the shared
// strings or any sheet; after it the entries are only read through. Both parts
// are unpacked a piece at a time: a workbook may list a million sheets.
NamedSheets named_sheets(const ZipDirectory& directory) {
  ZipEntryPieces workbook(directory, "xl/workbook.xml");
  RelationshipMap relationships;
  std::exception_ptr refused;
  try {
    ZipEntryPieces part(directory, "xl/_rels/workbook.xml.rels");
    relationships = read_relationships(part);
  } catch (...) {
    refused = std::current_exception();
  }
  NamedSheets named;
  const std::string* missing = nullptr;
  std::map<const ZipEntry*, std::size_t> sheet_of_part;
  named.date1904 = read_workbook_sheets(workbook, [&](std::u16string_view id, std::u16string_view name) {
    if (missing) return;
    const std::string* part = relationships.find(id);
    if (!part || part->empty()) return;
    const ZipEntry* const entry = directory.find(*part);
    if (!entry) {
      missing = part;
      return;
    }
    const auto [place, first] = sheet_of_part.try_emplace(entry, named.sheets.size());
    if (first) {
      named.sheets.push_back({*part, std::u16string(name)});
    } else {
      ++named.sheets[place->second].entries;
    }
  });
  if (refused) std::rethrow_exception(refused);
  if (missing) require_zip_entry(directory, *missing);
  return named;
}

}  // namespace

std::vector<StatementTable> read_xlsx(std::string_view bytes) {
  const ZipDirectory directory = read_zip_directory(bytes);
  NamedSheets named = named_sheets(directory);
  // What the cells take from the shared strings has a ceiling of its own, as
  // large as the one on the unpacked parts: the cells point into the shared
  // text, but the rows made of them copy their texts again. A workbook near
  // that ceiling still reads, and a few bytes that name a long string again and
  // again are refused.
  std::uint64_t shared_text_left = zip_unpacked_limit;
  std::uint64_t as_written_left = as_written_limit;
  constexpr std::string_view shared_part = "xl/sharedStrings.xml";
  const SharedStrings shared_strings = [&] {
    if (!directory.find(shared_part)) return SharedStrings{};
    ZipEntryPieces part(directory, shared_part);
    return read_shared_strings_xml(part, as_written_left);
  }();
  std::vector<StatementTable> tables;
  for (NamedSheet& sheet : named.sheets) {
    StatementTable& table = tables.emplace_back();
    table.name = sheet.name.empty() ? u"Excel" : std::move(sheet.name);
    table.date1904 = named.date1904;
    table.sheet_entries = sheet.entries;
    SheetReadState state(shared_strings, table, shared_text_left, as_written_left);
    ZipEntryPieces part(directory, sheet.part);
    read_sheet_xml(part, state);
  }
  return tables;
}

}  // namespace soleprop
