#pragma once
// One table read from a statement file, as every tabular reader hands it on:
// delimited text, HTML tables and XLSX worksheets alike.
#include <cstdint>
#include <string>
#include <vector>

namespace soleprop {

struct TableRow {
  // Where the row stands in the source: the text line on which it ends, the line
  // of an HTML row's closing tag, or the XLSX sheet row number.
  std::uint64_t line = 0;
  std::vector<std::u16string> cells;  // from column 0 on, at most 256
};

struct StatementTable {
  std::u16string name;  // "Текстовый файл", "Таблица N", or the sheet name ("Excel")
  std::vector<TableRow> rows;
  bool date1904 = false;  // the workbook's 1904 date system (XLSX only)
};

}  // namespace soleprop
