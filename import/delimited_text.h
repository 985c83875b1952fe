#pragma once
// Delimited text (semicolon, tab, comma or vertical bar, with double quotes) as one table.
#include <cstddef>
#include <limits>
#include <optional>
#include <string_view>

#include "import/statement_table.h"

namespace soleprop {

// Nothing when the text does not parse: a quote left open at the end, or a
// character other than blanks between a closing quote and the next delimiter.
// The whole text is parsed; only its first `kept_rows` rows are kept, and of
// those none whose cells are all empty (an empty line, delimiters alone). More
// than text_row_limit rows kept are refused (std::runtime_error) as they come.
std::optional<StatementTable> read_delimited_text(std::u16string_view text, char16_t delimiter,
                                                  std::size_t kept_rows = std::numeric_limits<std::size_t>::max());
// Only the first rows, the rest of the text not looked at: nothing when they do not parse.
std::optional<StatementTable> read_delimited_head(std::u16string_view text, char16_t delimiter, std::size_t rows);
// The same over well-formed UTF-8, read as the text it decodes to would be.
std::optional<StatementTable> read_delimited_text(std::string_view utf8, char16_t delimiter,
                                                  std::size_t kept_rows = std::numeric_limits<std::size_t>::max());
std::optional<StatementTable> read_delimited_head(std::string_view utf8, char16_t delimiter, std::size_t rows);

}  // namespace soleprop
