#include "storage/database.h"

#include <sqlite3.h>

#include <fstream>
#include <stdexcept>
#include <string>

#include "core/messages.h"
#include "core/utf_conversion.h"
#include "platform/file_modes.h"
#include "storage/schema.h"
#include "storage/sqlite_access.h"

namespace soleprop {
namespace {

// The file as the user finds it: its whole path, or the path as given when the
// working folder cannot be told.
std::filesystem::path shown_path(const std::filesystem::path& file) {
  std::error_code failed;
  const std::filesystem::path whole = std::filesystem::absolute(file, failed);
  return failed ? file : whole.lexically_normal();
}

std::filesystem::path beside(const std::filesystem::path& book, const char* suffix) {
  std::filesystem::path side = book;
  side += suffix;
  return side;
}

// The book and SQLite's files beside it must be regular files (or lead to
// one) where they exist: SQLite waits for ever on a pipe put in place of one.
void check_regular_files(const std::filesystem::path& book) {
  for (const char* suffix : {"", "-journal", "-wal", "-shm"}) {
    std::error_code failed;
    const auto status = std::filesystem::status(beside(book, suffix), failed);
    if (status.type() == std::filesystem::file_type::not_found) continue;
    if (failed || status.type() != std::filesystem::file_type::regular) {
      throw std::runtime_error(format_message("Ошибка базы: {0}", sqlite3_errstr(SQLITE_CANTOPEN)));
    }
  }
}

// Whether the file's header says that its changes go to a write-ahead log.
bool in_wal_mode(const std::filesystem::path& book) {
  std::ifstream file(book, std::ios::binary);
  char header[20] = {};
  file.read(header, sizeof header);
  return file.gcount() == sizeof header && (header[18] == 2 || header[19] == 2);
}

// How the look opens the file.
enum class LookMode {
  // Under SQLite's usual shared lock, as any reader.
  shared,
  // With the log beside it read as it is: the shared memory beside it is only
  // read (SQLite then reads the log itself), and a read-only connection never
  // moves the log into the file or removes it.
  log_as_is,
  // As it stands, without locks, journal or log: for a file in WAL mode
  // without a log, for which SQLite would create one, and for a file whose
  // journal SQLite would have to play back first.
  as_it_stands,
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
  if (mode == LookMode::as_it_stands) uri += "&immutable=1";
  return uri;
}

// What the file is, read through a read-only connection of its own. Sets
// `journal_to_play` instead of failing when a journal left by a write cut
// short would have to be played back first.
DatabaseKind look_through(const std::filesystem::path& book, LookMode mode, bool& journal_to_play) {
  sqlite3* connection = nullptr;
  const int opened = sqlite3_open_v2(look_uri(book, mode).c_str(), &connection,
                                     SQLITE_OPEN_READONLY | SQLITE_OPEN_URI | SQLITE_OPEN_FULLMUTEX, nullptr);
  struct Closer {
    sqlite3* connection;
    ~Closer() { sqlite3_close(connection); }
  } closer{connection};
  check_sqlite(connection, opened);
  sqlite3_busy_timeout(connection, static_cast<int>(busy_timeout.count()));
  sqlite3_db_config(connection, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
  try {
    return database_kind(connection);
  } catch (const std::runtime_error&) {
    if (sqlite3_extended_errcode(connection) != SQLITE_READONLY_ROLLBACK) throw;
    journal_to_play = true;
    return {};
  }
}

// What the file is, told without changing it or any file beside it.
DatabaseKind look_at(const std::filesystem::path& book) {
  check_regular_files(book);
  std::error_code failed;
  if (std::filesystem::file_size(book, failed) == 0 && !failed) return {};
  const auto log = std::filesystem::symlink_status(beside(book, "-wal"), failed);
  LookMode mode = LookMode::shared;
  if (std::filesystem::exists(log)) {
    mode = LookMode::log_as_is;
  } else if (in_wal_mode(book)) {
    mode = LookMode::as_it_stands;
  }
  bool journal_to_play = false;
  const DatabaseKind kind = look_through(book, mode, journal_to_play);
  if (!journal_to_play) return kind;
  // A write of the book cut short leaves a journal that the open plays back;
  // until then the file's tables are read as they stand.
  return look_through(book, LookMode::as_it_stands, journal_to_play);
}

}  // namespace

Database::Database(std::filesystem::path data_folder) : data_folder_(std::move(data_folder)) {
  if (platform::create_private_folders(data_folder_)) {
    throw std::runtime_error(format_message("Не удалось создать папку данных «{0}».", from_wide(data_folder_.u16string())));
  }
  remove_backup_leftovers();
  const std::filesystem::path book = data_folder_ / "books.sqlite3";
  // A new book is its user's alone from the start. One that exists is made so
  // only once it is known to be a book; a book that cannot be made so is left
  // for SQLite to open or refuse.
  platform::create_private_file(book);
  // Another program's database is refused before anything touches the file.
  const DatabaseKind kind = look_at(book);
  if (kind.kind == DatabaseKind::foreign) {
    throw std::runtime_error(format_message(
        "Файл «{0}» — не база «Тамерикс»: в нём есть таблицы, но ни одной таблицы книги. Файл не изменён. "
        "Укажите другую папку данных.",
        from_wide(shown_path(book).u16string())));
  }
  if (kind.kind == DatabaseKind::unlike) {
    throw std::runtime_error(format_message(
        "Файл «{0}» — не база «Тамерикс»: таблица «{1}» в нём устроена иначе, чем в книге. Файл не изменён. "
        "Укажите другую папку данных.",
        from_wide(shown_path(book).u16string()), kind.name));
  }
  // Narrowed once the file is known to be the book (or a new one), while SQLite
  // holds no lock on the file: closing the descriptor that narrows it drops
  // every lock this process holds on the file. SQLite gives the journal the
  // book's mode when the first write makes it.
  platform::make_private_file(book);
  const std::string path = from_wide(book.u16string());
  try {
    const int opened = sqlite3_open_v2(path.c_str(), &connection_,
                                       SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX, nullptr);
    check_sqlite(connection_, opened);
    sqlite3_busy_timeout(connection_, static_cast<int>(busy_timeout.count()));
    exec_script(connection_, "PRAGMA foreign_keys=ON");
    // The schema steps are one transaction: a file whose schema fails half-way
    // stays as it was, byte for byte.
    Transaction transaction(connection_);
    create_schema(connection_, data_folder_);
    transaction.commit();
  } catch (...) {
    sqlite3_close(connection_);
    connection_ = nullptr;
    throw;
  }
}

Database::~Database() { sqlite3_close(connection_); }

}  // namespace soleprop
