// Operations and employees: one row per record, the record as compact JSON.
#include <stdexcept>
#include <string>

#include "core/json_readers.h"
#include "storage/database.h"
#include "storage/payload_reader.h"
#include "storage/sqlite_access.h"
#include "translation/translation.h"

namespace soleprop {
namespace {

bool is_operations(std::string_view table) { return table == "operations"; }

// A manual cost entered with a positive amount on an account is money out.
void sign_manual_cost(json& record, std::string_view source) {
  if (source != "manual" || json_text(record, "kind", "") != "cost") return;
  const std::int64_t amount = json_integer(record, "amount", 0);
  const std::string account = json_text(record, "account", "");
  if (amount >= 1 && (account == "cash" || account == "bank")) record["amount"] = -amount;
}

}  // namespace

json Database::list(std::string_view table) const {
  json records = json::array();
  if (!is_operations(table)) {
    Query query(connection_, "SELECT id,payload FROM employees ORDER BY id");
    while (query.step()) {
      json record = read_payload(query.column_text(1), 1);
      record["id"] = query.column_int64(0);
      records.push_back(std::move(record));
    }
    return records;
  }
  Query query(connection_,
              "SELECT o.id,o.payload,o.source,d.first_id,d.chosen FROM operations o "
              "LEFT JOIN tamerix_bank_duplicates d ON d.operation=o.id ORDER BY o.id");
  std::int64_t previous_id = 0;
  while (query.step()) {
    const std::int64_t id = query.column_int64(0);
    // An operation under two duplicated bank keys comes back once per key; it
    // is one operation and is listed once.
    if (!records.empty() && id == previous_id) continue;
    previous_id = id;
    // The members added below: id, source and the two of a duplicated bank copy.
    json record = read_payload(query.column_text(1), 4);
    const std::string source = query.column_text(2);
    record["id"] = id;
    record["source"] = source;
    sign_manual_cost(record, source);
    const std::int64_t first_id = query.column_int64(3);
    if (first_id != 0) {
      const std::int64_t chosen = query.column_int64(4);
      record["bank_choice_needed"] = chosen == 0;
      record["bank_repeat"] = id != (chosen != 0 ? chosen : first_id);
    }
    records.push_back(std::move(record));
  }
  return records;
}

std::int64_t Database::save(std::string_view table, const json& payload, std::int64_t id, bool choose_bank_copy) {
  const bool operations = is_operations(table);
  const std::string table_name = operations ? "operations" : "employees";
  Transaction transaction(connection_);
  std::string before;
  if (id != 0) {
    Query stored(connection_, "SELECT payload FROM " + table_name + " WHERE id=?");
    stored.bind_int64(1, id);
    if (!stored.step()) throw std::runtime_error(translate("Запись не найдена."));
    before = stored.column_text(0);
  }

  json record = payload;
  json stored_record;
  if (!operations && !before.empty()) {
    stored_record = json::parse(before);
    for (const char* member : {"benefits", "disability"}) {
      if (record.is_object() && !record.contains(member) && stored_record.is_object() &&
          stored_record.contains(member)) {
        record[member] = stored_record[member];
      }
    }
  }
  const std::string after = record.dump();

  if (!operations) {
    const std::string iin = json_text(record, "iin", "");
    if (!iin.empty() && (id == 0 || json_text(stored_record, "iin", "") != iin)) {
      for (const json& employee : list("employees")) {
        if (json_integer(employee, "id", 0) != id && json_text(employee, "iin", "") == iin) {
          throw std::runtime_error(
              translate("Сотрудник с этим ИИН уже есть. Выберите его карточку в списке сотрудников."));
        }
      }
    }
  }

  if (id != 0) {
    Query update(connection_, "UPDATE " + table_name + " SET payload=? WHERE id=?");
    update.bind_text(1, after).bind_int64(2, id);
    update.step();
    if (operations && choose_bank_copy) {
      std::string key;
      std::string chosen;
      {
        Query group(connection_, "SELECT key,chosen FROM tamerix_bank_duplicates WHERE operation=?");
        group.bind_int64(1, id);
        if (!group.step()) {
          throw std::runtime_error(translate("У этой операции нет подтверждённого банковского повтора."));
        }
        key = group.column_text(0);
        chosen = group.column_text(1);
      }
      Query choose(connection_, "INSERT OR REPLACE INTO tamerix_bank_choices(key,operation) VALUES(?,?)");
      choose.bind_text(1, key).bind_int64(2, id);
      choose.step();
      write_audit(connection_, "bank_copy:" + key, chosen, std::to_string(id));
    }
  } else {
    Query insert(connection_, operations ? "INSERT INTO operations(source,payload) VALUES('manual',?)"
                                         : "INSERT INTO employees(payload) VALUES(?)");
    insert.bind_text(1, after);
    insert.step();
    id = last_insert_id(connection_);
  }
  write_audit(connection_, table_name + ":" + std::to_string(id), before, after);
  transaction.commit();
  return id;
}

}  // namespace soleprop
