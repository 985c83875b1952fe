#include "storage/database.h"

#include <sqlite3.h>

#include <stdexcept>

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
  const std::string path = from_wide(book.u16string());
  try {
    const int opened = sqlite3_open_v2(path.c_str(), &connection_,
                                       SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX, nullptr);
    check_sqlite(connection_, opened);
    sqlite3_busy_timeout(connection_, static_cast<int>(busy_timeout.count()));
    exec_script(connection_, "PRAGMA foreign_keys=ON");
    // Another program's database is refused before anything touches the file.
    if (holds_another_database(connection_)) {
      throw std::runtime_error(format_message(
          "Файл «{0}» — не база «Тамерикс»: в нём есть таблицы, но ни одной таблицы книги. Файл не изменён. "
          "Укажите другую папку данных.",
          from_wide(shown_path(book).u16string())));
    }
    // Narrowed while SQLite holds no lock on the file: closing the descriptor
    // that narrows it drops every lock this process holds on the file. SQLite
    // gives the journal the book's mode when the first write makes it.
    platform::make_private_file(book);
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
