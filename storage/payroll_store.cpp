// Monthly payroll accruals: one per employee and month, one taxation method
// for the paid accruals of a month.
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/json_readers.h"
#include "storage/database.h"
#include "storage/sqlite_access.h"
#include "storage/stored_records.h"
#include "translation/translation.h"

namespace soleprop {
namespace {

// The audit key of an accrual: employee 7 gives "payroll:7:" followed by the month, so moving an
// accrual to another month also changes its key.
std::string accrual_subject(std::int64_t employee, std::string_view month) {
  return "payroll:" + std::to_string(employee) + ":" + std::string(month);
}

// A missing gross counts as 0, so such an accrual takes no part in the check for one taxation
// method.
bool paid(const json& accrual) { return json_integer(accrual, "gross", 0) > 0; }
bool unified_method(const json& accrual) { return json_flag(accrual, "unified", false); }

}  // namespace

// Employee and month come from the row's own columns and are set over whatever the payload holds
// under those names. One damaged payload refuses the whole list, so a row is not silently left out
// of it.
json Database::payroll() const {
  json accruals = json::array();
  Query query(connection_, "SELECT employee,month,payload FROM payroll ORDER BY month,employee");
  while (query.step()) {
    const std::int64_t employee = query.column_int64(0);
    std::optional<json> accrual = stored_record(query.column_view(2), 2);
    if (!accrual) refuse_damaged_accrual(employee, query.column_view(1));
    (*accrual)["employee"] = employee;
    (*accrual)["month"] = query.column_text(1);
    accruals.push_back(std::move(*accrual));
  }
  return accruals;
}

// An empty previous_month adds an accrual, the same month corrects it in place, and a different
// one moves it. The checks that refuse come before the first write, and the row and its audit
// entries are committed together.
void Database::save_accrual(std::int64_t employee, std::string_view month, const json& payload,
                            std::string_view previous_month) {
  Transaction transaction(connection_);
  std::string before;
  {
    Query stored(connection_, "SELECT payload FROM payroll WHERE employee=? AND month=?");
    stored.bind_int64(1, employee).bind_text(2, previous_month.empty() ? month : previous_month);
    const bool found = stored.step();
    if (found && previous_month.empty()) {
      throw std::runtime_error(translate(
          "У сотрудника уже есть начисление за этот месяц. Выберите его в ведомости и нажмите «Уточнить начисление»."));
    }
    if (!found && !previous_month.empty()) {
      throw std::runtime_error(translate("Исходное начисление изменилось. Обновите ведомость."));
    }
    // Kept for the audit entry, and further down as the sign that there is a row to update and not
    // one to insert.
    if (found) before = stored.column_text(0);
  }

  if (paid(payload)) {
    bool regular_seen = false;
    bool unified_seen = false;
    // The method of a damaged accrual is unknown: it refuses the check.
    Query others(connection_, "SELECT payload,employee FROM payroll WHERE month=? AND employee<>?");
    // The employee's own row is left out: its stored method is about to be replaced and would
    // otherwise clash with the new one.
    others.bind_text(1, month).bind_int64(2, employee);
    while (others.step()) {
      const std::optional<json> other = stored_record(others.column_view(0));
      if (!other) refuse_damaged_accrual(others.column_int64(1), month);
      if (!paid(*other)) continue;
      (unified_method(*other) ? unified_seen : regular_seen) = true;
    }
    // Where the other employees' paid accruals already hold both methods, either choice would
    // clash, so a correction within that month is let through. Adding an accrual to such a month,
    // or moving one into it, is still refused. With only regular accruals seen, a unified one is
    // refused even as a correction.
    const bool already_mixed = previous_month == month && regular_seen && unified_seen;
    const bool unified = unified_method(payload);
    if (!already_mixed && ((unified && regular_seen) || (!unified && unified_seen))) {
      throw std::runtime_error(std::string(month) + ". " +
                               translate("Для зарплаты работников за один месяц применяется один порядок "
                                         "обложения. Проверьте признак единого платежа."));
    }
  }

  const std::string after = payload.dump();
  if (!previous_month.empty() && previous_month != month) {
    {
      // The first lookup went by the previous month, so the target month has not been checked for
      // this employee yet.
      Query taken(connection_, "SELECT 1 FROM payroll WHERE employee=? AND month=?");
      taken.bind_int64(1, employee).bind_text(2, month);
      if (taken.step()) throw std::runtime_error(translate("У сотрудника уже есть начисление за выбранный месяц."));
    }
    Query move(connection_, "UPDATE payroll SET month=?,payload=? WHERE employee=? AND month=?");
    move.bind_text(1, month).bind_text(2, after).bind_int64(3, employee).bind_text(4, previous_month);
    move.step();
    write_audit(connection_, accrual_subject(employee, previous_month), before, "");
    // A move is audited as two entries: the old month's goes from the old text to nothing, and the
    // new month's, written at the end, from nothing to the new text. Clearing this gives the
    // second its empty start.
    before.clear();
  } else if (!before.empty()) {
    Query update(connection_, "UPDATE payroll SET payload=? WHERE employee=? AND month=?");
    update.bind_text(1, after).bind_int64(2, employee).bind_text(3, month);
    update.step();
  } else {
    Query insert(connection_, "INSERT INTO payroll(employee,month,payload) VALUES(?,?,?)");
    insert.bind_int64(1, employee).bind_text(2, month).bind_text(3, after);
    insert.step();
  }
  write_audit(connection_, accrual_subject(employee, month), before, after);
  transaction.commit();
}

// Sets one method on the whole month at once. With two paid regular accruals, save_accrual refuses
// to turn either one unified while the other stays regular; here both change in one transaction.
// Accruals with no gross are changed as well.
void Database::set_payroll_method(std::string_view month, bool unified) {
  Transaction transaction(connection_);
  struct Accrual {
    std::int64_t employee;
    std::string payload;
  };
  // Read the month whole before changing it: updating the rows of a table
  // while a query over them is still stepping can visit rows twice or skip them.
  std::vector<Accrual> accruals;
  {
    Query month_accruals(connection_, "SELECT employee,payload FROM payroll WHERE month=?");
    month_accruals.bind_text(1, month);
    while (month_accruals.step()) accruals.push_back({month_accruals.column_int64(0), month_accruals.column_text(1)});
  }
  if (accruals.empty()) {
    throw std::runtime_error(
        translate("За выбранный месяц ещё нет начислений. Выберите порядок при первом начислении."));
  }
  for (const Accrual& accrual : accruals) {
    std::optional<json> stored = stored_record(accrual.payload);
    if (!stored) refuse_damaged_accrual(accrual.employee, month);
    json& record = *stored;
    // An accrual that already has the method gets neither an update nor an audit entry. A missing
    // flag reads as false, so choosing the regular method leaves such a record as it is.
    if (unified_method(record) == unified) continue;
    record["unified"] = unified;
    const std::string after = record.dump();
    Query update(connection_, "UPDATE payroll SET payload=? WHERE employee=? AND month=?");
    update.bind_text(1, after).bind_int64(2, accrual.employee).bind_text(3, month);
    update.step();
    write_audit(connection_, accrual_subject(accrual.employee, month), accrual.payload, after);
  }
  transaction.commit();
}

}  // namespace soleprop
