#include "storage/sqlite_access.h"

#include <sqlite3.h>

#include <stdexcept>
#include <string>

#include "core/utf_conversion.h"
#include "storage/failure_texts.h"

namespace soleprop {
namespace {

// A non-null pointer for empty texts and blobs: SQLite binds NULL for a null one.
constexpr char empty_bytes[1] = {0};

const char* bytes_of(std::string_view text) { return text.empty() ? empty_bytes : text.data(); }

}  // namespace

void check_sqlite(sqlite3* connection, int result, const std::filesystem::path& file) {
  if (result == SQLITE_OK) return;
  const char* message = connection != nullptr ? sqlite3_errmsg(connection) : sqlite3_errstr(result);
  std::filesystem::path failed = file;
  if (failed.empty() && connection != nullptr) {
    const char* name = sqlite3_db_filename(connection, "main");
    if (name != nullptr) failed = std::filesystem::path(utf8_to_wide(name));
  }
  throw std::runtime_error(database_failure(failure_cause(connection, result, failed), failed, message));
}

int exec_script(sqlite3* connection, const char* sql) {
  const int result = sqlite3_exec(connection, sql, nullptr, nullptr, nullptr);
  check_sqlite(connection, result);
  return result;
}

void write_audit(sqlite3* connection, std::string_view subject, std::string_view before, std::string_view after) {
  Query insert(connection, "INSERT INTO audit(subject,before,after) VALUES (?,?,?)");
  insert.bind_text(1, subject).bind_text(2, before).bind_text(3, after);
  insert.step();
}

std::int64_t last_insert_id(sqlite3* connection) { return sqlite3_last_insert_rowid(connection); }

int changed_rows(sqlite3* connection) { return sqlite3_changes(connection); }

bool table_exists(sqlite3* connection, std::string_view name) {
  Query query(connection, "SELECT 1 FROM sqlite_master WHERE type='table' AND name=?");
  query.bind_text(1, name);
  return query.step();
}

PageCopy copy_pages(sqlite3* from, sqlite3* to, std::chrono::milliseconds bound) {
  sqlite3_backup* pages = sqlite3_backup_init(to, "main", from, "main");
  if (pages == nullptr) return PageCopy::refused;
  // SQLite's own wait sleeps ever longer, up to a tenth of a second a time,
  // beside a process that takes the lock again within a millisecond; and a
  // backup step never renews its count of tries, so that once it is spent every
  // later step, and the connection's next statement, fails at once. The copy
  // waits in short sleeps of its own instead, and the connection gets back its
  // usual wait afterwards.
  sqlite3_busy_timeout(from, 0);
  const auto until = std::chrono::steady_clock::now() + bound;
  int stepped;
  // Pages copied in portions would start over at every commit of the other
  // process; in one step the copy holds its read lock throughout instead.
  while (((stepped = sqlite3_backup_step(pages, -1)) == SQLITE_BUSY || stepped == SQLITE_LOCKED) &&
         std::chrono::steady_clock::now() < until) {
    sqlite3_sleep(1);
  }
  const int finished = sqlite3_backup_finish(pages);
  sqlite3_busy_timeout(from, static_cast<int>(busy_timeout.count()));
  return stepped == SQLITE_DONE && finished == SQLITE_OK ? PageCopy::done : PageCopy::incomplete;
}

Query::Query(sqlite3* connection, std::string_view sql) : connection_(connection) {
  check_sqlite(connection_, sqlite3_prepare_v2(connection_, sql.data(), static_cast<int>(sql.size()), &statement_,
                                               nullptr));
}

Query::~Query() { sqlite3_finalize(statement_); }

Query& Query::bind_text(int index, std::string_view text) {
  check_sqlite(connection_, sqlite3_bind_text64(statement_, index, bytes_of(text), text.size(), SQLITE_TRANSIENT,
                                                SQLITE_UTF8));
  return *this;
}

Query& Query::bind_int64(int index, std::int64_t value) {
  check_sqlite(connection_, sqlite3_bind_int64(statement_, index, value));
  return *this;
}

Query& Query::bind_blob(int index, std::string_view bytes) {
  check_sqlite(connection_, sqlite3_bind_blob64(statement_, index, bytes_of(bytes), bytes.size(), SQLITE_TRANSIENT));
  return *this;
}

Query& Query::bind_text_in_place(int index, std::string_view text) {
  check_sqlite(connection_, sqlite3_bind_text64(statement_, index, bytes_of(text), text.size(), SQLITE_STATIC,
                                                SQLITE_UTF8));
  return *this;
}

Query& Query::bind_blob_in_place(int index, std::string_view bytes) {
  check_sqlite(connection_, sqlite3_bind_blob64(statement_, index, bytes_of(bytes), bytes.size(), SQLITE_STATIC));
  return *this;
}

bool Query::step() {
  const int result = sqlite3_step(statement_);
  if (result == SQLITE_ROW) return true;
  if (result == SQLITE_DONE) return false;
  check_sqlite(connection_, result);
  return false;
}

void Query::reset() { sqlite3_reset(statement_); }

std::string Query::column_text(int column) const { return std::string(column_view(column)); }

std::string_view Query::column_view(int column) const {
  const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement_, column));
  if (text == nullptr) return {};
  return {text, static_cast<std::size_t>(sqlite3_column_bytes(statement_, column))};
}

std::string Query::column_blob(int column) const {
  const auto* bytes = static_cast<const char*>(sqlite3_column_blob(statement_, column));
  if (bytes == nullptr) return {};
  return std::string(bytes, static_cast<std::size_t>(sqlite3_column_bytes(statement_, column)));
}

std::int64_t Query::column_int64(int column) const { return sqlite3_column_int64(statement_, column); }

bool Query::column_is_null(int column) const { return sqlite3_column_type(statement_, column) == SQLITE_NULL; }

Transaction::Transaction(sqlite3* connection) : connection_(connection) {
  exec_script(connection_, "BEGIN IMMEDIATE");
}

Transaction::~Transaction() {
  if (!committed_) sqlite3_exec(connection_, "ROLLBACK", nullptr, nullptr, nullptr);
}

void Transaction::commit() {
  exec_script(connection_, "COMMIT");
  committed_ = true;
}

ReadTransaction::ReadTransaction(sqlite3* connection) : connection_(connection) {
  if (sqlite3_get_autocommit(connection_) == 0) return;
  exec_script(connection_, "BEGIN");
  open_ = true;
}

ReadTransaction::~ReadTransaction() {
  if (open_) sqlite3_exec(connection_, "ROLLBACK", nullptr, nullptr, nullptr);
}

PageCache::PageCache(sqlite3* connection) : connection_(connection) {
  Query current(connection_, "PRAGMA cache_size");
  current.step();
  previous_ = current.column_int64(0);
}

PageCache::~PageCache() {
  const std::string restore = "PRAGMA cache_size=" + std::to_string(previous_);
  sqlite3_exec(connection_, restore.c_str(), nullptr, nullptr, nullptr);
}

void PageCache::resize(std::int64_t kibibytes) {
  // A negative size counts KiB, a positive one pages.
  exec_script(connection_, ("PRAGMA cache_size=" + std::to_string(-kibibytes)).c_str());
}

void ReadTransaction::end() {
  if (!open_) return;
  open_ = false;
  exec_script(connection_, "COMMIT");
}

}  // namespace soleprop
