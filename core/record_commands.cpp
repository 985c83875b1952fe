// The commands that store records: operations, employee cards, monthly
// accruals and the taxation method of a month.
#include <stdexcept>

#include "core/application.h"
#include "core/application_rules.h"
#include "core/json_readers.h"
#include "core/operation_rules.h"
#include "core/text_functions.h"
#include "translation/translation.h"

namespace soleprop {
json Application::write_operation(const json& payload) {
  const std::int64_t id = json_integer(payload, "id", 0);
  json record = normalize_operation(payload, nullptr);
  if (id != 0) {
    const json operations = book.list("operations");
    const auto stored = find_operation_by_id(operations, id);
    if (stored == operations.end()) throw std::runtime_error(translate("Операция не найдена."));
    // An imported operation keeps what its file said.
    if (json_text(*stored, "source", "") != "manual") {
      for (const char* key : {"file", "line", "fee", "settlement_needs_date", "amount", "movement"}) {
        record[key] = json_value(*stored, key, record[key]);
      }
      if (!payload.contains("settlement_date")) record["settlement_date"] = json_text(*stored, "settlement_date", "");
    }
  }
  const bool select = json_flag(payload, "select_bank_copy", false);
  return json{{"id", book.save("operations", record, id, select)}};
}

}  // namespace soleprop
