#include "storage/database.h"

#include <sqlite3.h>

#include <stdexcept>
#include <string>

#include "core/messages.h"
#include "core/utf_conversion.h"
#include "platform/file_modes.h"
#include "storage/book_look.h"
#include "storage/kept_operations.h"
#include "storage/schema.h"
#include "storage/sqlite_access.h"
#include "translation/write_failures.h"

namespace soleprop {

Database::Database(std::filesystem::path data_folder)
    : data_folder_(std::move(data_folder)), kept_(std::make_unique<KeptOperations>()) {
  if (platform::create_private_folders(data_folder_)) {
    throw std::runtime_error(format_message("Не удалось создать папку данных «{0}».", from_wide(data_folder_.u16string())));
  }
  remove_backup_leftovers();
  const std::filesystem::path book = data_folder_ / "books.sqlite3";
  // Another program's database is refused before anything touches the file,
  // and nothing is made in its place before that.
  const DatabaseKind kind = look_at_book(book);
  const std::string shown = shown_text(book);
  switch (kind.kind) {
    case DatabaseKind::foreign:
      throw std::runtime_error(format_message(
          "Файл «{0}» — не база «Тамерикс»: в нём есть таблицы, но ни одной таблицы книги. Файл не изменён. "
          "Укажите другую папку данных.",
          shown));
    case DatabaseKind::unlike:
      throw std::runtime_error(format_message(
          "Файл «{0}» — не база «Тамерикс»: таблица «{1}» в нём устроена иначе, чем в книге. Файл не изменён. "
          "Укажите другую папку данных.",
          shown, kind.name));
    case DatabaseKind::lacking:
      throw std::runtime_error(format_message(
          "Файл «{0}» — не база «Тамерикс»: в нём нет таблицы «{1}», которая есть в каждой книге. Файл не изменён. "
          "Укажите другую папку данных.",
          shown, kind.name));
    case DatabaseKind::empty:
    case DatabaseKind::book:
      break;
  }
  // A new book is its user's alone from the start, and one that exists is made
  // so now that it is known to be the book (a book that cannot be made so is
  // left for SQLite to open or refuse). Done while SQLite holds no lock on the
  // file: closing the descriptor that narrows it drops every lock this process
  // holds on the file. SQLite gives the journal the book's mode when the first
  // write makes it.
  platform::make_private_file(book);
  const std::string path = from_wide(book.u16string());
  try {
    const int opened = sqlite3_open_v2(path.c_str(), &connection_,
                                       SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX, nullptr);
    check_sqlite(connection_, opened, book);
    sqlite3_busy_timeout(connection_, static_cast<int>(busy_timeout.count()));
    exec_script(connection_, "PRAGMA foreign_keys=ON");
    // The schema steps are one transaction: a file whose schema fails half-way
    // stays as it was, byte for byte.
    Transaction transaction(connection_);
    create_schema(connection_, data_folder_);
    transaction.commit();
    // A book that can be read but not written opens as it is; the window says
    // so before the user fills a form that could not be saved.
    write_refusal_ = write_refusal(connection_, book);
  } catch (...) {
    sqlite3_close(connection_);
    connection_ = nullptr;
    throw;
  }
}

Database::~Database() { sqlite3_close(connection_); }

std::string Database::read_only_notice() const {
  return soleprop::read_only_notice(write_refusal_, data_folder_ / "books.sqlite3");
}

}  // namespace soleprop
