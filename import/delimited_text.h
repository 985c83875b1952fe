#pragma once
// Delimited text (semicolon, tab, comma or vertical bar, with double quotes) as one table.
#include <cstddef>
#include <optional>
#include <string_view>

#include "import/statement_table.h"

namespace soleprop {

// Nothing when the text does not parse: a quote left open at the end, or a
// character other than blanks between a closing quote and the next delimiter.
std::optional<StatementTable> read_delimited_text(std::u16string_view text, char16_t delimiter);
// The same parse of the whole text, keeping only its first `kept_rows` rows.
std::optional<StatementTable> read_delimited_text(std::u16string_view text, char16_t delimiter,
                                                  std::size_t kept_rows);

}  // namespace soleprop
