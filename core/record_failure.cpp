/*
 * Ties a failed reading to the record it came from, in two stages. Where the reading fails, the
 * current exception is replaced by one that carries a copy of the record; where the failure is
 * answered, that copy supplies the number, name and month put before the reading's message.
 */
#include "core/record_failure.h"

#include <new>

#include "core/json_readers.h"
#include "core/messages.h"

namespace soleprop {

RecordFailure::RecordFailure(const std::string& reading, RecordKind kind, json record)
    : std::invalid_argument(reading), kind_(kind), record_(std::make_shared<const json>(std::move(record))) {}

void rethrow_for_record(RecordKind kind, const json& record) {
  try {
    // Throws the current exception again so that the handlers below can sort it by type. Outside a
    // catch block there is none, and the program would terminate. RecordFailure must come before
    // std::exception, its base, or the innermost record would be lost.
    throw;
  } catch (const RecordFailure&) {
    throw;
  } catch (const std::bad_alloc&) {
    throw;
  } catch (const std::exception& error) {
    throw RecordFailure(error.what(), kind, record);
  }
}

void refuse_record(const RecordFailure& failure) {
  const json& record = failure.record();
  const std::string reading = failure.what();
  if (failure.kind() == RecordKind::operation) {
    const std::int64_t id = json_integer(record, "id", 0);
    // The operations the calculation adds itself have no number; their values are its own.
    if (id == 0) throw std::runtime_error(reading);
    throw std::runtime_error(format_message("Операция № {0} (таблица {1}): {2}", id, "operations", reading));
  }
  const std::int64_t employee = json_integer(record, "employee", 0);
  // Texts another program wrote: as long as the program's own may be.
  const std::string month = cut_to_units(json_text(record, "month", ""), 240);
  const std::string name = cut_to_units(json_text(record, "employee_name", ""), 240);
  // Without a name the message leaves out the parentheses instead of showing them empty.
  if (name.empty()) {
    throw std::runtime_error(format_message("Сотрудник № {0}, начисление за {1}: {2}", employee, month, reading));
  }
  throw std::runtime_error(
      format_message("Сотрудник № {0} ({1}), начисление за {2}: {3}", employee, name, month, reading));
}

}  // namespace soleprop
