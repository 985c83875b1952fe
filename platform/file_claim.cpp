#include "platform/file_claim.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace soleprop::platform {
namespace {

// Never waits: a pipe put under the name would otherwise hold the open until
// something writes into it. Nothing is read or written through the descriptor.
int open_retrying(const std::filesystem::path& file, int flags) {
  int fd;
  do {
    fd = ::open(file.c_str(), flags | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0600);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

bool lock_now(int fd) {
  int locked;
  do {
    locked = ::flock(fd, LOCK_EX | LOCK_NB);
  } while (locked != 0 && errno == EINTR);
  return locked == 0;
}

// The name still leads to the file that `fd` holds open.
bool still_named(int fd, const std::filesystem::path& file) {
  struct stat held {};
  struct stat named {};
  return ::fstat(fd, &held) == 0 && ::lstat(file.c_str(), &named) == 0 && held.st_dev == named.st_dev &&
         held.st_ino == named.st_ino;
}

// The regular file opened and locked at once, or -1 when it is no regular
// file, cannot be opened or another holds it.
int open_claimed(const std::filesystem::path& file) {
  const int fd = open_retrying(file, O_RDONLY);
  if (fd < 0) return -1;
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || !lock_now(fd)) {
    ::close(fd);
    return -1;
  }
  return fd;
}

}  // namespace

FileClaim::~FileClaim() { release(); }

std::error_code FileClaim::create(const std::filesystem::path& file) {
  release();
  const int fd = open_retrying(file, O_RDWR | O_CREAT | O_EXCL);
  if (fd < 0) return {errno, std::generic_category()};
  // Between the creation and the lock another may have taken the new file for
  // a leftover and removed it.
  if (!lock_now(fd) || !still_named(fd, file)) {
    ::close(fd);
    return std::make_error_code(std::errc::device_or_resource_busy);
  }
  fd_ = fd;
  return {};
}

bool FileClaim::take(const std::filesystem::path& file) {
  release();
  fd_ = open_claimed(file);
  return fd_ >= 0;
}

bool FileClaim::unname(const std::filesystem::path& file) {
  return fd_ >= 0 && still_named(fd_, file) && ::unlink(file.c_str()) == 0;
}

std::optional<std::string> FileClaim::read_all() const {
  struct stat info {};
  if (fd_ < 0 || ::fstat(fd_, &info) != 0 || info.st_size < 0) return std::nullopt;
  std::string bytes(static_cast<std::size_t>(info.st_size), '\0');
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t got = ::pread(fd_, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return std::nullopt;
    done += static_cast<std::size_t>(got);
  }
  return bytes;
}

void FileClaim::release() {
  if (fd_ < 0) return;
  ::close(std::exchange(fd_, -1));
}

bool remove_unclaimed(const std::filesystem::path& file) {
  const int fd = open_claimed(file);
  if (fd < 0) return false;
  // Only this user's file, and only while the name still leads to the file held.
  struct stat info {};
  const bool removed = ::fstat(fd, &info) == 0 && info.st_uid == ::geteuid() && still_named(fd, file) &&
                       ::unlink(file.c_str()) == 0;
  ::close(fd);
  return removed;
}

}  // namespace soleprop::platform
