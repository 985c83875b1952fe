// A consistent copy of the open book, carrying the rules cache, as bytes.
#include <sqlite3.h>

#include <optional>
#include <stdexcept>
#include <string_view>

#include "core/messages.h"
#include "core/text_functions.h"
#include "core/utf_conversion.h"
#include "platform/crypto.h"
#include "platform/file_claim.h"
#include "platform/write_access.h"
#include "rates/rules_cache.h"
#include "storage/database.h"
#include "storage/failure_texts.h"
#include "storage/sqlite_access.h"
#include "translation/translation.h"
#include "translation/write_failures.h"

namespace soleprop {
namespace {

// Why a folder cannot hold the temporary copy: no room, no right to write
// there, or the file-size limit of the process, which no other folder lifts.
enum class Shortage { room, access, limit };

std::optional<Shortage> shortage(FailureCause cause) {
  switch (cause) {
    case FailureCause::no_room: return Shortage::room;
    case FailureCause::too_large: return Shortage::limit;
    case FailureCause::file_read_only:
    case FailureCause::folder_read_only:
    case FailureCause::read_only_system:
    case FailureCause::folder_closed: return Shortage::access;
    case FailureCause::none:
    case FailureCause::cannot_open: return std::nullopt;
  }
  return std::nullopt;
}

std::optional<Shortage> shortage(platform::SystemCause cause) {
  switch (cause) {
    case platform::SystemCause::no_room: return Shortage::room;
    case platform::SystemCause::too_large: return Shortage::limit;
    case platform::SystemCause::denied:
    case platform::SystemCause::read_only_system: return Shortage::access;
    case platform::SystemCause::other:
    case platform::SystemCause::device:
    case platform::SystemCause::name_too_long: return std::nullopt;
  }
  return std::nullopt;
}

// The temporary copy: claimed while it has a name, so that another process of
// the same book does not take it for a leftover, and without its name as soon
// as SQLite holds it open, so that whatever ends the process (a kill, a crash,
// a power cut) the system frees it and nothing is left in the folder. Read
// back through the claim; closed, and removed where it still has its name, on
// every way out.
class TemporaryCopy {
 public:
  TemporaryCopy() = default;
  ~TemporaryCopy() {
    close();
    if (!named_) return;
    std::error_code ignored;
    std::filesystem::remove(path_, ignored);
  }
  TemporaryCopy(const TemporaryCopy&) = delete;
  TemporaryCopy& operator=(const TemporaryCopy&) = delete;

  // Creates the file empty under a new name in `folder`, its user's alone, and
  // claims it. Another copy of the program starting meanwhile may take the new
  // file for a leftover and remove it in the moment before the claim holds;
  // the next name is then tried. Throws the messages of a backup that cannot
  // begin; gives the shortage of a folder that has no room or may not be
  // written.
  std::optional<Shortage> create(const std::filesystem::path& folder) {
    constexpr int tries = 8;
    for (int tried = 1;; ++tried) {
      const auto random = platform::random_bytes(24);
      if (!random) throw std::runtime_error(translate("Не удалось открыть локальный сеанс."));
      path_ = folder / ("backup-" + to_hex(*random) + ".tmp");
      const std::error_code error = claim_.create(path_);
      if (!error) break;
      if (const auto refused = shortage(platform::system_cause(error.value()))) return refused;
      if (error != std::errc::device_or_resource_busy || tried == tries) {
        throw std::runtime_error(translate("Не удалось создать копию базы."));
      }
    }
    named_ = true;
    return std::nullopt;
  }
  const std::filesystem::path& path() const { return path_; }
  sqlite3*& connection() { return connection_; }
  // Takes the name away once SQLite holds the file and keeps its journal in
  // memory (SQLite refuses to write a file journal beside a file that lost its
  // name); where the name cannot be taken it goes at the end.
  void unname() {
    if (claim_.unname(path_)) named_ = false;
  }
  void close() {
    sqlite3_close(connection_);
    connection_ = nullptr;
  }
  std::optional<std::string> read() const { return claim_.read_all(); }
  // Removes the file where it still has its name, failing with the file
  // system's own error.
  void remove() {
    if (named_) std::filesystem::remove(path_);
    named_ = false;
  }

 private:
  std::filesystem::path path_;
  platform::FileClaim claim_;
  bool named_ = false;
  sqlite3* connection_ = nullptr;
};

// "backup-" + 48 lower-case hexadecimal digits + ".tmp", as backup() names its
// temporary copy, or that name + "-journal", as SQLite named the journal of a
// copy that an earlier version made with its journal beside it.
bool is_backup_temporary(std::string_view name) {
  constexpr std::string_view prefix = "backup-";
  constexpr std::size_t digits = 48;
  if (!name.starts_with(prefix) || name.size() < prefix.size() + digits) return false;
  for (const char c : name.substr(prefix.size(), digits)) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  const std::string_view rest = name.substr(prefix.size() + digits);
  return rest == ".tmp" || rest == ".tmp-journal";
}

std::string limit_refusal() {
  return translate(
      "Резервная копия не создана: книга больше ограничения размера файлов, заданного для программы. Снимите "
      "ограничение и повторите.");
}

// Makes the copy of `book` in `folder` and reads it into `bytes`; what keeps the
// folder from holding it, when that is room, write access or the file-size
// limit. Any other failure throws. Nothing is left in the folder either way.
std::optional<Shortage> copy_in(sqlite3* book, const std::filesystem::path& data_folder,
                                const std::filesystem::path& folder, std::string& bytes) {
  TemporaryCopy copy;
  if (const std::optional<Shortage> refused = copy.create(folder)) return refused;
  const std::filesystem::path& path = copy.path();
  sqlite3*& connection = copy.connection();

  // The file is there already: SQLite is not to make another in its place.
  const int opened = sqlite3_open_v2(from_wide(path.u16string()).c_str(), &connection, SQLITE_OPEN_READWRITE, nullptr);
  if (opened != SQLITE_OK) {
    if (const auto refused = shortage(failure_cause(connection, opened, path))) return refused;
    check_sqlite(connection, opened, path);
  }
  exec_script(connection, "PRAGMA journal_mode=MEMORY");
  copy.unname();
  // Another copy of the program may be writing the book: the copy waits for it
  // as long as a write of the book would.
  switch (copy_pages(book, connection, busy_timeout)) {
    case PageCopy::refused:
      throw std::runtime_error(translate("Не удалось создать копию базы."));
    case PageCopy::incomplete:
      // The copy's connection holds what kept its pages from being written.
      if (const auto refused = shortage(failure_cause(connection, sqlite3_errcode(connection), path))) return refused;
      throw std::runtime_error(translate("Копирование базы не завершено."));
    case PageCopy::done:
      break;
  }
  {
    std::optional<Transaction> transaction;
    try {
      transaction.emplace(connection);
      exec_script(connection,
                  "CREATE TABLE IF NOT EXISTS tamerix_backup_rules (id INTEGER PRIMARY KEY, cache TEXT NOT NULL)");
      Query insert(connection, "INSERT OR REPLACE INTO tamerix_backup_rules(id,cache) VALUES(1,?)");
      insert.bind_text(1, read_rules_cache(data_folder / "rules-cache.json").dump());
      insert.step();
      transaction->commit();
    } catch (const std::runtime_error&) {
      // Told before the rollback, which clears the connection's error.
      if (const auto refused = shortage(failure_cause(connection, sqlite3_errcode(connection), path))) return refused;
      throw;
    }
  }
  copy.close();
  std::optional<std::string> read = copy.read();
  if (!read) throw std::runtime_error(translate("Не удалось прочитать резервную копию."));
  copy.remove();
  bytes = *std::move(read);
  return std::nullopt;
}

// Removes the temporary copies, and their journals, that backups cut short
// left in `folder`: only those of this user that nobody works on any more.
void remove_backup_leftovers_in(const std::filesystem::path& folder) {
  std::error_code error;
  for (std::filesystem::directory_iterator entry(folder, error), end; !error && entry != end;
       entry.increment(error)) {
    // What cannot be removed stays for the next time: it stops nothing.
    std::error_code ignored;
    const std::string name = entry->path().filename().string();
    if (!is_backup_temporary(name) || !entry->is_regular_file(ignored) || entry->is_symlink(ignored)) continue;
    // A copy that another process is making is claimed, and so is its journal
    // through it; only what nobody works on any more goes.
    if (!name.ends_with("-journal")) {
      platform::remove_unclaimed(entry->path());
      continue;
    }
    const std::filesystem::path copy = entry->path().parent_path() / name.substr(0, name.size() - 8);
    platform::FileClaim claim;
    if (claim.take(copy) || !std::filesystem::exists(std::filesystem::symlink_status(copy, ignored))) {
      std::filesystem::remove(entry->path(), ignored);
    }
  }
}

}  // namespace

void Database::remove_backup_leftovers() const { remove_backup_leftovers_in(data_folder_); }

std::string Database::backup(const std::filesystem::path& spare_folder) const {
  remove_backup_leftovers();
  std::error_code ignored;
  const bool spare = !spare_folder.empty() && !std::filesystem::equivalent(spare_folder, data_folder_, ignored);
  // What a backup to the same place cut short left there.
  if (spare) remove_backup_leftovers_in(spare_folder);
  std::string bytes;
  const std::optional<Shortage> here = copy_in(connection_, data_folder_, data_folder_, bytes);
  if (!here) return bytes;
  if (*here == Shortage::limit) throw std::runtime_error(limit_refusal());
  const std::string data_folder = shown_folder_text(data_folder_ / "books.sqlite3");
  if (!spare) {
    throw std::runtime_error(*here == Shortage::room
                                 ? format_message("Для резервной копии нет места в папке данных «{0}». Освободите "
                                                  "место и повторите.",
                                                  data_folder)
                                 : format_message("Для резервной копии нельзя записывать в папку данных «{0}». "
                                                  "Выберите папку, открытую для записи.",
                                                  data_folder));
  }
  const std::optional<Shortage> there = copy_in(connection_, data_folder_, spare_folder, bytes);
  if (!there) return bytes;
  if (*there == Shortage::limit) throw std::runtime_error(limit_refusal());
  const std::string spare_text = shown_folder_text(spare_folder / "x");
  const char* text = nullptr;
  if (*here == Shortage::room) {
    text = *there == Shortage::room
               ? "Для резервной копии нет места ни в папке данных «{0}», ни в папке «{1}». Освободите место и "
                 "повторите."
               : "Для резервной копии нет места в папке данных «{0}», а в папку «{1}» нельзя записывать. "
                 "Освободите место или выберите другую папку.";
  } else {
    text = *there == Shortage::room
               ? "Для резервной копии нельзя записывать в папку данных «{0}», а в папке «{1}» нет места. "
                 "Освободите место или выберите другую папку."
               : "Для резервной копии нельзя записывать ни в папку данных «{0}», ни в папку «{1}». Выберите "
                 "папку, открытую для записи.";
  }
  throw std::runtime_error(format_message(text, data_folder, spare_text));
}

}  // namespace soleprop
