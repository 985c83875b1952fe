#pragma once
// The book's tables, index and view, created and brought up to date at every
// open: the base tables, the one-time bank-key migration, the bank-choice table
// with its view, and the write-back of the rules cache of a restored backup copy.
#include <compare>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

#include "core/json.h"
#include "storage/row_keys.h"
#include "storage/sqlite_access.h"

struct sqlite3;

namespace soleprop {

// Reads a stored file again: (file bytes, file name, kind) -> statement.
using StatementReader = std::function<json(const std::string&, const std::string&, const std::string&)>;
// Writes a rules cache to the given file under its cross-process lock.
using RulesWriter = std::function<void(const std::filesystem::path&, const json&)>;

// What a database is to the open, told from its tables and their columns alone.
struct DatabaseKind {
  enum Kind {
    // Nothing of its own (a new or zero-byte file): it becomes a new book.
    empty,
    // The book, of any version the open brings up to date: it holds every
    // table of the oldest book, and every table, index or view of the book's
    // names that it holds is of the book's kind and has at least the columns of
    // the oldest book that had it.
    book,
    // Tables or views of its own and none of the book's names.
    foreign,
    // An object of one of the book's names that is not the book's: `name`.
    unlike,
    // Objects of the book's names, each as the book has it, but not every table
    // of the oldest book: `name` is the first one missing.
    lacking,
  };
  Kind kind = empty;
  std::string name;
};
// Reads only: the open decides with it, on a read-only look, before anything
// touches the file.
DatabaseKind database_kind(sqlite3* connection);

// The schema steps of the open, inside the caller's transaction, so that a step
// that fails leaves the file as it was: the base tables, the migration, the
// bank-choice table and view, and the restored-backup hook.
void create_schema(sqlite3* connection, const std::filesystem::path& data_folder);

// Gives the operations of every stored file their bank keys and current places;
// runs once, on a book without tamerix_bank_keys, inside the caller's transaction.
void migrate_bank_keys(sqlite3* connection, const StatementReader& read);

// When the book is a restored backup copy, writes its rules cache back and drops
// the copy's table. A cache that cannot be restored never fails the open.
void restore_backup_rules(sqlite3* connection, const std::filesystem::path& cache_file, const RulesWriter& write);

// Records that the operation carries the row's bank key (nothing without one).
void add_bank_key(sqlite3* connection, const RowKey& key, std::int64_t operation_id);

// The same for many rows of one operation of the book, with one prepared
// statement. The key's text is bound in place: it must last until the next
// add or the writer's end.
class BankKeyWriter {
 public:
  explicit BankKeyWriter(sqlite3* connection);
  void add(const RowKey& key, std::int64_t operation_id);

 private:
  Query insert_;
};

// The key by which the migration counts the rows of one file.
struct RowMatchKey {
  std::int64_t amount = 0;
  std::string date;
  std::int64_t line = 0;
  auto operator<=>(const RowMatchKey&) const = default;
};
RowMatchKey row_match_key(const json& row);

}  // namespace soleprop
