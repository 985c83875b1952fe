#include "import/delimited_text.h"

#include <algorithm>

#include "platform/text_case.h"
#include "platform/utf.h"

namespace soleprop {
namespace {

constexpr std::size_t most_cells = 256;

bool blank_after_quote(char32_t c) {
  return c <= 0xFFFF && (platform::is_space(static_cast<char16_t>(c)) || c == 0x00A0 || c == 0x2007 ||
                         c == 0x202F || c == 0xFEFF);
}

// The text's units as UTF-16, at the end of `out`.
void append_units(TableText& out, std::u16string_view units) { out.append(units); }

void append_units(TableText& out, std::string_view utf8) {
  const std::size_t at = out.size();
  out.resize(at + utf8.size());  // never more units than bytes
  char16_t* const first = out.data() + at;
  char16_t* put = first;
  for (std::size_t i = 0; i < utf8.size();) {
    char32_t c = static_cast<unsigned char>(utf8[i]);
    i += c < 0x80 ? 1 : std::max<std::size_t>(platform::decode_utf8_at(utf8, i, c), 1);
    if (c < 0x10000) {
      *put++ = static_cast<char16_t>(c);
    } else {
      *put++ = static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
      *put++ = static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
    }
  }
  out.resize(at + static_cast<std::size_t>(put - first));
}

// The character at text[i] and how many units it takes.
std::size_t character_at(std::u16string_view text, std::size_t i, char32_t& c) {
  c = text[i];
  return 1;
}

std::size_t character_at(std::string_view utf8, std::size_t i, char32_t& c) {
  return std::max<std::size_t>(platform::decode_utf8_at(utf8, i, c), 1);
}

}  // namespace

namespace {

// The table of the first `kept_rows` rows; the rest of the text is parsed too
// unless `head_only`. The text is UTF-16, or UTF-8 already checked: every
// character the parse looks for is ASCII, which a UTF-8 sequence never holds.
template <typename Unit>
std::optional<StatementTable> read_rows(std::basic_string_view<Unit> text, char16_t delimiter_unit,
                                        std::size_t kept_rows, bool head_only) {
  using Text = std::basic_string_view<Unit>;
  const auto delimiter = static_cast<Unit>(delimiter_unit);
  StatementTable table;
  table.name = u"Текстовый файл";
  table.naming = StatementTable::Naming::text_file;
  TableRows& rows = table.rows;
  // A cell's text goes straight into the table's text, from where it began.
  std::size_t cell_start = 0;
  bool cell_written = false;
  std::size_t cell_units = 0;  // of the cell, also once rows are no longer kept
  // The row's cells with text and how many cells it has: the empty ones cost nothing.
  std::vector<PlacedCell> cells;
  std::size_t width = 0;
  std::uint64_t line = 1;
  bool in_quotes = false;
  bool after_quote = false;
  bool keeping = kept_rows != 0;

  const auto add = [&](Text units) {
    if (keeping && !units.empty()) {
      TableText& written = rows.text();
      if (!cell_written) {
        cell_start = written.size();
        cell_written = true;
      }
      append_units(written, units);
    }
    cell_units += units.size();
  };
  const auto end_cell = [&] {
    if (keeping) {
      if (width < most_cells) {
        if (cell_written) cells.push_back({static_cast<std::uint32_t>(width), rows.cell_from(cell_start)});
        ++width;
      } else if (cell_written) {
        rows.text().resize(cell_start);
      }
    }
    cell_written = false;
    cell_units = 0;
    after_quote = false;
  };
  // A row of empty cells alone (an empty line, delimiters and empty quotes)
  // holds nothing the statement reads: it is not kept, so that lines of
  // nothing cost nothing, and it does not count against the rows a statement may have.
  const auto end_row = [&] {
    if (keeping && !cells.empty()) {
      if (rows.size() == text_row_limit) refuse_too_many_rows();
      rows.add_row(line, cells, width);
    }
    keeping = rows.size() < kept_rows;
    cells.clear();
    width = 0;
  };

  // Text is taken a run at a time: everything up to the next quote inside
  // quotes, up to the next delimiter, line end or quote outside them.
  const std::size_t size = text.size();
  for (std::size_t i = 0; i < size;) {
    const Unit c = text[i];
    if (in_quotes) {
      const std::size_t quote = std::min(text.find(Unit('"'), i), size);
      const Text run = text.substr(i, quote - i);
      line += static_cast<std::uint64_t>(std::count(run.begin(), run.end(), Unit('\n')));
      add(run);
      i = quote;
      if (i == size) break;
      if (i + 1 < size && text[i + 1] == u'"') {
        add(text.substr(i, 1));
        i += 2;
      } else {
        in_quotes = false;
        after_quote = true;
        ++i;
      }
      continue;
    }
    if (c == u'"' && cell_units == 0 && !after_quote) {
      in_quotes = true;
      ++i;
      continue;
    }
    if (c == delimiter) {
      end_cell();
      ++i;
      continue;
    }
    if (c == u'\r' || c == u'\n') {
      end_cell();
      end_row();
      if (!keeping && head_only) return table;
      ++line;
      i += c == u'\r' && i + 1 < size && text[i + 1] == u'\n' ? 2 : 1;
      continue;
    }
    if (after_quote) {
      char32_t character = 0;
      const std::size_t length = character_at(text, i, character);
      if (!blank_after_quote(character)) return std::nullopt;
      add(text.substr(i, length));
      i += length;
      continue;
    }
    // A quote here, inside an unquoted cell, is an ordinary character.
    std::size_t stop = i + 1;
    while (stop < size && text[stop] != delimiter && text[stop] != u'\r' && text[stop] != u'\n' && text[stop] != u'"') {
      ++stop;
    }
    add(text.substr(i, stop - i));
    i = stop;
  }
  if (in_quotes) return std::nullopt;
  if (width != 0 || cell_units != 0 || after_quote) {
    end_cell();
    end_row();
  }
  return table;
}

}  // namespace

std::optional<StatementTable> read_delimited_text(std::u16string_view text, char16_t delimiter,
                                                  std::size_t kept_rows) {
  return read_rows(text, delimiter, kept_rows, false);
}

std::optional<StatementTable> read_delimited_head(std::u16string_view text, char16_t delimiter, std::size_t rows) {
  return read_rows(text, delimiter, rows, true);
}

std::optional<StatementTable> read_delimited_text(std::string_view utf8, char16_t delimiter, std::size_t kept_rows) {
  return read_rows(utf8, delimiter, kept_rows, false);
}

std::optional<StatementTable> read_delimited_head(std::string_view utf8, char16_t delimiter, std::size_t rows) {
  return read_rows(utf8, delimiter, rows, true);
}

}  // namespace soleprop
