/*
 * Brings an opened book's SQLite schema up to date and tells whether a database file is a book at
 * all. database_kind only reads, and its answer means something only before create_schema runs,
 * since that adds the base tables to whatever file it is given. create_schema then works in a
 * fixed order: base tables, bank keys derived by reading the stored statement files again, the
 * duplicate view over those keys, and last the rates cache carried inside a backup. Each step
 * looks at what the book already holds, so running it on a current book repeats no migration. The
 * bank keys and kept signatures written here are what known_row_flags later searches.
 */
#include "storage/schema.h"

#include <algorithm>
#include <initializer_list>
#include <map>
#include <optional>
#include <set>
#include <stdexcept>

#include "core/json_parsing.h"
#include "core/json_readers.h"
#include "import/statement_reader.h"
#include "rates/rules_cache.h"
#include "storage/sqlite_access.h"

namespace soleprop {
namespace {

// IF NOT EXISTS leaves a table of an older book exactly as it is, so a column added to this text
// would not reach existing books. SQLite lets a UNIQUE column hold many NULLs, so several
// operations may lack a signature.
constexpr const char* base_tables =
    "CREATE TABLE IF NOT EXISTS settings (id TEXT PRIMARY KEY, value TEXT NOT NULL);"
    "CREATE TABLE IF NOT EXISTS imports (hash TEXT PRIMARY KEY, name TEXT NOT NULL, source TEXT NOT NULL, "
    "file BLOB NOT NULL, created TEXT NOT NULL DEFAULT CURRENT_TIMESTAMP);"
    "CREATE TABLE IF NOT EXISTS operations (id INTEGER PRIMARY KEY, source TEXT NOT NULL, signature TEXT UNIQUE, "
    "original TEXT, payload TEXT NOT NULL);"
    "CREATE INDEX IF NOT EXISTS operations_original ON operations(original);"
    "CREATE TABLE IF NOT EXISTS employees (id INTEGER PRIMARY KEY, payload TEXT NOT NULL);"
    "CREATE TABLE IF NOT EXISTS payroll (employee INTEGER NOT NULL REFERENCES employees(id), month TEXT NOT NULL, "
    "payload TEXT NOT NULL, PRIMARY KEY(employee, month));"
    "CREATE TABLE IF NOT EXISTS audit (id INTEGER PRIMARY KEY, created TEXT DEFAULT CURRENT_TIMESTAMP, "
    "subject TEXT NOT NULL, before TEXT, after TEXT);";

// Has no IF NOT EXISTS because it runs only after migrate_bank_keys found the first table absent;
// that table's presence marks the migration as begun. The primary key spans both columns, so one
// key may belong to several operations.
constexpr const char* bank_key_tables =
    "CREATE TABLE tamerix_bank_keys(key TEXT NOT NULL,operation INTEGER NOT NULL REFERENCES operations(id),"
    "PRIMARY KEY(key,operation));CREATE TABLE tamerix_unmapped_signatures(signature TEXT PRIMARY KEY)";

// The view lists each operation whose bank key is shared. If key K belongs to operations 7 and 12,
// it gives two rows, both with first_id 7, and chosen stays NULL until a choice for K is stored. A
// key with one operation does not appear.
constexpr const char* bank_choices =
    "CREATE TABLE IF NOT EXISTS tamerix_bank_choices (key TEXT PRIMARY KEY, operation INTEGER NOT NULL "
    "REFERENCES operations(id));"
    "CREATE VIEW IF NOT EXISTS tamerix_bank_duplicates AS SELECT k.operation, k.key, g.first_id, "
    "c.operation AS chosen FROM tamerix_bank_keys k JOIN (SELECT key, MIN(operation) AS first_id "
    "FROM tamerix_bank_keys GROUP BY key HAVING COUNT(*) > 1) g ON g.key=k.key "
    "LEFT JOIN tamerix_bank_choices c ON c.key=k.key;";

// The objects of the book, each with the columns that the oldest book that
// had it already had (and that every later step relies on); the tables of the
// oldest book the open brings up to date are in every book.
struct BookObject {
  const char* name;
  const char* type;
  std::initializer_list<const char*> columns;
  // When false, absence only means an older book, and database_kind does not report it.
  bool in_every_book = false;
};
// Names must be in lower case: database_kind lowers only the name stored in the file before
// comparing.
const BookObject book_objects[] = {
    {"settings", "table", {"id", "value"}, true},
    {"imports", "table", {"hash", "name", "source", "file", "created"}, true},
    {"operations", "table", {"id", "source", "signature", "original", "payload"}, true},
    {"operations_original", "index", {}},
    {"employees", "table", {"id", "payload"}, true},
    {"payroll", "table", {"employee", "month", "payload"}, true},
    {"audit", "table", {"id", "created", "subject", "before", "after"}, true},
    {"tamerix_bank_keys", "table", {"key", "operation"}},
    {"tamerix_unmapped_signatures", "table", {"signature"}},
    {"tamerix_bank_choices", "table", {"key", "operation"}},
    {"tamerix_bank_duplicates", "view", {"operation", "key", "first_id", "chosen"}},
    {"tamerix_backup_rules", "table", {"id", "cache"}},
};

// Whether the table or view has every one of the columns (named without regard
// to case, as SQLite names them).
bool has_columns(sqlite3* connection, const std::string& table, std::initializer_list<const char*> columns) {
  std::set<std::string> present;
  Query info(connection, "SELECT lower(name) FROM pragma_table_info(?)");
  info.bind_text(1, table);
  while (info.step()) present.insert(info.column_text(0));
  // Further columns are allowed, and an empty list is satisfied by anything, which is how the
  // index entry passes.
  return std::all_of(columns.begin(), columns.end(), [&](const char* column) { return present.contains(column); });
}

// The signatures of a bank file's operations stay available to the legacy
// test of the known rows when the file can no longer be read.
void keep_file_signatures(sqlite3* connection, const std::string& hash) {
  // NULL signatures are filtered out because a TEXT primary key in SQLite accepts NULL, and OR
  // IGNORE would not stop them from piling up.
  Query keep(connection,
             "INSERT OR IGNORE INTO tamerix_unmapped_signatures SELECT signature FROM operations "
             "WHERE source='bank' AND original GLOB ? AND signature IS NOT NULL");
  keep.bind_text(1, hash + ":*");
  keep.step();
}

void keep_signature(sqlite3* connection, const std::string& signature) {
  Query keep(connection, "INSERT OR IGNORE INTO tamerix_unmapped_signatures(signature) VALUES(?)");
  keep.bind_text(1, signature);
  keep.step();
}

struct TakenOperation {
  std::int64_t id = 0;
  json payload;
};

// Re-keys the operations stored from one file that reads again.
void migrate_file(sqlite3* connection, const std::string& source, const std::string& hash, const json& statement,
                  const std::vector<RowKey>& keys) {
  const json& rows = statement.at("rows");
  std::map<RowMatchKey, int> counts;
  for (const json& row : rows) ++counts[row_match_key(row)];

  Query answers(connection, "SELECT id,payload,signature FROM operations WHERE original=?");
  for (std::size_t i = 0; i < keys.size(); ++i) {
    const json& row = rows.at(i);
    const RowKey& key = keys[i];
    // The place is built from the line even when the row has a location, while key.original
    // prefers the location; the two differ for such rows.
    const std::string place = hash + ":" + std::to_string(json_integer(row, "line", 0));
    const std::int64_t amount = json_integer(row, "amount", 0);
    const std::string date = json_text(row, "date", "");
    const bool unique = counts[row_match_key(row)] == 1;

    std::optional<TakenOperation> taken;
    answers.reset();
    answers.bind_text(1, place);
    while (answers.step()) {
      json payload = parse_json_or_discarded(answers.column_text(1));
      if (payload.is_discarded()) {
        // A damaged record is left as it is; its signature still recognises the row.
        if (source == "bank" && !answers.column_is_null(2)) keep_signature(connection, answers.column_text(2));
        continue;
      }
      // The movement date, where the payload has one, takes precedence over its date in the
      // comparison with the row.
      const std::string movement = first_non_empty(json_text(payload, "movement", ""), json_text(payload, "date", ""));
      if (json_integer(payload, "amount", 0) != amount || movement != date) continue;
      // An equal signature settles the match and ends the search, replacing any weaker candidate
      // found before it.
      if (answers.column_text(2) == key.signature) {
        taken = TakenOperation{answers.column_int64(0), std::move(payload)};
        break;
      }
      // Without an equal signature, agreement on place, amount and date is enough only if a single
      // row of the file fits. The search goes on, since a later operation may still match exactly.
      if (unique) taken = TakenOperation{answers.column_int64(0), std::move(payload)};
    }
    // Ends the read of operations before the same table is updated below.
    answers.reset();
    if (!taken) continue;

    add_bank_key(connection, key, taken->id);
    const std::string external_id = json_text(row, "external_id", "");
    const bool fill_document = json_text(taken->payload, "document", "").empty() && !external_id.empty();
    if (fill_document) taken->payload["document"] = external_id;
    if (fill_document || key.original != place) {
      Query update(connection, "UPDATE operations SET original=?,payload=? WHERE id=?");
      update.bind_text(1, key.original).bind_text(2, taken->payload.dump()).bind_int64(3, taken->id);
      update.step();
    }
  }
}

}  // namespace

// Missing fields read as 0 or empty text, so rows lacking the same fields share a key and count as
// ambiguous.
RowMatchKey row_match_key(const json& row) {
  return {json_integer(row, "amount", 0), json_text(row, "date", ""), json_integer(row, "line", 0)};
}

BankKeyWriter::BankKeyWriter(sqlite3* connection)
    : insert_(connection, "INSERT OR IGNORE INTO tamerix_bank_keys(key,operation) VALUES(?,?)") {}

// One prepared statement serves many rows; it must be reset before new values are bound. Adding
// the same pair again does nothing, while the same key with another operation is kept and shows up
// as a duplicate.
void BankKeyWriter::add(const RowKey& key, std::int64_t operation_id) {
  if (key.bank_key.empty()) return;
  insert_.reset();
  insert_.bind_text_in_place(1, key.bank_key).bind_int64(2, operation_id);
  insert_.step();
}

// Prepares a statement for each call that has a key; for a long run of rows, hold one
// BankKeyWriter instead.
void add_bank_key(sqlite3* connection, const RowKey& key, std::int64_t operation_id) {
  if (key.bank_key.empty()) return;
  BankKeyWriter(connection).add(key, operation_id);
}

void migrate_bank_keys(sqlite3* connection, const StatementReader& read) {
  if (table_exists(connection, "tamerix_bank_keys")) return;
  exec_script(connection, bank_key_tables);
  // This query stays open through the loop, whose own writes go to tables other than imports.
  Query files(connection, "SELECT hash,name,source,file FROM imports");
  while (files.step()) {
    const std::string hash = files.column_text(0);
    const std::string source = files.column_text(2);
    json statement;
    std::vector<RowKey> keys;
    try {
      statement = read(files.column_blob(3), files.column_text(1), source);
      // Keying belongs inside the try because row_keys throws when the statement has no "rows".
      keys = row_keys(statement, source);
    } catch (const std::exception&) {
      // The file no longer reads (or its rows cannot be keyed): its operations
      // stay as they are.
      if (source == "bank") keep_file_signatures(connection, hash);
      continue;
    }
    // Stands outside the try, so an exception while re-keying leaves the migration instead of
    // being taken for an unreadable file.
    migrate_file(connection, source, hash, statement, keys);
  }
}

// The table is a one-time carrier: once its cache is written to the file, or there is nothing
// usable in it, the table is dropped.
void restore_backup_rules(sqlite3* connection, const std::filesystem::path& cache_file, const RulesWriter& write) {
  if (!table_exists(connection, "tamerix_backup_rules")) return;
  bool written = true;
  {
    Query cache(connection, "SELECT cache FROM tamerix_backup_rules WHERE id=1");
    if (cache.step()) {
      // A damaged cache cannot be restored: it is dropped and the next check of
      // the rates fetches them again. A cache that fails to be written stays for
      // the next start.
      const json value = parse_json_or_discarded(cache.column_text(0));
      if (!value.is_discarded() && value.is_object()) {
        try {
          write(cache_file, value);
        } catch (const std::exception&) {
          written = false;
        }
      }
    }
  }
  // The query above has gone out of scope by now; SQLite refuses to drop a table that an open
  // statement is still reading.
  if (written) exec_script(connection, "DROP TABLE tamerix_backup_rules");
}

DatabaseKind database_kind(sqlite3* connection) {
  // SQLite's own tables are those whose names begin with "sqlite_"; like SQLite,
  // the names are compared without regard to case.
  Query own(connection,
            "SELECT EXISTS(SELECT 1 FROM sqlite_master WHERE type IN ('table','view') "
            "AND lower(substr(name,1,7))<>'sqlite_')");
  own.step();
  if (own.column_int64(0) == 0) return {};
  bool found = false;
  const char* missing = nullptr;
  Query objects(connection,
                "SELECT type,name FROM sqlite_master WHERE type IN ('table','view','index') AND lower(name)=?");
  for (const BookObject& object : book_objects) {
    objects.reset();
    objects.bind_text(1, object.name);
    bool present = false;
    while (objects.step()) {
      const std::string name = objects.column_text(1);
      if (objects.column_view(0) != object.type || !has_columns(connection, name, object.columns)) {
        // A wrong type or a missing column decides at once, ahead of the other outcomes, and
        // reports the name as the file spells it.
        return {DatabaseKind::unlike, name};
      }
      present = true;
    }
    found = found || present;
    if (!present && object.in_every_book && missing == nullptr) missing = object.name;
  }
  // Must come before the test of missing: a file holding only a table "notes" also has missing set
  // to "settings", yet it is foreign. A file with only a fitting "settings" table is lacking, with
  // "imports" named.
  if (!found) return {DatabaseKind::foreign, {}};
  if (missing != nullptr) return {DatabaseKind::lacking, missing};
  return {DatabaseKind::book, {}};
}

void create_schema(sqlite3* connection, const std::filesystem::path& data_folder) {
  exec_script(connection, base_tables);
  // Needs the base tables, since it reads imports and operations, and creates the key table that
  // the view in bank_choices selects from.
  migrate_bank_keys(connection, [](const std::string& bytes, const std::string& name, const std::string& kind) {
    return read_statement(bytes, name, kind, json::object());
  });
  exec_script(connection, bank_choices);
  restore_backup_rules(connection, data_folder / "rules-cache.json", save_rules_locked);
}

}  // namespace soleprop
