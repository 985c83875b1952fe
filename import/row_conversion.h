#pragma once
// The rows under a heading row turned into statement rows, for a bank statement
// of the current account or a sales report of the POS terminals, with the
// statement's currency, account and balances read from the rows that are no operations.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.h"
#include "import/heading_row.h"
#include "import/statement_record.h"
#include "import/statement_table.h"

namespace soleprop {

// The table is taken over: its rows are released as they are converted.
json convert_rows(std::string_view file_bytes, std::string_view file_name, StatementTable table,
                  const HeadingMatch& heading, bool bank, bool html);

// Reads the currency, the account and a balance from one row that is no
// operation; `numbers` tells its long number cells, whose balance reads as Excel shows it.
void scan_statement_header(StatementHeader& header, RowCells cells, RowNumbers numbers = {});
// An empty text or a tenge designation passes; else
// "Поддерживаются операции в тенге, в файле указана валюта «{0}»".
void check_currency(std::u16string_view text);
// With both balances known, the rows must lead from the opening to the closing one.
void check_balances(const json& rows, const StatementHeader& header);
// The same over the rows' amounts, in row order.
void check_balances(std::span<const std::int64_t> amounts, const StatementHeader& header);

json build_statement_row(std::uint64_t line, const std::string& date, const std::string& timestamp,
                         std::int64_t amount, std::u16string_view description, std::u16string_view external_id,
                         std::string_view channel, std::u16string_view point, std::string_view kind,
                         std::int64_t fee, std::optional<std::int64_t> balance, std::u16string_view account);

}  // namespace soleprop
