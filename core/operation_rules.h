#pragma once
// The rules that turn an editor payload or an imported statement row into the
// one operation record the book stores, and two readers of stored operations.
#include <string>

#include "core/json.h"

namespace soleprop {

// The 19-key operation record. `import_row` is null for a payload of the
// operation editor and the statement row for an imported row: an imported
// amount keeps the statement's sign, its fee, line and settlement flag come
// from the row. Throws std::runtime_error with a translated message.
json normalize_operation(const json& payload, const json& import_row);

// The sales day a settlement counts on: its settlement date, else the empty
// text while the payout still waits for one, else its movement date.
std::string settlement_day(const json& operation);

// Whether an operation whose bank copy still waits for the user's choice lies
// in [from, to] by any of its dates or its expense period.
bool touches_period(const json& operation, const std::string& from, const std::string& to);

}  // namespace soleprop
