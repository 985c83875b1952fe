// A consistent copy of the open book, carrying the rules cache, as bytes.
#include <sqlite3.h>

#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string_view>

#include "core/text_functions.h"
#include "core/utf_conversion.h"
#include "platform/crypto.h"
#include "platform/file_claim.h"
#include "rates/rules_cache.h"
#include "storage/database.h"
#include "storage/sqlite_access.h"
#include "translation/translation.h"

namespace soleprop {
namespace {

// The temporary copy: claimed while it is made, so that another process of the
// same book does not take it for a leftover; closed and removed on every way out.
class TemporaryCopy {
 public:
  TemporaryCopy() = default;
  ~TemporaryCopy() {
    close();
    if (claimed_ && !removed_) {
      std::error_code ignored;
      std::filesystem::remove(path_, ignored);
    }
  }
  TemporaryCopy(const TemporaryCopy&) = delete;
  TemporaryCopy& operator=(const TemporaryCopy&) = delete;

  // Creates the file empty under a new name in `folder`, its user's alone (and
  // so the journal SQLite gives it), and claims it. Another copy of the program
  // starting meanwhile may take the new file for a leftover and remove it in the
  // moment before the claim holds; the next name is then tried. Throws the
  // messages of a backup that cannot begin.
  void create(const std::filesystem::path& folder) {
    constexpr int tries = 8;
    for (int tried = 1;; ++tried) {
      const auto random = platform::random_bytes(24);
      if (!random) throw std::runtime_error(translate("Не удалось открыть локальный сеанс."));
      path_ = folder / ("backup-" + to_hex(*random) + ".tmp");
      const std::error_code error = claim_.create(path_);
      if (!error) break;
      if (error != std::errc::device_or_resource_busy || tried == tries) {
        throw std::runtime_error(translate("Не удалось создать копию базы."));
      }
    }
    claimed_ = true;
  }
  const std::filesystem::path& path() const { return path_; }
  sqlite3*& connection() { return connection_; }
  void close() {
    sqlite3_close(connection_);
    connection_ = nullptr;
  }
  // Removes the file, failing with the file system's own error.
  void remove() {
    std::filesystem::remove(path_);
    removed_ = true;
  }

 private:
  std::filesystem::path path_;
  platform::FileClaim claim_;
  bool claimed_ = false;
  sqlite3* connection_ = nullptr;
  bool removed_ = false;
};

// "backup-" + 48 lower-case hexadecimal digits + ".tmp", as backup() names its
// temporary copy, or that name + "-journal", as SQLite names the copy's journal.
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

}  // namespace

void Database::remove_backup_leftovers() const {
  std::error_code error;
  for (std::filesystem::directory_iterator entry(data_folder_, error), end; !error && entry != end;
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

std::string Database::backup() const {
  remove_backup_leftovers();
  TemporaryCopy copy;
  copy.create(data_folder_);
  const std::filesystem::path& path = copy.path();

  // The file is there already: SQLite is not to make another in its place.
  const int opened =
      sqlite3_open_v2(from_wide(path.u16string()).c_str(), &copy.connection(), SQLITE_OPEN_READWRITE, nullptr);
  check_sqlite(copy.connection(), opened);
  // Another copy of the program may be writing the book: the copy waits for it
  // as long as a write of the book would.
  switch (copy_pages(connection_, copy.connection(), busy_timeout)) {
    case PageCopy::refused:
      throw std::runtime_error(translate("Не удалось создать копию базы."));
    case PageCopy::incomplete:
      throw std::runtime_error(translate("Копирование базы не завершено."));
    case PageCopy::done:
      break;
  }
  {
    Transaction transaction(copy.connection());
    exec_script(copy.connection(),
                "CREATE TABLE IF NOT EXISTS tamerix_backup_rules (id INTEGER PRIMARY KEY, cache TEXT NOT NULL)");
    Query insert(copy.connection(), "INSERT OR REPLACE INTO tamerix_backup_rules(id,cache) VALUES(1,?)");
    insert.bind_text(1, read_rules_cache(data_folder_ / "rules-cache.json").dump());
    insert.step();
    transaction.commit();
  }
  copy.close();

  std::ifstream file(path, std::ios::binary);
  if (!file) throw std::runtime_error(translate("Не удалось прочитать резервную копию."));
  std::ostringstream bytes;
  bytes << file.rdbuf();
  if (file.bad()) throw std::runtime_error(translate("Не удалось прочитать резервную копию."));
  file.close();
  copy.remove();
  return std::move(bytes).str();
}

}  // namespace soleprop
