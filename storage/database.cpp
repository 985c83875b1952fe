#include "storage/database.h"

#include <sqlite3.h>

#include "core/utf_conversion.h"
#include "storage/schema.h"
#include "storage/sqlite_access.h"

namespace soleprop {

Database::Database(std::filesystem::path data_folder) : data_folder_(std::move(data_folder)) {
  std::filesystem::create_directories(data_folder_);
  const std::string path = from_wide((data_folder_ / "books.sqlite3").u16string());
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
