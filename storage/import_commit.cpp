// Storing the chosen rows of one statement file in one transaction.
#include <algorithm>
#include <cstdint>
#include <limits>
#include <stdexcept>
#include <utility>
#include <vector>

#include "core/json_readers.h"
#include "storage/database.h"
#include "storage/row_keys.h"
#include "storage/schema.h"
#include "storage/sqlite_access.h"
#include "translation/translation.h"

namespace soleprop {
namespace {

// The page cache of an import: room for the indexes that the new rows are
// looked up in and written into at random places, the signature index and the
// bank keys of every operation the book will hold (about 160 bytes an
// operation), never less than SQLite's default of 2,000 KiB. A larger cache
// only holds more of the pages that are written once, and its memory is new
// memory to the process.
std::int64_t import_cache_kib(sqlite3* connection, std::size_t rows) {
  // The largest id stands for the operations held; another tool may have
  // written any id, up to the largest number.
  constexpr std::int64_t most = std::int64_t{256} * 1024 * 1024 / 160;
  Query last(connection, "SELECT max(id) FROM operations");
  last.step();
  const std::int64_t operations = std::clamp<std::int64_t>(last.column_int64(0), 0, most) +
                                  static_cast<std::int64_t>(std::min<std::size_t>(rows, most));
  return std::clamp<std::int64_t>(operations * 160 / 1024, 2000, 256 * 1024);
}

}  // namespace

int Database::import(const json& statement, std::string_view source, const std::string& file_bytes,
                     const json& payloads) {
  // The cache is given back after the transaction has ended.
  PageCache cache(connection_);
  Transaction transaction(connection_);
  const std::string hash = json_text(statement, "sha256", "");
  const std::string name = json_text(statement, "name", "");
  // The keys serve both the duplicate test, repeated here inside the
  // transaction, and the rows stored.
  const std::vector<RowKey> keys = row_keys(statement, source);
  cache.resize(import_cache_kib(connection_, keys.size()));
  const std::vector<bool> known = known_row_flags(connection_, statement, source, keys);

  Query stored(connection_, "SELECT 1 FROM imports WHERE hash=?");
  stored.bind_text(1, hash);
  if (!stored.step()) {
    Query insert(connection_, "INSERT INTO imports(hash,name,source,file) VALUES(?,?,?,?)");
    insert.bind_text(1, hash).bind_text(2, name).bind_text(3, source).bind_blob_in_place(4, file_bytes);
    insert.step();
  }

  const std::size_t row_count = statement.at("rows").size();
  // The texts of a row are bound in place: the keys and the payload's text
  // outlive the statement, and the payload's text is bound anew before it is
  // written again.
  std::string payload_text;
  Query insert(connection_, "INSERT OR IGNORE INTO operations(source,signature,original,payload) VALUES(?,?,?,?)");
  // The bank keys of the added rows are written after all the operations, in
  // the same order: their index and the operations' signature index then do
  // not take turns in SQLite's page cache, which a large statement overflows.
  std::vector<std::pair<const RowKey*, std::int64_t>> bank_keys;
  int added = 0;
  // The next reading looks for the new rows after the last one it kept: an
  // id SQLite gave below it is named.
  std::int64_t lowest_added = std::numeric_limits<std::int64_t>::max();
  struct Forget {
    Database& book;
    const std::int64_t& id;
    ~Forget() {
      if (id != std::numeric_limits<std::int64_t>::max()) book.forget_operation(id);
    }
  } forget{*this, lowest_added};
  insert.bind_text_in_place(1, source);
  for (std::size_t i = 0; i < row_count; ++i) {
    const json& payload = payloads.at(i);
    if (payload.is_null() || known.at(i)) continue;
    insert.reset();
    // Fails on a text that is not valid UTF-8, and the whole import with it.
    payload_text = payload.dump();
    insert.bind_text_in_place(2, keys[i].signature).bind_text_in_place(3, keys[i].original);
    insert.bind_text_in_place(4, payload_text);
    insert.step();
    if (changed_rows(connection_) == 0) continue;
    const std::int64_t id = last_insert_id(connection_);
    lowest_added = std::min(lowest_added, id);
    if (!keys[i].bank_key.empty()) bank_keys.emplace_back(&keys[i], id);
    ++added;
  }
  if (added == 0) throw std::runtime_error(translate("Новых строк для импорта нет."));
  BankKeyWriter writer(connection_);
  for (const auto& [key, operation_id] : bank_keys) writer.add(*key, operation_id);

  write_audit(connection_, "import:" + hash, "", json{{"file", name}, {"rows", added}}.dump());
  transaction.commit();
  return added;
}

}  // namespace soleprop
