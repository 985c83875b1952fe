#include "import/delimited_text.h"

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
  std::vector<std::u16string> cells;
  std::uint64_t line = 1;
  bool in_quotes = false;
  bool after_quote = false;

  // A cell is copied out at its exact size and its buffer kept for the next one.
  std::size_t row_width = 0;
  const auto end_cell = [&] {
    if (cells.size() < most_cells && table.rows.size() < kept_rows) {
      if (cells.empty()) cells.reserve(row_width);
      cells.emplace_back(cell);
    }
    cell.clear();
    after_quote = false;
  };
  const auto end_row = [&] {
    row_width = cells.size();
    if (table.rows.size() < kept_rows) table.rows.push_back(TableRow{line, std::move(cells)});
    cells = {};
  };

  const std::size_t size = text.size();
  for (std::size_t i = 0; i < size; ++i) {
    const char16_t c = text[i];
    if (in_quotes) {
      if (c == u'"') {
        if (i + 1 < size && text[i + 1] == u'"') {
          cell.push_back(u'"');
          ++i;
        } else {
          in_quotes = false;
          after_quote = true;
        }
        continue;
      }
      if (c == u'\n') ++line;
      cell.push_back(c);
      continue;
    }
    if (c == u'"' && cell.empty() && !after_quote) {
      in_quotes = true;
      continue;
    }
    if (c == delimiter) {
      end_cell();
      continue;
    }
    if (c == u'\r' || c == u'\n') {
      end_cell();
      end_row();
      ++line;
      if (c == u'\r' && i + 1 < size && text[i + 1] == u'\n') ++i;
      continue;
    }
    if (after_quote && !blank_after_quote(c)) return std::nullopt;
    cell.push_back(c);
  }
  if (in_quotes) return std::nullopt;
  if (!cells.empty() || !cell.empty() || after_quote) {
    end_cell();
    end_row();
  }
  return table;
}

}  // namespace soleprop
