#pragma once
// The few SQLite calls every operation of the book makes: one prepared
// statement, one write transaction, the audit row and the single failure
// message "Ошибка базы: {0}".
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

struct sqlite3;
struct sqlite3_stmt;

namespace soleprop {

// Returns when `result` is SQLite's success; otherwise throws std::runtime_error
// "Ошибка базы: {0}" with the connection's current error message, the cause
// named where the file system tells it (see failure_texts.h). The file is the
// connection's own unless given (as it must be for an open that failed).
void check_sqlite(sqlite3* connection, int result, const std::filesystem::path& file = {});

// Runs statements separated by semicolons, without parameters or rows.
int exec_script(sqlite3* connection, const char* sql);

void write_audit(sqlite3* connection, std::string_view subject, std::string_view before, std::string_view after);

// The rowid of the last insert and the rows changed by the last statement.
std::int64_t last_insert_id(sqlite3* connection);
int changed_rows(sqlite3* connection);

// Whether the database has a table of this name.
bool table_exists(sqlite3* connection, std::string_view name);

// How long the book's connection waits for a lock that another process holds.
inline constexpr std::chrono::milliseconds busy_timeout{15000};

enum class PageCopy { refused, incomplete, done };

// Copies every page of `from`'s main database into `to`'s, all in one step and
// so one version of it, however often another process commits meanwhile. While
// another process keeps the pages from being read, it tries again every
// millisecond for up to `bound`; afterwards `from` waits for locks as the book
// does. `refused` when SQLite does not start the copy.
PageCopy copy_pages(sqlite3* from, sqlite3* to, std::chrono::milliseconds bound);

// One prepared statement, finalized with the object. Texts and blobs are copied
// by SQLite at once; an empty text is bound as '' and an empty blob as an empty
// blob, never as NULL. A NULL column reads as the empty text, blob or 0.
class Query {
 public:
  Query(sqlite3* connection, std::string_view sql);
  ~Query();
  Query(const Query&) = delete;
  Query& operator=(const Query&) = delete;

  Query& bind_text(int index, std::string_view text);
  Query& bind_int64(int index, std::int64_t value);
  Query& bind_blob(int index, std::string_view bytes);
  // The same without a copy: the text or bytes must stay as they are until the
  // statement is finalized or that parameter is bound again. For the file and
  // the many rows of an import, which SQLite copies into its records anyway.
  Query& bind_text_in_place(int index, std::string_view text);
  Query& bind_blob_in_place(int index, std::string_view bytes);
  // True while a row is available, false once the statement has finished.
  bool step();
  // Makes the statement ready to run again; the bindings stay until replaced.
  void reset();

  std::string column_text(int column) const;
  // The text without a copy; it lasts until the next step or reset.
  std::string_view column_view(int column) const;
  std::string column_blob(int column) const;
  std::int64_t column_int64(int column) const;
  bool column_is_null(int column) const;

 private:
  sqlite3* connection_;
  sqlite3_stmt* statement_ = nullptr;
};

// One "BEGIN IMMEDIATE" transaction; rolled back unless committed.
class Transaction {
 public:
  explicit Transaction(sqlite3* connection);
  ~Transaction();
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;

  void commit();

 private:
  sqlite3* connection_;
  bool committed_ = false;
};

// A deferred read transaction for a read of many statements, opened only when
// the connection is in no transaction yet; ended (or rolled back) with the object.
class ReadTransaction {
 public:
  explicit ReadTransaction(sqlite3* connection);
  ~ReadTransaction();
  ReadTransaction(const ReadTransaction&) = delete;
  ReadTransaction& operator=(const ReadTransaction&) = delete;

  void end();

 private:
  sqlite3* connection_;
  bool open_ = false;
};

// The connection's page cache for one large write, set back to the size it
// had with the object. A large import writes its indexes at random places: in
// SQLite's default cache of about 2 MB their pages are written out and read
// back again many times over before the commit.
class PageCache {
 public:
  explicit PageCache(sqlite3* connection);
  ~PageCache();
  PageCache(const PageCache&) = delete;
  PageCache& operator=(const PageCache&) = delete;

  void resize(std::int64_t kibibytes);

 private:
  sqlite3* connection_;
  std::int64_t previous_;
};

}  // namespace soleprop
