#include "import/xlsx_workbook.h"

#include <limits>
#include <stdexcept>

#include "core/messages.h"
#include "import/statement_text.h"
#include "import/xlsx_package.h"
#include "platform/xml_reader.h"
#include "translation/translation.h"

namespace soleprop {
namespace {

using Node = platform::XmlReader::Node;

constexpr unsigned column_limit = 256;

[[noreturn]] void damaged_xml() { throw std::runtime_error(translate("XML в книге Excel повреждён.")); }

// Feeds every element start, element end and text of one part to the handler.
// The parser reports a self-closing element as a start followed by an end.
template <typename Handler>
void read_nodes(platform::XmlReader& reader, Handler&& handler) {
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
  platform::XmlReader reader(part);
  read_nodes(reader, handler);
}

// The same over a part unpacked a piece at a time. A refusal of the part's own
// bytes comes before one of its XML or its cells, as when the part is unpacked
// whole first: on a refusal the rest is unpacked and checked before it is given.
template <typename Handler>
void read_xml_part(ZipEntryPieces& part, Handler&& handler) {
  try {
    platform::XmlReader reader([&part](char* out, std::size_t room) { return part.next(out, room); });
    read_nodes(reader, handler);
  } catch (...) {
    part.check_rest();
    throw;
  }
}

// The leading decimal number of a row number or a shared-string index. A text
// that does not start with a digit ("-1" among them) or a number beyond 64 bits
// means the sheet's XML is damaged.
std::uint64_t leading_number(std::u16string_view text) {
  std::size_t at = 0;
  while (at < text.size() && (text[at] == u' ' || text[at] == u'\t' || text[at] == u'\r' || text[at] == u'\n')) ++at;
  if (at == text.size() || text[at] < u'0' || text[at] > u'9') damaged_xml();
  std::uint64_t value = 0;
  for (; at < text.size() && text[at] >= u'0' && text[at] <= u'9'; ++at) {
    const unsigned digit = text[at] - u'0';
    if (value > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) damaged_xml();
    value = value * 10 + digit;
  }
  return value;
}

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

void read_workbook_element(const platform::XmlReader& reader, Workbook& workbook) {
  const auto name = reader.local_name();
  if (name == u"workbookPr") {
    const auto flag = reader.attribute_value(u"date1904");
    workbook.date1904 = flag == u"1" || flag == u"true";
  } else if (name == u"sheet") {
    workbook.sheets.push_back(
        {std::u16string(reader.attribute_value(u"id")), std::u16string(reader.attribute_value(u"name"))});
  }
}

void read_relationship_element(const platform::XmlReader& reader, RelationshipMap& map) {
  if (reader.local_name() != u"Relationship") return;
  if (!reader.attribute_value(u"Type").ends_with(u"/worksheet")) return;
  if (reader.attribute_value(u"TargetMode") == u"External") return;
  const auto id = reader.attribute_value(u"Id");
  if (map.contains(std::u16string(id))) return;
  map.emplace(std::u16string(id), resolve_part_path(reader.attribute_value(u"Target")));
}

[[noreturn]] void too_large() {
  throw std::runtime_error(translate("Книга Excel слишком велика. Выгрузите более короткий период."));
}

// A shared string at least this long is written once into a block of the
// table; shorter ones are copied for each cell, which costs less than a lookup.
constexpr std::size_t placed_once_length = 64;

// The cell that names shared string `index`. A few bytes of a sheet can name a
// string of megabytes again and again: every cell's text counts against what
// the workbook may still make, and a long one is written once a block.
CellSpan shared_string_cell(SheetReadState& state, std::uint64_t index) {
  if (index >= state.shared_strings.size()) throw std::runtime_error(translate("Потеряно значение ячейки Excel."));
  const std::u16string_view text = state.shared_strings[index];
  if (text.size() > state.shared_text_left) too_large();
  state.shared_text_left -= text.size();
  TableRows& rows = state.table.rows;
  if (text.size() < placed_once_length) return rows.add_text(text);
  if (state.placed_block != rows.writing_block()) {
    state.placed.clear();
    state.placed_block = rows.writing_block();
  }
  const auto [placed, added] = state.placed.try_emplace(index);
  if (added) placed->second = rows.add_text(text);
  return placed->second;
}

void finish_cell(SheetReadState& state) {
  TableRows& rows = state.table.rows;
  CellSpan cell;
  if (state.cell_type == u"s" && !state.value_text.empty()) {
    cell = shared_string_cell(state, leading_number(state.value_text));
  } else if (state.cell_type == u"inlineStr") {
    cell = rows.add_text(state.inline_text);
  } else if (state.formula && state.value_text.empty()) {
    cell = rows.add_text(u"#НЕТ_РЕЗУЛЬТАТА_ФОРМУЛЫ");
  } else {
    cell = rows.add_text(state.value_text);
  }
  if (state.cells.size() < state.column + 1) state.cells.resize(state.column + 1);
  state.cells[state.column] = cell;
}

void read_sheet_node(Node node, const platform::XmlReader& reader, SheetReadState& state) {
  if (node == Node::text) {
    if (state.in_value) state.value_text += reader.node_value();
    if (state.in_text) state.inline_text += reader.node_value();
    return;
  }
  const auto name = reader.local_name();
  if (node == Node::element_start) {
    if (name == u"row") {
      const auto number = reader.attribute_value(u"r");
      state.row = number.empty() ? state.table.rows.size() + 1 : leading_number(number);
      state.cells.clear();
      state.in_row = true;
    } else if (name == u"c") {
      if (!state.in_row) return;
      state.column = column_of(reader.attribute_value(u"r"), state.cells.size());
      state.cell_type = reader.attribute_value(u"t");
      state.value_text.clear();
      state.inline_text.clear();
      state.formula = state.in_value = state.in_text = false;
      state.in_cell = true;
    } else if (state.in_cell) {
      if (name == u"v") state.in_value = true;
      else if (name == u"t") state.in_text = true;
      else if (name == u"f") state.formula = true;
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
    state.table.rows.add_row(state.row, state.cells);
    state.cells.clear();
    state.in_row = false;
  }
}

}  // namespace

Workbook read_workbook_xml(std::string_view part) {
  Workbook workbook;
  read_xml_part(part, [&](Node node, const platform::XmlReader& reader) {
    if (node == Node::element_start) read_workbook_element(reader, workbook);
  });
  return workbook;
}

RelationshipMap read_relationships_xml(std::string_view part) {
  RelationshipMap map;
  read_xml_part(part, [&](Node node, const platform::XmlReader& reader) {
    if (node == Node::element_start) read_relationship_element(reader, map);
  });
  return map;
}

namespace {

// The shared strings of a part of `size` bytes, from its nodes.
class SharedStringsReader {
 public:
  explicit SharedStringsReader(std::size_t size) {
    // The texts take no more units than the part has bytes: room for them at
    // once (only what is written is ever touched), instead of copies as they grow.
    strings_.text.reserve(size);
  }
  void operator()(Node node, const platform::XmlReader& reader) {
    std::u16string& text = strings_.text;
    if (node == Node::text) {
      if (in_item_ && in_text_) text += reader.node_value();
      return;
    }
    const auto name = reader.local_name();
    if (node == Node::element_start) {
      if (name == u"si") {
        text.resize(start_);
        in_item_ = true;
      } else if (name == u"t" && in_item_) {
        in_text_ = true;
      }
    } else if (name == u"t") {
      in_text_ = false;
    } else if (name == u"si") {
      strings_.items.push_back(
          {static_cast<std::uint32_t>(start_), static_cast<std::uint32_t>(text.size() - start_)});
      start_ = text.size();
      in_item_ = false;
    }
  }
  SharedStrings take() { return std::move(strings_); }

 private:
  SharedStrings strings_;
  std::size_t start_ = 0;
  bool in_item_ = false;
  bool in_text_ = false;
};

}  // namespace

SharedStrings read_shared_strings_xml(std::string_view part) {
  SharedStringsReader reader(part.size());
  read_xml_part(part, reader);
  return reader.take();
}

SharedStrings read_shared_strings_xml(ZipEntryPieces& part) {
  SharedStringsReader reader(part.size());
  read_xml_part(part, reader);
  return reader.take();
}

void read_sheet_xml(std::string_view part, SheetReadState& state) {
  read_xml_part(part, [&](Node node, const platform::XmlReader& reader) { read_sheet_node(node, reader, state); });
}

void read_sheet_xml(ZipEntryPieces& part, SheetReadState& state) {
  read_xml_part(part, [&](Node node, const platform::XmlReader& reader) { read_sheet_node(node, reader, state); });
}

std::string resolve_part_path(std::u16string_view target) {
  const std::string text = file_text_to_utf8(target);
  const std::string path = text.starts_with('/') ? text.substr(1) : "xl/" + text;
  std::vector<std::string_view> kept;
  const std::string_view rest = path;
  for (std::size_t begin = 0; begin <= rest.size();) {
    std::size_t end = rest.find('/', begin);
    if (end == std::string_view::npos) end = rest.size();
    const auto segment = rest.substr(begin, end - begin);
    if (segment == "..") {
      if (kept.empty()) return {};
      kept.pop_back();
    } else if (!segment.empty() && segment != ".") {
      kept.push_back(segment);
    }
    begin = end + 1;
  }
  std::string result;
  for (const auto segment : kept) {
    if (!result.empty()) result += '/';
    result += segment;
  }
  return result;
}

std::vector<StatementTable> read_xlsx(std::string_view bytes) {
  const ZipDirectory directory = read_zip_directory(bytes);
  const Workbook workbook = read_workbook_xml(read_zip_entry(directory, "xl/workbook.xml"));
  const RelationshipMap relationships = read_relationships_xml(read_zip_entry(directory, "xl/_rels/workbook.xml.rels"));
  // What the cells take from the shared strings counts against the ceiling of
  // the unpacked parts, as if each cell held its own copy.
  std::uint64_t shared_text_left = zip_unpacked_limit;
  for (const auto& [name, entry] : directory.entries) shared_text_left -= entry.size;
  SharedStrings shared_strings;
  constexpr std::string_view shared_part = "xl/sharedStrings.xml";
  if (directory.entries.contains(shared_part)) {
    ZipEntryPieces part(directory, shared_part);
    shared_strings = read_shared_strings_xml(part);
  }
  std::vector<StatementTable> tables;
  for (const auto& sheet : workbook.sheets) {
    const auto found = relationships.find(sheet.id);
    if (found == relationships.end() || found->second.empty()) continue;
    StatementTable table;
    table.name = sheet.name.empty() ? u"Excel" : sheet.name;
    table.date1904 = workbook.date1904;
    SheetReadState state(shared_strings, table, shared_text_left);
    ZipEntryPieces part(directory, found->second);
    read_sheet_xml(part, state);
    tables.push_back(std::move(table));
  }
  return tables;
}

}  // namespace soleprop
