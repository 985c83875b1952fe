#include "storage/database.h"

#include <sqlite3.h>

#include <stdexcept>

#include "core/messages.h"
#include "core/utf_conversion.h"
#include "platform/file_modes.h"
#include "storage/schema.h"
#include "storage/sqlite_access.h"

namespace soleprop {

Database::Database(std::filesystem::path data_folder) : data_folder_(std::move(data_folder)) {
  if (platform::create_private_folders(data_folder_)) {
    throw std::runtime_error(format_message("Не удалось создать папку данных «{0}».", from_wide(data_folder_.u16string())));
  }
  remove_backup_leftovers();
  const std::filesystem::path book = data_folder_ / "books.sqlite3";
  // The book is its user's alone, and so is its journal, which SQLite gives the
  // book's mode. A book that cannot be made so is left for SQLite to open or refuse.
  platform::make_private_file(book);
  const std::string path = from_wide(book.u16string());
  try {
    const int opened = sqlite3_open_v2(path.c_str(), &connection_,
                                       SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX, nullptr);
    check_sqlite(connection_, opened);
    sqlite3_busy_timeout(connection_, 15000);
    exec_script(connection_, "PRAGMA foreign_keys=ON");
    create_schema(connection_, data_folder_);
  } catch (...) {
    sqlite3_close(connection_);
    connection_ = nullptr;
    throw;
  }
}

Database::~Database() { sqlite3_close(connection_); }

}  // namespace soleprop
