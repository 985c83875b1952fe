// Operations and employees: one row per record, the record as compact JSON.
#include <sqlite3.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <limits>
#include <exception>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

#include "core/json_readers.h"
#include "core/parallel_parts.h"
#include "core/utf_conversion.h"
#include "storage/database.h"
#include "storage/kept_operations.h"
#include "storage/sqlite_access.h"
#include "storage/stored_records.h"
#include "translation/translation.h"

namespace soleprop {
namespace {

bool is_operations(std::string_view table) { return table == "operations"; }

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

json Database::list(std::string_view table) {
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
  const auto every = [](const std::vector<OperationFacts>& facts) {
    std::vector<std::size_t> places(facts.size());
    for (std::size_t i = 0; i < places.size(); ++i) places[i] = i;
    return places;
  };
  return take_operations(every, {});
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

// Reads the records of the rows (id, payload, source) of the query that
// `wanted` names by id, and hands each to `take` in order. A large book is
// read in batches whose records are made on several threads at once: making
// them is nearly all the time of a reading. The first damaged record in the
// book's order is refused.
void read_operations(Query& query, const std::function<bool(std::int64_t)>& wanted,
                     const std::function<void(std::int64_t, json&&)>& take) {
  struct Row {
    std::int64_t id;
    std::string payload;
    std::string source;
    std::optional<json> record;
  };
  constexpr std::size_t batch = 4096;
  std::vector<Row> rows;
  rows.reserve(batch);
  const auto make = [&](std::size_t first, std::size_t last) {
    for (std::size_t i = first; i < last; ++i) rows[i].record = read_operation(rows[i].id, rows[i].payload, rows[i].source);
  };
  bool more = true;
  while (more) {
    rows.clear();
    while (rows.size() < batch && (more = query.step())) {
      const std::int64_t id = query.column_int64(0);
      if (wanted && !wanted(id)) continue;
      rows.push_back({id, std::string(query.column_view(1)), std::string(query.column_view(2)), {}});
    }
    in_parts(rows.size(), rows.size() < batch ? 1 : working_threads(), 1, make);
    for (Row& row : rows) {
      if (!row.record) refuse_damaged_record("operations", row.id);
      take(row.id, std::move(*row.record));
    }
  }
}

// The facts of a stored row: read straight from a plain record, else from
// the record read whole; nothing when it is damaged.
std::optional<OperationFacts> facts_of_row(std::int64_t id, std::string_view payload, std::string_view source) {
  if (std::optional<OperationFacts> facts = plain_operation_facts(id, payload, source)) return facts;
  const std::optional<json> record = read_operation(id, payload, source);
  if (!record) return std::nullopt;
  return operation_facts(id, *record);
}

// Whether connections of their own read the rows that a reading on `caller`
// reads: it holds the book's shared lock throughout, so no commit falls
// between their readings. A book that another tool put into WAL mode takes
// commits beside readers, and a connection opened later would read rows the
// caller's does not: such a book is read on the caller's connection alone.
bool others_read_as_caller(sqlite3* caller) {
  Query mode(caller, "PRAGMA journal_mode");
  return mode.step() && mode.column_view(0) != "wal";
}

// Runs `read` on a read-only connection of its own to the book; false when
// it cannot (the book busy, say), and then the caller reads the rows itself.
// Only where others_read_as_caller holds.
template <typename Read>
bool read_apart(const std::filesystem::path& book, const Read& read) {
  struct Connection {
    sqlite3* handle = nullptr;
    ~Connection() { sqlite3_close(handle); }
  } connection;
  if (sqlite3_open_v2(from_wide(book.u16string()).c_str(), &connection.handle,
                      SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK) {
    return false;
  }
  sqlite3_db_config(connection.handle, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
  try {
    read(connection.handle);
    return true;
  } catch (const std::bad_alloc&) {
    throw;
  } catch (const std::exception&) {
    return false;
  }
}

// The facts of the rows whose ids lie in [first, last], by id; a damaged
// record comes as its id without facts.
using FactRows = std::vector<std::pair<std::int64_t, std::optional<OperationFacts>>>;
void read_facts(sqlite3* connection, std::int64_t first, std::int64_t last, FactRows& rows) {
  Query query(connection, "SELECT id,payload,source FROM operations WHERE id BETWEEN ? AND ? ORDER BY id");
  query.bind_int64(1, first).bind_int64(2, last);
  while (query.step()) {
    const std::int64_t id = query.column_int64(0);
    rows.emplace_back(id, facts_of_row(id, query.column_view(1), query.column_view(2)));
  }
}

// The facts of the rows of ids [first, last], read in `parts` spans of ids at
// once, each through a connection of its own (or, where that fails, through
// `connection`), and handed to `take` in order once every part is read, after
// `count` has been told how many there are. The first damaged record in the
// book's order is refused. Ids may be any 64-bit numbers: the spans are
// counted from `first` without overflow.
void read_facts_in_parts(sqlite3* connection, const std::filesystem::path& book, std::int64_t first,
                         std::int64_t last, std::size_t parts, const std::function<void(std::size_t)>& count,
                         const std::function<void(const OperationFacts&)>& take) {
  const std::uint64_t width = static_cast<std::uint64_t>(last) - static_cast<std::uint64_t>(first);
  const std::uint64_t span = width / parts + 1;
  std::vector<FactRows> read(parts);
  std::vector<char> done(read.size(), 0);
  // The ids of a part, or nothing when the spans before it reach past `last`.
  const auto bounds = [&](std::size_t part) -> std::optional<std::pair<std::int64_t, std::int64_t>> {
    const std::uint64_t start = span * part;
    if (part != 0 && start / part != span) return std::nullopt;  // beyond every id
    if (start > width) return std::nullopt;
    const std::uint64_t end = width - start < span ? width : start + span - 1;
    return std::pair{static_cast<std::int64_t>(static_cast<std::uint64_t>(first) + start),
                     static_cast<std::int64_t>(static_cast<std::uint64_t>(first) + end)};
  };
  const bool apart = others_read_as_caller(connection);
  in_parts(read.size(), read.size(), 1, [&](std::size_t first_part, std::size_t end_part) {
    for (std::size_t part = first_part; part < end_part; ++part) {
      const auto ids = bounds(part);
      if (!ids) {
        done[part] = 1;
        continue;
      }
      done[part] = apart && read_apart(book, [&](sqlite3* own) { read_facts(own, ids->first, ids->second, read[part]); });
      if (!done[part]) read[part].clear();
    }
  });
  std::size_t rows = 0;
  for (std::size_t part = 0; part < read.size(); ++part) {
    if (!done[part]) {
      const auto ids = bounds(part);
      read_facts(connection, ids->first, ids->second, read[part]);
    }
    rows += read[part].size();
  }
  count(rows);
  for (FactRows& part : read) {
    for (const auto& [id, facts] : part) {
      if (!facts) refuse_damaged_record("operations", id);
      take(*facts);
    }
    FactRows().swap(part);
  }
}

// An operation to read whole: its id and its place in the facts.
struct WantedRow {
  std::int64_t id;
  std::size_t place;
};

// The records of `wanted` (ascending), each into `records` beside it. They are
// read in runs of ids that skip long stretches of rows between them; many are
// read in parts at once, each part through a connection of its own where it
// can have one (the caller's reading holds the book's shared lock, so every
// connection sees the same rows), and its records made on a thread of its own,
// apart from the caller's memory: making them is nearly all the time of a
// reading, and a long view's records go back to the system whole. A row gone
// meanwhile stays null; the first damaged record in the book's order is refused.
void read_records(sqlite3* connection, const std::filesystem::path& book, const std::vector<WantedRow>& wanted,
                  std::vector<json>& records) {
  constexpr std::size_t gap = 64;             // rows not wanted that a run reads past rather than ending
  constexpr std::size_t read_alone = 4096;    // fewer are read on the caller's connection and thread
  records.assign(wanted.size(), json());
  // A part waits on the system for much of its time (the file's pages, fresh
  // memory cleared), so two run on each working thread's processor.
  const std::size_t parts = wanted.size() < read_alone || working_threads() == 1 ? 1 : 2 * working_threads();
  std::vector<std::optional<std::int64_t>> damaged(parts);
  const auto read_part = [&](sqlite3* from, std::size_t part) {
    const std::size_t first = wanted.size() * part / parts;
    const std::size_t last = wanted.size() * (part + 1) / parts;
    Query run(from, "SELECT id,payload,source FROM operations WHERE id BETWEEN ? AND ? ORDER BY id");
    for (std::size_t k = first; k < last;) {
      std::size_t end = k + 1;
      while (end < last && wanted[end].place - wanted[end - 1].place <= gap) ++end;
      run.reset();
      run.bind_int64(1, wanted[k].id).bind_int64(2, wanted[end - 1].id);
      // The rows come in the order of the wanted ones: each is matched by walking them.
      std::size_t next = k;
      while (next < end && run.step()) {
        const std::int64_t id = run.column_int64(0);
        while (next < end && wanted[next].id < id) ++next;
        if (next == end || wanted[next].id != id) continue;
        std::optional<json> record = read_operation(id, run.column_view(1), run.column_view(2));
        if (!record) {
          damaged[part] = id;
          return;
        }
        records[next++] = std::move(*record);
      }
      k = end;
    }
  };
  std::vector<char> done(parts, 0);
  if (parts > 1 && others_read_as_caller(connection)) {
    in_threads_apart(parts, [&](std::size_t part) {
      done[part] = read_apart(book, [&](sqlite3* own) { read_part(own, part); });
    });
  }
  for (std::size_t part = 0; part < parts; ++part) {
    if (done[part]) continue;
    damaged[part].reset();
    read_part(connection, part);
  }
  for (const std::optional<std::int64_t>& id : damaged) {
    if (id) refuse_damaged_record("operations", *id);
  }
}

// The most records kept between takings: a year of a busy shop and a half-year
// beside it, never a book of many years whole.
constexpr std::size_t most_kept = 90000;

std::int64_t data_version(sqlite3* connection) {
  Query version(connection, "PRAGMA data_version");
  version.step();
  return version.column_int64(0);
}

}  // namespace

std::optional<json> Database::operation(std::int64_t id) const {
  Query row(connection_, "SELECT id,payload,source FROM operations WHERE id=?");
  row.bind_int64(1, id);
  if (!row.step()) return std::nullopt;
  return read_operation(row);
}

const std::vector<OperationFacts>& Database::operation_facts() const { return kept_->facts; }

void Database::refresh_kept_operations() {
  KeptOperations& kept = *kept_;
  const std::int64_t version = data_version(connection_);
  bool whole = !kept.valid || kept.data_version != version || kept.every_row_stale;
  // Whatever fails leaves nothing kept that may not be the book's.
  kept.valid = false;
  kept.taken.clear();
  kept.keep_taken.clear();
  if (!whole) {
    std::sort(kept.stale.begin(), kept.stale.end());
    kept.stale.erase(std::unique(kept.stale.begin(), kept.stale.end()), kept.stale.end());
    Query row(connection_, "SELECT id,payload,source FROM operations WHERE id=?");
    for (const std::int64_t id : kept.stale) {
      const OperationFacts* at = find_facts(kept.facts, id);
      if (at == nullptr) {
        // Added since: read with the new rows, unless SQLite gave it an id
        // below the last one kept (it does once an id is the largest number).
        if (!kept.facts.empty() && id < kept.facts.back().id) {
          whole = true;
          break;
        }
        continue;
      }
      row.reset();
      row.bind_int64(1, id);
      if (!row.step()) {  // no longer there: every row is read again
        whole = true;
        break;
      }
      const std::size_t place = static_cast<std::size_t>(at - kept.facts.data());
      const std::optional<OperationFacts> facts = facts_of_row(id, row.column_view(1), row.column_view(2));
      if (!facts) refuse_damaged_record("operations", id);
      kept.facts[place] = *facts;
      kept.records[place] = json();
    }
  }
  if (whole) {
    kept.facts.clear();
    kept.records.clear();
    kept.unprepared.clear();
  }
  kept.stale.clear();
  kept.every_row_stale = false;
  // The rows after the last one kept, or every row: ids are whatever another
  // tool wrote, zero and negative ones too.
  if (!kept.facts.empty() && kept.facts.back().id == std::numeric_limits<std::int64_t>::max()) {
    kept.data_version = version;
    kept.valid = true;
    return;
  }
  const std::int64_t from =
      kept.facts.empty() ? std::numeric_limits<std::int64_t>::min() : kept.facts.back().id + 1;
  std::int64_t first = 0;
  std::int64_t last = 0;
  {
    // Each bound by itself: SQLite finds either at once, but both together by a scan.
    Query lowest(connection_, "SELECT id FROM operations WHERE id>=? ORDER BY id LIMIT 1");
    lowest.bind_int64(1, from);
    if (!lowest.step()) {
      kept.data_version = version;
      kept.valid = true;
      return;
    }
    first = lowest.column_int64(0);
    Query highest(connection_, "SELECT max(id) FROM operations");
    highest.step();
    last = highest.column_int64(0);
  }
  // Fewer rows are read whole at once, and kept for the taking that follows;
  // of more, the facts first, in parts at once, each through a connection of
  // its own (reading the records is most of a first reading), and then the
  // records the taking chooses. The span of ids only says whether there may
  // be many: the facts are reserved by the rows read.
  if (static_cast<std::uint64_t>(last) - static_cast<std::uint64_t>(first) >= most_kept) {
    read_facts_in_parts(
        connection_, data_folder_ / "books.sqlite3", first, last, working_threads(),
        [&](std::size_t rows) { kept.facts.reserve(kept.facts.size() + rows); },
        [&](const OperationFacts& facts) { kept.facts.push_back(facts); });
    kept.records.resize(kept.facts.size());
  } else {
    Query query(connection_, "SELECT id,payload,source FROM operations WHERE id>=? ORDER BY id");
    query.bind_int64(1, first);
    read_operations(query, nullptr, [&](std::int64_t id, json&& record) {
      kept.facts.push_back(soleprop::operation_facts(id, record));
      kept.unprepared.push_back(kept.records.size());
      kept.records.push_back(std::move(record));
    });
  }
  kept.data_version = version;
  kept.valid = true;
}

json Database::take_operations(const OperationChoice& choose, const RecordPreparation& prepare) {
  KeptOperations& kept = *kept_;
  // One reading of the book for the groups, the facts and the records.
  ReadTransaction reading(connection_);
  const std::vector<DuplicateGroup> duplicates = duplicate_groups(connection_);
  refresh_kept_operations();
  kept.valid = false;
  if (kept.preparation != prepare.key) {
    std::vector<bool> raw(kept.records.size(), false);
    for (const std::size_t place : kept.unprepared) raw[place] = true;
    for (std::size_t i = 0; i < kept.records.size(); ++i) {
      if (!raw[i]) kept.records[i] = json();
    }
    kept.preparation = prepare.key;
  }
  auto duplicate = duplicates.begin();
  for (OperationFacts& facts : kept.facts) {
    while (duplicate != duplicates.end() && duplicate->operation < facts.id) ++duplicate;
    facts.in_group = duplicate != duplicates.end() && duplicate->operation == facts.id && duplicate->first_id != 0;
    if (!facts.in_group) continue;
    const std::int64_t chosen = duplicate->chosen;
    facts.group_choice_needed = chosen == 0;
    facts.group_repeat = facts.id != (chosen != 0 ? chosen : duplicate->first_id);
  }

  const std::vector<std::size_t> places = choose(kept.facts);
  std::vector<bool> wanted(kept.facts.size(), false);
  for (const std::size_t place : places) wanted[place] = true;
  // The records the refresh read whole are made ready when chosen, else dropped.
  {
    json fresh = json::array();
    std::vector<std::size_t> at;
    for (const std::size_t place : kept.unprepared) {
      if (!wanted[place]) {
        kept.records[place] = json();
        continue;
      }
      fresh.push_back(std::move(kept.records[place]));
      at.push_back(place);
    }
    kept.unprepared.clear();
    if (prepare.apply) prepare.apply(fresh);
    for (std::size_t i = 0; i < at.size(); ++i) kept.records[at[i]] = std::move(fresh[i]);
  }
  // The records of earlier takings stay while they are few enough beside
  // these (a month's figures and a declaration of another half-year take
  // turns), but a book of many years is never held whole: a taking of more
  // than the book keeps (a view of years) keeps no more than was kept before
  // it, and its other records are the caller's alone.
  const bool keeps = places.size() <= most_kept;
  if (keeps) {
    std::size_t others = 0;
    for (std::size_t i = 0; i < kept.records.size(); ++i) {
      if (!wanted[i] && !kept.records[i].is_null()) ++others;
    }
    if (others + places.size() > most_kept) {
      for (std::size_t i = 0; i < kept.records.size(); ++i) {
        if (!wanted[i]) kept.records[i] = json();
      }
    }
  }

  // The kept records are handed over; the others are read.
  json records = json::array();
  json::array_t& taken = records.get_ref<json::array_t&>();
  taken.resize(places.size());
  kept.keep_taken.assign(places.size(), keeps);
  for (std::size_t k = 0; k < places.size(); ++k) {
    json& record = kept.records[places[k]];
    if (record.is_null()) continue;
    taken[k] = std::move(record);
    record = json();
    kept.keep_taken[k] = true;
  }
  {
    std::vector<WantedRow> missing;
    std::vector<std::size_t> at;
    for (std::size_t k = 0; k < places.size(); ++k) {
      if (!taken[k].is_null()) continue;
      missing.push_back({kept.facts[places[k]].id, places[k]});
      at.push_back(k);
    }
    json fresh = json::array();
    read_records(connection_, data_folder_ / "books.sqlite3", missing, fresh.get_ref<json::array_t&>());
    if (prepare.apply) prepare.apply(fresh);
    for (std::size_t i = 0; i < at.size(); ++i) taken[at[i]] = std::move(fresh[i]);
  }

  for (std::size_t k = 0; k < places.size(); ++k) {
    const OperationFacts& facts = kept.facts[places[k]];
    json& record = taken[k];
    if (record.is_null()) refuse_damaged_record("operations", facts.id);  // gone from the book meanwhile
    if (facts.in_group) {
      record["bank_choice_needed"] = facts.group_choice_needed;
      record["bank_repeat"] = facts.group_repeat;
    }
  }
  reading.end();
  kept.taken = places;
  kept.valid = true;
  return records;
}

void Database::keep_operations(json records) {
  KeptOperations& kept = *kept_;
  if (!kept.valid || !records.is_array() || records.size() != kept.taken.size()) {
    kept.taken.clear();
    kept.keep_taken.clear();
    return;
  }
  json::array_t& given = records.get_ref<json::array_t&>();
  for (std::size_t k = 0; k < given.size(); ++k) {
    if (kept.keep_taken[k] && !given[k].is_null()) kept.records[kept.taken[k]] = std::move(given[k]);
  }
  kept.taken.clear();
  kept.keep_taken.clear();
}

bool Database::keeps_taken(std::size_t place) const {
  const KeptOperations& kept = *kept_;
  return kept.valid && place < kept.keep_taken.size() && kept.keep_taken[place];
}

void Database::forget_operation(std::int64_t id) { kept_->stale.push_back(id); }

void Database::forget_operations() { kept_->every_row_stale = true; }

std::int64_t Database::save(std::string_view table, const json& payload, std::int64_t id, bool choose_bank_copy) {
  const bool operations = is_operations(table);
  const std::string table_name = operations ? "operations" : "employees";
  // The row is read again at the next reading, whether the write holds or not.
  struct Forget {
    Database& book;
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
    if (operations) forget.id = id;
  }
  write_audit(connection_, table_name + ":" + std::to_string(id), before, after);
  transaction.commit();
  return id;
}

}  // namespace soleprop
