#pragma once
// The heading row of a table of operations and the columns of its fields, found
// by heading synonyms in Russian, Kazakh and English or by the user's column settings.
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.h"
#include "import/statement_table.h"
#include "import/statement_text.h"

namespace soleprop {

using ColumnMap = std::map<std::string, std::size_t>;  // field key -> 0-based column

struct HeadingMatch {
  std::size_t row = 0;  // index of the heading row in the table's rows
  ColumnMap columns;
  bool found = false;
};

// Field key -> its synonyms in priority order, lower case. Built once.
const std::map<std::string, std::vector<std::u16string>>& heading_synonyms();

// `column_settings` is null or an object already checked by the reader: field key
// -> a column index 0..255 or a heading text.
HeadingMatch find_heading_row(const StatementTable& table, bool bank, const json& column_settings);
ColumnMap map_columns(RowCells cells, const json& column_settings);
// normalize_text without one currency suffix (" тенге", " kzt", ...).
std::u16string normalize_heading(std::u16string_view text);
// normalize_heading(text) == normalized, normalising into the scratch normalizer.
bool is_heading(std::u16string_view text, std::u16string_view normalized, TextNormalizer& scratch);
// The normalised text of a row begins with a summary word ("итого", "период", ...).
bool is_summary_row(std::u16string_view normalized_row_text);
// As much of the normalised text of a row's cells as is_summary_row reads,
// normalised into the scratch normalizer.
std::u16string_view normalized_row_start(RowCells cells, TextNormalizer& scratch);
std::u16string row_text(RowCells cells);
// The amount of the number `found` at `at` of row_text(cells): as Excel shows
// it when it is the whole of a workbook's long number cell (`numbers`), or but
// stops before its exponent; else as parse_amount reads it.
std::int64_t amount_found_in_row(const RowCells& cells, RowNumbers numbers, std::size_t at,
                                 std::u16string_view found);
// The trimmed cell of a field, empty when the field is not mapped or the row is short.
std::u16string_view cell_text(RowCells cells, const ColumnMap& columns, std::string_view field);
std::u16string_view cell_at(RowCells cells, std::size_t column);

}  // namespace soleprop
