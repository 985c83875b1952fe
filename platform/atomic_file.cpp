#include "platform/atomic_file.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <climits>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace soleprop::platform {
namespace {

[[noreturn]] void raise(int error, const std::string& what, bool in_place = false) {
  throw FileReplaceError(std::error_code(error, std::generic_category()), what, in_place);
}

// The error of flushing a folder's entries to the disk, 0 when there is none.
int folder_flush_error(const std::filesystem::path& folder) {
  const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return errno;
  const int result = ::fsync(fd);
  const int error = errno;
  ::close(fd);
  // Some file systems cannot flush a folder; the rename is as durable as they allow.
  return result != 0 && error != EINVAL && error != ENOTSUP ? error : 0;
}

void write_all(int fd, std::string_view bytes, const std::string& name) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      raise(errno, "cannot write " + name);
    }
    // Nothing written and no error: the device takes no more.
    if (written == 0) raise(EIO, "cannot write " + name);
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
}

// The permission bits of the regular file at `target`, when there is one.
std::optional<mode_t> mode_of_regular(const std::filesystem::path& target) {
  struct stat info {};
  if (::stat(target.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
  return info.st_mode & 0777;
}

void write_temporary(const std::filesystem::path& temporary, const std::filesystem::path& target,
                     std::string_view bytes, FileAccess access) {
  const bool owner_only = access != FileAccess::usual;
  const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY,
                        owner_only ? 0600 : 0666);
  if (fd < 0) raise(errno, "cannot create " + temporary.string());
  try {
    // A temporary file left by an earlier run keeps its mode when it is opened.
    if (owner_only && ::fchmod(fd, 0600) != 0) raise(errno, "cannot protect " + temporary.string());
    write_all(fd, bytes, temporary.string());
    // A disk may take the bytes of a write and fail to store them later (a
    // block it cannot allocate after all, a failing device): the flush tells.
    if (::fsync(fd) != 0) raise(errno, "cannot write " + temporary.string());
    // Given the replaced file's mode only once its content is whole.
    if (access == FileAccess::kept_or_owner_only) {
      if (const auto kept = mode_of_regular(target); kept && ::fchmod(fd, *kept) != 0)
        raise(errno, "cannot set the mode of " + temporary.string());
    }
  } catch (...) {
    ::close(fd);
    throw;
  }
  if (::close(fd) != 0) raise(errno, "cannot write " + temporary.string());
}

// A decimal number as std::to_string writes it: digits only, no leading zero.
bool is_decimal(std::string_view text) {
  if (text.empty() || text.front() == '0') return false;
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// The process id of "<name>.<process id>.<thread id>.tmp", or 0 when `file` is not so named.
pid_t temporary_owner(std::string_view file, std::string_view name) {
  constexpr std::string_view suffix = ".tmp";
  if (file.size() <= name.size() + suffix.size() + 1 || !file.starts_with(name) || file[name.size()] != '.' ||
      !file.ends_with(suffix)) {
    return 0;
  }
  const std::string_view ids = file.substr(name.size() + 1, file.size() - name.size() - 1 - suffix.size());
  const std::size_t dot = ids.find('.');
  if (dot == std::string_view::npos) return 0;
  const std::string_view process = ids.substr(0, dot);
  if (!is_decimal(process) || !is_decimal(ids.substr(dot + 1))) return 0;
  pid_t id = 0;
  const auto [end, error] = std::from_chars(process.data(), process.data() + process.size(), id);
  if (error != std::errc() || end != process.data() + process.size() || id <= 0) return 0;
  return id;
}

bool process_has_ended(pid_t id) { return ::kill(id, 0) != 0 && errno == ESRCH; }

// The longest name the folder of `target` takes, in bytes.
std::size_t longest_name(const std::filesystem::path& target) {
  const std::filesystem::path folder = target.parent_path().empty() ? "." : target.parent_path();
  const long taken = ::pathconf(folder.c_str(), _PC_NAME_MAX);
  return taken > 0 ? static_cast<std::size_t>(taken) : NAME_MAX;
}

// What a temporary name of `target` begins with: the target's name, or, where
// the longest process and thread ids after it would make the name longer than
// the folder takes, as much of it as fits, cut where a character begins, and
// "~" with the FNV-1a hash of the whole name, so that temporaries of two long
// names alike stay apart.
std::string temporary_base(const std::filesystem::path& target) {
  // ".<process id>.<thread id>.tmp" with ids of ten digits, and "~<8 hex digits>".
  constexpr std::size_t ids = 1 + 10 + 1 + 10 + 4;
  constexpr std::size_t mark = 1 + 8;
  std::string name = target.filename().string();
  const std::size_t room = longest_name(target);
  if (name.size() + ids <= room) return name;
  std::uint32_t hash = 2166136261u;
  for (const char c : name) hash = (hash ^ static_cast<unsigned char>(c)) * 16777619u;
  std::size_t kept = room > ids + mark ? std::min(name.size(), room - ids - mark) : 0;
  while (kept > 0 && (static_cast<unsigned char>(name[kept]) & 0xC0) == 0x80) --kept;
  name.resize(kept);
  constexpr char digits[] = "0123456789abcdef";
  name += '~';
  for (int shift = 28; shift >= 0; shift -= 4) name += digits[(hash >> shift) & 0xF];
  return name;
}

}  // namespace

void flush_file(const std::filesystem::path& file) {
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) raise(errno, "cannot open " + file.string());
  const int result = ::fsync(fd);
  const int error = errno;
  ::close(fd);
  if (result != 0) raise(error, "cannot flush " + file.string());
}

void flush_folder(const std::filesystem::path& folder) {
  if (const int error = folder_flush_error(folder)) raise(error, "cannot flush " + folder.string());
}

std::filesystem::path temporary_path_beside(const std::filesystem::path& target) {
  return target.parent_path() / (temporary_base(target) + "." + std::to_string(::getpid()) + "." +
                                 std::to_string(::syscall(SYS_gettid)) + ".tmp");
}

void replace_file(const std::filesystem::path& target, const std::filesystem::path& temporary, std::string_view bytes,
                  FileAccess access) {
  try {
    write_temporary(temporary, target, bytes, access);
    if (::rename(temporary.c_str(), target.c_str()) != 0) raise(errno, "cannot replace " + target.string());
  } catch (...) {
    std::error_code ignored;
    std::filesystem::remove(temporary, ignored);
    throw;
  }
  if (const int error = folder_flush_error(target.parent_path())) {
    raise(error, "cannot flush " + target.parent_path().string(), true);
  }
}

void remove_temporaries_of_ended_processes(const std::filesystem::path& target) {
  const std::string name = temporary_base(target);
  const std::filesystem::path folder = target.parent_path().empty() ? "." : target.parent_path();
  const pid_t own = ::getpid();
  std::error_code error;
  for (std::filesystem::directory_iterator entry(folder, error), end; !error && entry != end;
       entry.increment(error)) {
    const pid_t owner = temporary_owner(entry->path().filename().string(), name);
    if (owner == 0 || owner == own || !process_has_ended(owner)) continue;
    std::error_code ignored;
    if (!std::filesystem::is_regular_file(entry->symlink_status(ignored))) continue;
    std::filesystem::remove(entry->path(), ignored);
  }
}

}  // namespace soleprop::platform
