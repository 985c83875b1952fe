#include "import/html_tables.h"

#include <algorithm>
#include <optional>

#include "import/statement_text.h"
#include "platform/text_case.h"

namespace soleprop {
namespace {

constexpr std::size_t most_cells = 256;
constexpr std::size_t longest_reference_name = 12;

std::uint64_t line_feeds(std::u16string_view text) {
  return static_cast<std::uint64_t>(std::count(text.begin(), text.end(), u'\n'));
}

// Digits read as an unsigned number as the C library's conversion reads them:
// the leading digits count, what follows them is ignored.
std::optional<unsigned long> leading_number(std::u16string_view text, int base) {
  while (!text.empty() && platform::is_space(text.front())) text.remove_prefix(1);
  if (!text.empty() && text.front() == u'+') text.remove_prefix(1);
  if (base == 16 && text.size() > 2 && text[0] == u'0' && (text[1] == u'x' || text[1] == u'X')) text.remove_prefix(2);
  unsigned long value = 0;
  bool any = false;
  for (const char16_t c : text) {
    int digit = -1;
    if (c >= u'0' && c <= u'9') digit = c - u'0';
    if (base == 16 && c >= u'a' && c <= u'f') digit = c - u'a' + 10;
    if (base == 16 && c >= u'A' && c <= u'F') digit = c - u'A' + 10;
    if (digit < 0) break;
    any = true;
    if (value > 0x10FFFF) continue;  // already out of range; keep reading the digits
    value = value * static_cast<unsigned long>(base) + static_cast<unsigned long>(digit);
  }
  if (!any) return std::nullopt;
  return value;
}

std::optional<char16_t> reference_value(std::u16string_view name) {
  if (name == u"amp") return u'&';
  if (name == u"lt") return u'<';
  if (name == u"gt") return u'>';
  if (name == u"quot") return u'"';
  if (name == u"apos") return u'\'';
  if (name == u"nbsp") return char16_t(0x00A0);
  if (name.empty() || name.front() != u'#') return std::nullopt;
  const bool hexadecimal = name.size() > 1 && name[1] == u'x';
  const auto value = leading_number(name.substr(hexadecimal ? 2 : 1), hexadecimal ? 16 : 10);
  if (!value || *value == 0 || *value > 0xFFFF || (*value >= 0xD800 && *value <= 0xDFFF)) return std::nullopt;
  return static_cast<char16_t>(*value);
}

// The longest tag name the tables are read by ("/table").
constexpr std::size_t longest_tag_name = 6;

// The name of a tag from its text between "<" and ">": trimmed, up to the first
// blank, tab or line end, in lower case. A name longer than those the tables are
// read by comes back cut, still longer than them all, so that a tag of
// megabytes costs no copy of itself.
std::u16string tag_name(std::u16string_view tag) {
  std::u16string_view name = trim_cell_view(tag);
  name = name.substr(0, std::min(name.find_first_of(u" \t\r\n"), longest_tag_name + 1));
  return change_case(name, LetterCase::lower);
}

// The run with its character references replaced, at the end of `out`.
void append_decoded(std::u16string_view run, std::u16string& out) {
  for (std::size_t i = 0; i < run.size(); ++i) {
    const char16_t c = run[i];
    if (c == u'&' && i + 1 < run.size()) {
      const std::size_t semicolon = run.substr(i + 1, longest_reference_name + 1).find(u';');
      if (semicolon != std::u16string_view::npos) {
        if (const auto value = reference_value(run.substr(i + 1, semicolon))) {
          out.push_back(*value);
          i += semicolon + 1;
          continue;
        }
      }
    }
    out.push_back(c);
  }
}

}  // namespace

std::u16string decode_html_entities(std::u16string_view run) {
  std::u16string result;
  result.reserve(run.size());
  append_decoded(run, result);
  return result;
}

void read_html_tables(std::u16string_view text, const std::function<void(StatementTable&)>& take) {
  std::size_t taken = 0;
  StatementTable table;
  // The row's cells with text and how many cells it has: the empty ones cost nothing.
  std::vector<PlacedCell> cells;
  std::size_t width = 0;
  std::u16string cell;
  bool in_row = false;
  bool in_cell = false;
  std::uint64_t line = 1;
  std::size_t at = 0;
  while (true) {
    const std::size_t open = text.find(u'<', at);
    const std::u16string_view before = text.substr(at, open == std::u16string_view::npos ? open : open - at);
    line += line_feeds(before);
    if (in_cell) append_decoded(before, cell);
    if (open == std::u16string_view::npos) break;
    const std::size_t close = text.find(u'>', open + 1);
    if (close == std::u16string_view::npos) break;
    const std::u16string name = tag_name(text.substr(open + 1, close - open - 1));
    const std::uint64_t tag_line = line;
    if (name == u"tr") {
      in_row = true;
      cells.clear();
      width = 0;
    } else if ((name == u"td" || name == u"th") && in_row) {
      in_cell = true;
      cell.clear();
    } else if ((name == u"/td" || name == u"/th") && in_cell) {
      if (width < most_cells) {
        const std::u16string_view trimmed = trim_cell_view(cell);
        if (!trimmed.empty()) cells.push_back({static_cast<std::uint32_t>(width), table.rows.add_text(trimmed)});
        ++width;
      }
      in_cell = false;
    } else if (name == u"br" || name == u"br/") {
      if (in_cell) cell.push_back(u' ');
    } else if (name == u"/tr" && in_row) {
      table.rows.add_row(tag_line, cells, width);
      cells.clear();
      width = 0;
      in_cell = false;
      in_row = false;
    } else if (name == u"/table" && !table.rows.empty()) {
      const std::string number = std::to_string(++taken);
      table.name = u"Таблица " + std::u16string(number.begin(), number.end());
      table.naming = StatementTable::Naming::html_table;
      table.number = taken;
      // The cells of a row still open run on into the next table: their texts
      // go with them, as the spans are places in this table's text.
      StatementTable next;
      for (PlacedCell& placed : cells) placed.span = next.rows.add_text(table.rows.written_text(placed.span));
      take(table);
      table = std::move(next);
    }
    line += line_feeds(text.substr(open, close - open + 1));
    at = close + 1;
  }
}

std::vector<StatementTable> read_html_tables(std::u16string_view text) {
  std::vector<StatementTable> tables;
  read_html_tables(text, [&](StatementTable& table) { tables.push_back(std::move(table)); });
  return tables;
}

}  // namespace soleprop
