#include "storage/book_look.h"

#include <sqlite3.h>

#include <optional>
#include <stdexcept>
#include <string>

#include "core/messages.h"
#include "core/utf_conversion.h"
#include "platform/regular_file.h"
#include "storage/failure_texts.h"
#include "storage/overlay_files.h"
#include "storage/sqlite_access.h"
#include "translation/write_failures.h"

namespace soleprop {
namespace {

using platform::FileStatus;

std::filesystem::path beside(const std::filesystem::path& file, const char* suffix) {
  std::filesystem::path side = file;
  side += suffix;
  return side;
}

// The book and the files SQLite keeps beside it, as they stand.
struct BookFiles {
  FileStatus book, journal, log, shared_memory;
  bool operator==(const BookFiles&) const = default;
};

// Where they exist, each must be a regular file (or lead to one).
BookFiles book_files(const std::filesystem::path& book) {
  BookFiles files;
  for (const auto& [suffix, status] : {std::pair<const char*, FileStatus*>{"", &files.book},
                                       {"-journal", &files.journal},
                                       {"-wal", &files.log},
                                       {"-shm", &files.shared_memory}}) {
    const std::filesystem::path file = beside(book, suffix);
    *status = platform::file_status(file);
    if (status->kind == FileStatus::other) {
      throw std::runtime_error(format_message(
          "«{0}» — не обычный файл (папка, канал или устройство), поэтому книгу открыть нельзя. Уберите его или "
          "укажите другую папку данных.",
          shown_text(file)));
    }
    if (status->kind == FileStatus::unknown) {
      throw std::runtime_error(database_failure(failure_cause(nullptr, SQLITE_CANTOPEN, file), file,
                                                sqlite3_errstr(SQLITE_CANTOPEN)));
    }
  }
  return files;
}

// Whether the file's header says that its changes go to a write-ahead log.
bool in_wal_mode(const std::filesystem::path& book) {
  const auto header = platform::read_regular_file_start(book, 20);
  return header && header->size() == 20 && ((*header)[18] == 2 || (*header)[19] == 2);
}

// How a look opens the file in place.
enum class LookMode {
  // Under SQLite's usual shared lock, as any reader.
  shared,
  // With the log beside it read as it is: the shared memory beside it is only
  // read (SQLite then reads the log itself), and a read-only connection never
  // moves the log into the file or removes it.
  log_as_is,
};

std::string look_uri(const std::filesystem::path& book, LookMode mode) {
  std::error_code failed;
  std::filesystem::path whole = std::filesystem::absolute(book, failed);
  if (failed) whole = book;
  const std::string path = from_wide(whole.generic_u16string());
  // An absolute path takes an empty authority before it; a drive letter a
  // slash before it, too.
  std::string uri = path.starts_with('/') ? "file://" : whole.is_absolute() ? "file:///" : "file:";
  for (const char c : path) {
    if (c == '%' || c == '?' || c == '#') {
      constexpr char digits[] = "0123456789abcdef";
      uri += '%';
      uri += digits[static_cast<unsigned char>(c) >> 4];
      uri += digits[static_cast<unsigned char>(c) & 15];
    } else {
      uri += c;
    }
  }
  uri += "?mode=ro";
  if (mode == LookMode::log_as_is) uri += "&readonly_shm=1";
  return uri;
}

struct Connection {
  sqlite3* handle = nullptr;
  ~Connection() { sqlite3_close(handle); }
};

// What the file is, read through a read-only connection of its own; nothing
// when SQLite would first have to recover it, which only a writer may: play
// back the journal of a write cut short, or rebuild the shared memory of a log
// that nobody has open.
std::optional<DatabaseKind> look_in_place(const std::filesystem::path& book, LookMode mode) {
  Connection connection;
  const int opened = sqlite3_open_v2(look_uri(book, mode).c_str(), &connection.handle,
                                     SQLITE_OPEN_READONLY | SQLITE_OPEN_URI | SQLITE_OPEN_FULLMUTEX, nullptr);
  check_sqlite(connection.handle, opened, book);
  sqlite3_busy_timeout(connection.handle, static_cast<int>(busy_timeout.count()));
  sqlite3_db_config(connection.handle, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
  try {
    return database_kind(connection.handle);
  } catch (const std::runtime_error&) {
    switch (sqlite3_extended_errcode(connection.handle)) {
      case SQLITE_READONLY_ROLLBACK:
      case SQLITE_READONLY_RECOVERY:
      case SQLITE_READONLY_CANTINIT:
        return std::nullopt;
      default:
        throw;
    }
  }
}

// What the file is once SQLite has recovered it: SQLite plays back the
// journal or reads the log as it would for the book, through a file system
// that keeps whatever it writes in memory. Nothing when the journal, the log or
// its shared memory changed meanwhile (another start recovered the book, or
// wrote to it since), and the look begins again: another start that recovers
// the book writes into it only what the journal restores as well, and
// whatever it writes after that changes the journal or the log.
std::optional<DatabaseKind> look_after_recovery(const std::filesystem::path& book) {
  const BookFiles before = book_files(book);
  DatabaseKind kind;
  {
    const OverlayFiles files;
    Connection connection;
    const int opened = sqlite3_open_v2(from_wide(book.u16string()).c_str(), &connection.handle,
                                       SQLITE_OPEN_READWRITE | SQLITE_OPEN_FULLMUTEX, files.name());
    check_sqlite(connection.handle, opened, book);
    sqlite3_db_config(connection.handle, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    // A log without shared memory is read by a connection that has the file to itself.
    exec_script(connection.handle, "PRAGMA locking_mode=EXCLUSIVE");
    kind = database_kind(connection.handle);
  }
  BookFiles after = book_files(book);
  after.book = before.book;
  if (after != before) return std::nullopt;
  return kind;
}

}  // namespace

DatabaseKind look_at_book(const std::filesystem::path& book) {
  constexpr int tries = 4;
  for (int tried = 1;; ++tried) {
    const BookFiles files = book_files(book);
    if (files.book.kind == FileStatus::missing || files.book.size == 0) return {};
    // Where SQLite's own readers can, a look under its locks; otherwise after a
    // recovery in memory. A reader makes the shared memory of a log that has
    // none beside it, and the log of a file in WAL mode that has none (a file
    // whose journal may yet take it out of WAL mode included).
    std::optional<DatabaseKind> kind;
    if (files.log.kind == FileStatus::regular) {
      if (files.shared_memory.kind == FileStatus::regular) kind = look_in_place(book, LookMode::log_as_is);
    } else if (!in_wal_mode(book)) {
      kind = look_in_place(book, LookMode::shared);
    }
    if (kind) return *kind;
    if ((kind = look_after_recovery(book))) return *kind;
    if (tried == tries) throw std::runtime_error(format_message("Ошибка базы: {0}", sqlite3_errstr(SQLITE_BUSY)));
  }
}

}  // namespace soleprop
