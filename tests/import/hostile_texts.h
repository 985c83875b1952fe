#pragma once
// Hostile statement files that are text: delimited text, HTML and 1C exchange
// files whose shape asks the readers for far more than their bytes (rows of a
// few bytes, empty lines, bare sections, thousands of columns, a quote never
// closed, cells and tags of megabytes, many small tables, tags never closed),
// for tests, benchmarks and fuzz seeds. Each is made to a size in bytes.
#include <cstddef>
#include <string>

namespace soleprop::testing {

enum class HostileText {
  tiny_rows_utf8,     // a heading of date, debit and credit, then rows of a date and a debit of 1
  tiny_rows_utf16,    // the same in UTF-16 with a byte-order mark
  tiny_rows_cp1251,   // the same with the heading in Windows-1251
  tiny_rows_cp866,    // the same with the heading in CP866
  rows_at_limit,      // the same, 1,048,576 rows in all when they fit (else as many as fit)
  empty_lines,        // the heading, then empty lines
  empty_cells,        // the heading, then lines of delimiters alone
  thousands_of_columns,  // the heading and every row 4,000 cells wide (fewer in a small file)
  far_cells,          // rows whose only text past the date and debit is their 256th cell
  endless_quote,      // a quote opened on the first row and never closed
  huge_cell,          // one row whose purpose is the rest of the file
  html_tiny_rows,     // an HTML table of a heading of date and sum, then rows of a date and a sum of -1
  many_tables,        // HTML tables of one row of one cell
  many_row_tables,    // HTML tables of one row without cells
  many_heading_tables,  // HTML tables each of a heading row
  wide_tables,        // HTML tables of 160 rows of 256 cells (fewer rows in a small file)
  unclosed_tags,      // HTML rows and cells opened and never closed
  huge_tag,           // an HTML table tag of the whole file
  huge_html_cell,     // an HTML table whose one row's purpose is the rest of the file, with references
  bare_sections,      // 1C document sections without a line inside, in Windows-1251
  bare_account_sections,  // 1C account sections without a line inside
  tiny_documents,     // 1C documents of a sum and a date
  zero_sum_documents,  // 1C documents of a sum of 0, which make no row
  key_lines,          // 1C lines of a key alone
  huge_purpose,       // one 1C document whose purpose is the rest of the file
};

inline constexpr HostileText hostile_texts[] = {
    HostileText::tiny_rows_utf8,       HostileText::tiny_rows_utf16,     HostileText::tiny_rows_cp1251,
    HostileText::tiny_rows_cp866,      HostileText::rows_at_limit,       HostileText::empty_lines,
    HostileText::empty_cells,          HostileText::thousands_of_columns, HostileText::far_cells,
    HostileText::endless_quote,        HostileText::huge_cell,           HostileText::html_tiny_rows,
    HostileText::many_tables,          HostileText::many_row_tables,     HostileText::many_heading_tables,
    HostileText::wide_tables,          HostileText::unclosed_tags,       HostileText::huge_tag,
    HostileText::huge_html_cell,       HostileText::bare_sections,       HostileText::bare_account_sections,
    HostileText::tiny_documents,       HostileText::zero_sum_documents,  HostileText::key_lines,
    HostileText::huge_purpose};

// "tiny-rows-utf8", "many-tables", ...
std::string hostile_text_name(HostileText kind);
// The file of that kind, at most `size` bytes and near it (a kilobyte or more).
std::string hostile_text(HostileText kind, std::size_t size);

}  // namespace soleprop::testing
