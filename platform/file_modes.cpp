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
    if (::chmod(file.c_str(), info.st_mode & S_IRWXU) != 0) return last_error();
    return {};
  }
  return std::make_error_code(std::errc::file_exists);
}

}  // namespace soleprop::platform
