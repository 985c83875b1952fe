#include "storage/failure_texts.h"

#include <sqlite3.h>

#include "core/messages.h"
#include "platform/write_access.h"
#include "translation/system_messages.h"
#include "translation/write_failures.h"

namespace soleprop {
namespace {

// What the rights and the mount of the file and its folder refuse to a write.
FailureCause refused_write(const std::filesystem::path& file) {
  const auto refusal = [](const std::filesystem::path& path, FailureCause denied) {
    switch (platform::write_access(path)) {
      case platform::WriteAccess::read_only_system: return FailureCause::read_only_system;
      case platform::WriteAccess::denied: return denied;
      case platform::WriteAccess::granted:
      case platform::WriteAccess::missing: break;
    }
    return FailureCause::none;
  };
  if (const FailureCause refused = refusal(file, FailureCause::file_read_only); refused != FailureCause::none) {
    return refused;
  }
  return refusal(file.parent_path(), FailureCause::folder_read_only);
}

}  // namespace

FailureCause failure_cause(sqlite3* connection, int result, const std::filesystem::path& file) {
  const int primary = result & 0xff;
  int extended = result;
  int system_error = 0;
  if (connection != nullptr && (sqlite3_extended_errcode(connection) & 0xff) == primary) {
    extended = sqlite3_extended_errcode(connection);
    system_error = sqlite3_system_errno(connection);
    // SQLite takes the system's error when it reports the failure, by which
    // time the rollback after a failed write has often replaced it; the book's
    // own file keeps the error of its last failed write, taken for a failed
    // write alone (an earlier one's would name another cause).
    const bool write = extended == SQLITE_IOERR_WRITE || extended == SQLITE_IOERR_FSYNC ||
                       extended == SQLITE_IOERR_TRUNCATE || extended == SQLITE_IOERR_DIR_FSYNC;
    if (system_error == 0 && write) {
      int last = 0;
      if (sqlite3_file_control(connection, "main", SQLITE_FCNTL_LAST_ERRNO, &last) == SQLITE_OK) system_error = last;
    }
  }
  const platform::SystemCause system = platform::system_cause(system_error);
  // A write cut at the limit partly written is SQLite's "full"; the next, refused, tells the limit.
  if (system == platform::SystemCause::too_large) return FailureCause::too_large;
  if (primary == SQLITE_FULL || system == platform::SystemCause::no_room) return FailureCause::no_room;
  if (file.empty() || (primary != SQLITE_READONLY && primary != SQLITE_IOERR && primary != SQLITE_CANTOPEN &&
                       primary != SQLITE_PERM)) {
    return FailureCause::none;
  }
  if (!platform::can_enter(file.parent_path())) return FailureCause::folder_closed;
  if (const FailureCause refused = refused_write(file); refused != FailureCause::none) return refused;
  // The rights allow the write (as they do the administrator's) and yet SQLite
  // was refused: its own code tells which.
  if (extended == SQLITE_READONLY_DIRECTORY) return FailureCause::folder_read_only;
  if (primary == SQLITE_READONLY) return FailureCause::file_read_only;
  if (primary == SQLITE_CANTOPEN) return FailureCause::cannot_open;
  return FailureCause::none;
}

std::string database_failure(FailureCause cause, const std::filesystem::path& file, const std::string& sqlite_text) {
  const char* text = nullptr;
  bool names_folder = true;
  switch (cause) {
    case FailureCause::none: break;
    case FailureCause::no_room: text = i18n::no_room_text; break;
    case FailureCause::too_large:
      text = i18n::too_large_text;
      names_folder = false;
      break;
    case FailureCause::file_read_only:
      text = i18n::file_read_only_text;
      names_folder = false;
      break;
    case FailureCause::folder_read_only: text = i18n::folder_read_only_text; break;
    case FailureCause::read_only_system: text = i18n::read_only_system_text; break;
    case FailureCause::folder_closed: text = i18n::folder_closed_text; break;
    case FailureCause::cannot_open:
      text = i18n::cannot_open_text;
      names_folder = false;
      break;
  }
  if (text == nullptr) return format_message("Ошибка базы: {0}", sqlite_text);
  const std::string place = names_folder ? shown_folder_text(file) : shown_text(file);
  return format_message("Ошибка базы: {0}", format_message(text, place, sqlite_text));
}

FailureCause write_refusal(sqlite3* connection, const std::filesystem::path& file) {
  if (const FailureCause refused = refused_write(file); refused != FailureCause::none) return refused;
  if (connection != nullptr && sqlite3_db_readonly(connection, "main") == 1) return FailureCause::file_read_only;
  return FailureCause::none;
}

std::string read_only_notice(FailureCause cause, const std::filesystem::path& file) {
  switch (cause) {
    case FailureCause::file_read_only:
      return format_message("Файл книги «{0}» закрыт для записи: книгу можно смотреть, но изменения не сохранятся.",
                            shown_text(file));
    case FailureCause::folder_read_only:
      return format_message(
          "Папка данных «{0}» закрыта для записи: книгу можно смотреть, но изменения не сохранятся.",
          shown_folder_text(file));
    case FailureCause::read_only_system:
      return format_message(
          "Диск с папкой данных «{0}» доступен только для чтения: книгу можно смотреть, но изменения не сохранятся.",
          shown_folder_text(file));
    default: return {};
  }
}

}  // namespace soleprop
