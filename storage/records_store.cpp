// Operations and employees: one row per record, the record as compact JSON.
#include <algorithm>
#include <exception>
#include <functional>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "core/json_readers.h"
#include "storage/database.h"
#include "storage/sqlite_access.h"
#include "storage/stored_records.h"
#include "translation/translation.h"

namespace soleprop {
namespace {

bool is_operations(std::string_view table) { return table == "operations"; }

// A manual cost entered with a positive amount on an account is money out.
void sign_manual_cost(json& record, std::string_view source) {
  if (source != "manual" || json_text_ref(record, "kind") != "cost") return;
  const std::int64_t amount = json_integer(record, "amount", 0);
  const std::string& account = json_text_ref(record, "account");
  if (amount >= 1 && (account == "cash" || account == "bank")) record["amount"] = -amount;
}

// The bank duplicate group of an operation: the first operation of its key
// and the copy chosen for it (0 while none is).
struct DuplicateGroup {
  std::int64_t operation;
  std::int64_t first_id;
  std::int64_t chosen;
};

// The rows of the view tamerix_bank_duplicates, one for each operation, in
// the order of the operations. They are made from one scan of the keys in
// their order: the grouping of the view costs more than reading the
// operations themselves in a large book. A key under two or more operations
// is a group whose first operation is the smallest. An operation under two
// duplicated keys is one operation: the group with the smaller first
// operation, then the smaller choice, counts.
std::vector<DuplicateGroup> duplicate_groups(sqlite3* connection) {
  std::map<std::string, std::int64_t, std::less<>> choices;
  {
    Query chosen(connection, "SELECT key,operation FROM tamerix_bank_choices");
    while (chosen.step()) choices.emplace(chosen.column_text(0), chosen.column_int64(1));
  }
  std::vector<DuplicateGroup> groups;
  std::string key;                      // of the run of equal keys being read
  std::vector<std::int64_t> operations;  // of that run, smallest first
  const auto close_run = [&] {
    if (operations.size() < 2) return;
    const auto choice = choices.find(key);
    const std::int64_t chosen = choice == choices.end() ? 0 : choice->second;
    for (const std::int64_t operation : operations) groups.push_back({operation, operations.front(), chosen});
  };
  Query keys(connection, "SELECT key,operation FROM tamerix_bank_keys ORDER BY key,operation");
  while (keys.step()) {
    const std::string_view next = keys.column_view(0);
    if (operations.empty() || next != key) {
      close_run();
      key.assign(next);
      operations.clear();
    }
    operations.push_back(keys.column_int64(1));
  }
  close_run();
  const auto order = [](const DuplicateGroup& a, const DuplicateGroup& b) {
    return std::tie(a.operation, a.first_id, a.chosen) < std::tie(b.operation, b.first_id, b.chosen);
  };
  std::sort(groups.begin(), groups.end(), order);
  const auto same_operation = [](const DuplicateGroup& a, const DuplicateGroup& b) { return a.operation == b.operation; };
  groups.erase(std::unique(groups.begin(), groups.end(), same_operation), groups.end());
  return groups;
}

}  // namespace

json Database::list(std::string_view table) const {
  json records = json::array();
  if (!is_operations(table)) {
    Query query(connection_, "SELECT id,payload FROM employees ORDER BY id");
    while (query.step()) {
      const std::int64_t id = query.column_int64(0);
      std::optional<json> record = stored_record(query.column_view(1), 1);
      if (!record) refuse_damaged_record(table, id);
      (*record)["id"] = id;
      records.push_back(std::move(*record));
    }
    return records;
  }
  return list_operations(nullptr);
}

json Database::list_operations(const std::function<bool(const json&)>& wanted) const {
  json records = json::array();
  // One reading of the book for the groups and the operations.
  ReadTransaction reading(connection_);
  const std::vector<DuplicateGroup> duplicates = duplicate_groups(connection_);
  refresh_kept_operations();
  if (!wanted) records.get_ref<json::array_t&>().reserve(kept_.records.size());
  auto duplicate = duplicates.begin();
  for (std::size_t i = 0; i < kept_.ids.size(); ++i) {
    const std::int64_t id = kept_.ids[i];
    if (wanted && !wanted(kept_.records[i])) continue;
    json record = kept_.records[i];
    while (duplicate != duplicates.end() && duplicate->operation < id) ++duplicate;
    if (duplicate != duplicates.end() && duplicate->operation == id && duplicate->first_id != 0) {
      const std::int64_t chosen = duplicate->chosen;
      record["bank_choice_needed"] = chosen == 0;
      record["bank_repeat"] = id != (chosen != 0 ? chosen : duplicate->first_id);
    }
    records.push_back(std::move(record));
  }
  reading.end();
  return records;
}

namespace {

// The operation as the book keeps it: its stored record with the id and
// source of its columns; nothing when the record is damaged.
std::optional<json> read_operation(std::int64_t id, std::string_view payload, std::string_view source) {
  // The members added: id, source and the two of a duplicated bank copy.
  std::optional<json> record = stored_record(payload, 4);
  if (!record) return record;
  (*record)["id"] = id;
  (*record)["source"] = source;
  sign_manual_cost(*record, source);
  return record;
}

json read_operation(const Query& query) {
  const std::int64_t id = query.column_int64(0);
  std::optional<json> record = read_operation(id, query.column_view(1), query.column_view(2));
  if (!record) refuse_damaged_record("operations", id);
  return std::move(*record);
}

// Reads the rows of the query, in order, into `records` and their ids into
// `ids`. A large book is read in batches whose records are made on several
// threads at once: making them is nearly all the time of a first reading.
void read_operations(Query& query, json& records, std::vector<std::int64_t>& ids) {
  struct Row {
    std::int64_t id;
    std::string payload;
    std::string source;
    std::optional<json> record;
  };
  constexpr std::size_t batch = 4096;
  const std::size_t threads = std::clamp<std::size_t>(std::thread::hardware_concurrency(), 1, 4);
  std::vector<Row> rows;
  rows.reserve(batch);
  const auto make = [&](std::size_t first, std::size_t last) {
    for (std::size_t i = first; i < last; ++i) rows[i].record = read_operation(rows[i].id, rows[i].payload, rows[i].source);
  };
  bool more = true;
  while (more) {
    rows.clear();
    while (rows.size() < batch && (more = query.step())) {
      rows.push_back({query.column_int64(0), std::string(query.column_view(1)), std::string(query.column_view(2)), {}});
    }
    const std::size_t parts = rows.size() < batch ? 1 : threads;
    std::vector<std::thread> helpers;
    std::vector<std::exception_ptr> failures(parts);
    for (std::size_t part = 1; part < parts; ++part) {
      helpers.emplace_back([&, part] {
        try {
          make(rows.size() * part / parts, rows.size() * (part + 1) / parts);
        } catch (...) {
          failures[part] = std::current_exception();
        }
      });
    }
    try {
      make(0, rows.size() / parts);
    } catch (...) {
      failures[0] = std::current_exception();
    }
    for (std::thread& helper : helpers) helper.join();
    for (const std::exception_ptr& failure : failures) {
      if (failure) std::rethrow_exception(failure);
    }
    for (Row& row : rows) {
      if (!row.record) refuse_damaged_record("operations", row.id);
      records.push_back(std::move(*row.record));
      ids.push_back(row.id);
    }
  }
}

std::int64_t data_version(sqlite3* connection) {
  Query version(connection, "PRAGMA data_version");
  version.step();
  return version.column_int64(0);
}

}  // namespace

void Database::refresh_kept_operations() const {
  KeptOperations& kept = kept_;
  const std::int64_t version = data_version(connection_);
  bool whole = !kept.valid || kept.data_version != version ||
               std::find(kept.stale.begin(), kept.stale.end(), 0) != kept.stale.end();
  // Whatever fails leaves nothing kept that may not be the book's.
  kept.valid = false;
  if (!whole) {
    std::sort(kept.stale.begin(), kept.stale.end());
    kept.stale.erase(std::unique(kept.stale.begin(), kept.stale.end()), kept.stale.end());
    Query row(connection_, "SELECT id,payload,source FROM operations WHERE id=?");
    for (const std::int64_t id : kept.stale) {
      const auto at = std::lower_bound(kept.ids.begin(), kept.ids.end(), id);
      if (at == kept.ids.end() || *at != id) continue;  // added since: read with the new rows
      row.reset();
      row.bind_int64(1, id);
      if (!row.step()) {  // no longer there: every row is read again
        whole = true;
        break;
      }
      kept.records[static_cast<std::size_t>(at - kept.ids.begin())] = read_operation(row);
    }
  }
  if (whole) {
    kept.ids.clear();
    kept.records = json::array();
  }
  kept.stale.clear();
  Query query(connection_, "SELECT id,payload,source FROM operations WHERE id>? ORDER BY id");
  query.bind_int64(1, kept.ids.empty() ? 0 : kept.ids.back());
  read_operations(query, kept.records, kept.ids);
  kept.data_version = version;
  kept.valid = true;
}

void Database::forget_operation(std::int64_t id) const { kept_.stale.push_back(id); }

std::int64_t Database::save(std::string_view table, const json& payload, std::int64_t id, bool choose_bank_copy) {
  const bool operations = is_operations(table);
  const std::string table_name = operations ? "operations" : "employees";
  // The row is read again at the next reading, whether the write holds or not.
  struct Forget {
    const Database& book;
    std::int64_t id;
    ~Forget() {
      if (id != 0) book.forget_operation(id);
    }
  } forget{*this, operations ? id : 0};
  Transaction transaction(connection_);
  std::string before;
  if (id != 0) {
    Query stored(connection_, "SELECT payload FROM " + table_name + " WHERE id=?");
    stored.bind_int64(1, id);
    if (!stored.step()) throw std::runtime_error(translate("Запись не найдена."));
    before = stored.column_text(0);
  }

  json record = payload;
  // A damaged card is replaced whole: nothing of it can be kept, and its text
  // stays in the audit row.
  json stored_card;
  if (!operations && !before.empty()) stored_card = stored_record(before).value_or(json());
  if (record.is_object() && stored_card.is_object()) {
    for (const char* member : {"benefits", "disability"}) {
      if (!record.contains(member) && stored_card.contains(member)) record[member] = stored_card[member];
    }
  }
  const std::string after = record.dump();

  if (!operations) {
    const std::string iin = json_text(record, "iin", "");
    if (!iin.empty() && (id == 0 || json_text(stored_card, "iin", "") != iin)) {
      // The card being replaced is not compared; another damaged card cannot
      // be, and refuses the save.
      Query cards(connection_, "SELECT id,payload FROM employees WHERE id<>? ORDER BY id");
      cards.bind_int64(1, id);
      while (cards.step()) {
        const std::optional<json> card = stored_record(cards.column_view(1));
        if (!card) refuse_damaged_record("employees", cards.column_int64(0));
        if (json_text(*card, "iin", "") == iin) {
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
