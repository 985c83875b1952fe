#pragma once
// The book: the one SQLite database books.sqlite3 of the data folder. Every
// public write is one "BEGIN IMMEDIATE" transaction with its audit rows; every
// SQLite failure is std::runtime_error "Ошибка базы: {0}"; nothing is deleted.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.h"
#include "storage/failure_texts.h"
#include "storage/operation_facts.h"

struct sqlite3;

namespace soleprop {

class Database {
 public:
  // Creates the folder when missing (for its user alone), opens or creates
  // books.sqlite3 (likewise) and brings its schema up to date in one
  // transaction. Another program's database, told by a look at its tables and
  // their columns as SQLite finds them once it has recovered the file (see
  // book_look.h), is refused. A refusal or failure leaves the file and the
  // files SQLite keeps beside it as they were, a refused file its mode too,
  // makes no file in place of a missing one, leaves nothing open, and
  // propagates.
  explicit Database(std::filesystem::path data_folder);
  ~Database();
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;

  // Operations ("operations") or employees (any other table name), by id.
  json list(std::string_view table);
  // The stored record of one operation with its id and source, without the
  // members of a bank copy; nothing when no operation has that id.
  std::optional<json> operation(std::int64_t id) const;

  // How a reader makes the records it takes ready for its use: the same key
  // makes them the same way, so that the records kept from an earlier taking
  // serve it as they are.
  struct RecordPreparation {
    std::string key;
    std::function<void(json& records)> apply;
  };
  using OperationChoice = std::function<std::vector<std::size_t>(const std::vector<OperationFacts>&)>;
  // One reading of the operations: brings the facts of every operation up to
  // date, lets `choose` pick some by their facts (places in the facts, which
  // are by id, ascending) and gives those operations as list("operations")
  // does, each made ready by `prepare`, in the order of their ids. The records
  // are the caller's: those the book kept from an earlier taking are handed
  // over, not copied, and the book keeps them again when the caller gives them
  // back with keep_operations. The facts stay readable until the next call.
  json take_operations(const OperationChoice& choose, const RecordPreparation& prepare);
  // Gives back the records of the last taking, each in its place and as it
  // was given (null where the caller keeps one for itself), for the next
  // takings to find: the book keeps those of a taking of no more than a year
  // of a busy shop beside what it kept, never a book of many years whole.
  // Records of any other taking, or a list of another size, are dropped.
  void keep_operations(json records);
  // Whether the book keeps the record at `place` of the last taking once it is
  // given back: a caller that keeps some records for itself copies these.
  bool keeps_taken(std::size_t place) const;
  const std::vector<OperationFacts>& operation_facts() const;

  // Creates (id 0) or replaces a record; returns its id. `choose_bank_copy`
  // makes an operation the kept copy of its bank duplicate group.
  std::int64_t save(std::string_view table, const json& payload, std::int64_t id, bool choose_bank_copy);

  // Every payroll accrual, by month and then employee.
  json payroll() const;
  void save_accrual(std::int64_t employee, std::string_view month, const json& payload,
                    std::string_view previous_month);
  void set_payroll_method(std::string_view month, bool unified);

  // Whether a file with this SHA-256 is stored.
  bool imported(std::string_view sha256) const;
  // One boolean per statement row: true when the book already holds the row.
  json known_rows(const json& statement, std::string_view source) const;
  // Stores the file, the new rows of `payloads` (one per statement row, null to
  // skip) and the audit row; returns the number of operations added.
  int import(const json& statement, std::string_view source, const std::string& file_bytes, const json& payloads);

  // Every setting by its key. A damaged value (see stored_records.h) is left
  // out, as if never written, and its key added to `damaged`, in byte order.
  json settings(std::vector<std::string>* damaged = nullptr) const;
  // A key whose stored value is damaged is replaced by any written value
  // but an empty object; the old text stays in the audit row.
  void write_settings(const json& values);
  // `change` gets the current settings inside the transaction and returns the
  // keys to store.
  void update_settings(const std::function<json(const json&)>& change);

  // Creates a sales point, changes its requisites or its rate of a year, or
  // renames it everywhere (see points_store.h for the arguments).
  void save_point(std::string_view name, std::string_view year, std::string_view rate, std::string_view reason,
                  const json& record, const std::optional<std::string>& previous_name);

  // The bytes of a consistent copy of the book that also carries rules-cache.json.
  // The copy is made in the data folder, or, when that has no room for it or
  // may not be written, in `spare_folder` (the folder of the copy's target).
  // Throws naming the folders when neither can hold it.
  std::string backup(const std::filesystem::path& spare_folder = {}) const;

  // Empty when the book can be written; otherwise, in the interface language,
  // that it can only be read and why (told as the book was opened).
  std::string read_only_notice() const;

  const std::filesystem::path& folder() const { return data_folder_; }

 private:
  void store_settings(const json& values);
  // Removes the temporary copies of backups that an earlier run left behind
  // when it was cut short: exactly the files "backup-" + 48 hexadecimal digits
  // + ".tmp" of the data folder, and their journals.
  void remove_backup_leftovers() const;

  // What this connection read of the operations (see kept_operations.h).
  struct KeptOperations;
  // Brings the facts up to date; inside a reading.
  void refresh_kept_operations();
  // A write of this connection rewrote or added the operation `id`.
  void forget_operation(std::int64_t id);
  // A write of this connection rewrote every operation.
  void forget_operations();

  sqlite3* connection_ = nullptr;
  std::filesystem::path data_folder_;
  std::unique_ptr<KeptOperations> kept_;
  FailureCause write_refusal_ = FailureCause::none;
};

}  // namespace soleprop
