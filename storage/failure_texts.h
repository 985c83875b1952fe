#pragma once
// The book's failures as the user is to read them: "Ошибка базы: {0}" with
// SQLite's own text, and before it, where the file system tells it, the cause
// in the interface language with the file or folder it concerns.
#include <filesystem>
#include <string>

struct sqlite3;

namespace soleprop {

enum class FailureCause {
  none,                  // nothing the file system tells: SQLite's text alone
  no_room,               // the disk of the file's folder is full
  too_large,             // the file would grow past the file-size limit of the process
  file_read_only,        // the file may not be written
  folder_read_only,      // the file's folder may not be written (no journal can be made there)
  read_only_system,      // the file system of the folder is mounted read-only
  folder_closed,         // the file's folder cannot be entered
  cannot_open,           // the file cannot be opened for another reason
};

// Why SQLite's `result` (with the connection's extended code and system error,
// when there is a connection) failed on `file`.
FailureCause failure_cause(sqlite3* connection, int result, const std::filesystem::path& file);

// "Ошибка базы: {0}", translated, where {0} is the named cause with the file or
// folder and then SQLite's text in brackets, or SQLite's text alone.
std::string database_failure(FailureCause cause, const std::filesystem::path& file, const std::string& sqlite_text);

// Why the book in `file`, opened on `connection`, cannot be written, as far as
// the file system tells now: none when it can.
FailureCause write_refusal(sqlite3* connection, const std::filesystem::path& file);

// The notice of a book that can be read but not written, translated.
std::string read_only_notice(FailureCause cause, const std::filesystem::path& file);

}  // namespace soleprop
