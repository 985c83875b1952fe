#include "import/delimited_text.h"

#include <algorithm>
#include <limits>

#include "platform/text_case.h"

namespace soleprop {
namespace {

constexpr std::size_t most_cells = 256;

bool blank_after_quote(char16_t c) {
  return platform::is_space(c) || c == 0x00A0 || c == 0x2007 || c == 0x202F || c == 0xFEFF;
}

}  // namespace

std::optional<StatementTable> read_delimited_text(std::u16string_view text, char16_t delimiter) {
  return read_delimited_text(text, delimiter, std::numeric_limits<std::size_t>::max());
}

std::optional<StatementTable> read_delimited_text(std::u16string_view text, char16_t delimiter,
                                                  std::size_t kept_rows) {
  StatementTable table;
  table.name = u"Текстовый файл";
  std::u16string cell;
  std::size_t cell_units = 0;  // of the cell, also once rows are no longer kept
  std::vector<std::u16string> cells;
  std::uint64_t line = 1;
  bool in_quotes = false;
  bool after_quote = false;
  bool keeping = kept_rows != 0;

  const auto add = [&](std::u16string_view units) {
    if (keeping) cell.append(units);
    cell_units += units.size();
  };
  // A cell is copied out at its exact size and its buffer kept for the next one.
  std::size_t row_width = 0;
  const auto end_cell = [&] {
    if (cells.size() < most_cells && keeping) {
      if (cells.empty()) cells.reserve(row_width);
      cells.emplace_back(cell);
    }
    cell.clear();
    cell_units = 0;
    after_quote = false;
  };
  const auto end_row = [&] {
    row_width = cells.size();
    if (keeping) table.rows.push_back(TableRow{line, std::move(cells)});
    keeping = table.rows.size() < kept_rows;
    cells = {};
  };

  // Text is taken a run at a time: everything up to the next quote inside
  // quotes, up to the next delimiter, line end or quote outside them.
  const std::size_t size = text.size();
  for (std::size_t i = 0; i < size;) {
    const char16_t c = text[i];
    if (in_quotes) {
      const std::size_t quote = std::min(text.find(u'"', i), size);
      const std::u16string_view run = text.substr(i, quote - i);
      line += static_cast<std::uint64_t>(std::count(run.begin(), run.end(), u'\n'));
      add(run);
      i = quote;
      if (i == size) break;
      if (i + 1 < size && text[i + 1] == u'"') {
        add(u"\"");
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
      ++line;
      i += c == u'\r' && i + 1 < size && text[i + 1] == u'\n' ? 2 : 1;
      continue;
    }
    if (after_quote) {
      if (!blank_after_quote(c)) return std::nullopt;
      add(text.substr(i, 1));
      ++i;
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
  if (!cells.empty() || cell_units != 0 || after_quote) {
    end_cell();
    end_row();
  }
  return table;
}

}  // namespace soleprop
