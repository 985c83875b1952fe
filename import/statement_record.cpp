/*
 * Packs converted rows, warnings and balances into one JSON record, tied to the source file by the
 * digest of its bytes.
 */
#include "import/statement_record.h"

#include <stdexcept>

#include "core/text_functions.h"
#include "platform/crypto.h"
#include "translation/translation.h"

namespace soleprop {

std::string statement_sha256(std::string_view bytes) {
  const auto digest = platform::sha256(bytes);
  if (!digest) throw std::runtime_error(translate("Не удалось проверить контрольную сумму файла."));
  return to_hex(*digest);
}

json build_statement(std::string_view bytes, std::string_view file_name, json rows, json warnings,
                     const StatementHeader& balances) {
  // Null or any other non-array becomes an empty array, so both keys always hold arrays.
  if (!rows.is_array()) rows = json::array();
  if (!warnings.is_array()) warnings = json::array();
  if (rows.empty() && warnings.empty()) warnings.push_back("Строк операций за выбранный период нет.");
  json statement = json::object();
  statement["name"] = std::string(file_name);
  // A failed digest throws here, so no record is returned without one.
  statement["sha256"] = statement_sha256(bytes);
  statement["rows"] = std::move(rows);
  statement["warnings"] = std::move(warnings);
  // An absent balance is stored as null, which keeps it distinct from a balance of 0.
  statement["opening_balance"] = balances.opening ? json(*balances.opening) : json();
  statement["closing_balance"] = balances.closing ? json(*balances.closing) : json();
  return statement;
}

}  // namespace soleprop
