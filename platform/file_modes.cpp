#include "platform/file_modes.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace soleprop::platform {
namespace {

std::error_code last_error() { return {errno, std::generic_category()}; }

int open_new(const std::filesystem::path& file) {
  int fd;
  do {
    fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0600);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

int open_existing(const std::filesystem::path& file, int access) {
  int fd;
  do {
    fd = ::open(file.c_str(), access | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

// Takes the group's and others' rights from the regular file of this user that
// `file` names, through a descriptor: what the name leads to may change between
// a look at it and the change, and a link put there meanwhile is never followed.
std::error_code narrow_to_owner(const std::filesystem::path& file) {
  int fd = open_existing(file, O_RDONLY);
  // A file its owner may only write to.
  if (fd < 0 && errno == EACCES) fd = open_existing(file, O_WRONLY);
  if (fd < 0) {
    // A link (or a FIFO nobody reads) swapped in is left as it is.
    if (errno == ELOOP || errno == ENXIO) return {};
    return last_error();
  }
  std::error_code result;
  struct stat info {};
  if (::fstat(fd, &info) != 0) {
    result = last_error();
  } else if (S_ISREG(info.st_mode) && info.st_uid == ::geteuid() && (info.st_mode & 077) != 0 &&
             ::fchmod(fd, info.st_mode & S_IRWXU) != 0) {
    result = last_error();
  }
  ::close(fd);
  return result;
}

}  // namespace

std::error_code create_private_folders(const std::filesystem::path& folder) {
  std::filesystem::path path;
  for (const auto& part : folder) {
    path /= part;
    if (::mkdir(path.c_str(), 0700) == 0) continue;
    if (errno != EEXIST) return last_error();
    struct stat info {};
    // An existing one must be a folder, or lead to one.
    if (::stat(path.c_str(), &info) != 0) return last_error();
    if (!S_ISDIR(info.st_mode)) return std::make_error_code(std::errc::not_a_directory);
  }
  return {};
}

std::error_code create_private_file(const std::filesystem::path& file) {
  const int fd = open_new(file);
  if (fd < 0) return last_error();
  ::close(fd);
  return {};
}

std::error_code make_private_file(const std::filesystem::path& file) {
  for (int attempt = 0; attempt < 2; ++attempt) {
    struct stat info {};
    if (::lstat(file.c_str(), &info) != 0) {
      if (errno != ENOENT) return last_error();
      const std::error_code created = create_private_file(file);
      // Made meanwhile by someone else: look at it again.
      if (created == std::errc::file_exists) continue;
      return created;
    }
    if (!S_ISREG(info.st_mode) || info.st_uid != ::geteuid() || (info.st_mode & 077) == 0) return {};
    return narrow_to_owner(file);
  }
  return std::make_error_code(std::errc::file_exists);
}

}  // namespace soleprop::platform
