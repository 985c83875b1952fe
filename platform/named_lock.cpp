/*
 * Picks a path for a named lock and holds an exclusive flock on the file there through one
 * descriptor. acquire opens the file, polls for the lock and stores the descriptor in fd_ only
 * once the lock is held. So fd_ is -1 whenever nothing is held, and release, the destructor and
 * the moves all rely on that. The lock file stays on disk after release.
 */
#include "platform/named_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <thread>
#include <utility>

namespace soleprop::platform {
namespace {

constexpr auto poll_interval = std::chrono::milliseconds(20);

int open_lock_file(const std::filesystem::path& path) {
  int fd = -1;
  do {
    fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0600);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return -1;
  struct stat info {};
  // Checked through the descriptor, so the file judged is the very file that gets locked, even if
  // the name is changed meanwhile.
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != ::geteuid()) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// A folder of this user that nobody else may write.
bool users_own(const struct stat& info) {
  return S_ISDIR(info.st_mode) && info.st_uid == ::geteuid() && (info.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

}  // namespace

NamedLock::~NamedLock() { release(); }

NamedLock::NamedLock(NamedLock&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

NamedLock& NamedLock::operator=(NamedLock&& other) noexcept {
  if (this != &other) {
    release();
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

bool NamedLock::acquire(const std::filesystem::path& lock_file, std::chrono::milliseconds wait, std::stop_token stop) {
  // A flock belongs to the open file, so a lock still held here on the same file would block the
  // new descriptor too.
  release();
  const int fd = open_lock_file(lock_file);
  if (fd < 0) return false;
  const auto deadline = std::chrono::steady_clock::now() + wait;
  for (;;) {
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
      fd_ = fd;
      return true;
    }
    if (errno != EWOULDBLOCK && errno != EINTR) break;
    // Tested only after a failed try, so a wait of zero still tries once; a wait of 50 ms tries at
    // about 0, 20, 40 and 60 ms.
    if (stop.stop_requested() || std::chrono::steady_clock::now() >= deadline) break;
    std::this_thread::sleep_for(poll_interval);
  }
  ::close(fd);
  return false;
}

void NamedLock::release() {
  if (fd_ < 0) return;
  ::flock(fd_, LOCK_UN);
  ::close(fd_);
  fd_ = -1;
}

std::filesystem::path named_lock_file(std::string_view name, const std::filesystem::path& own_folder) {
  const std::string file = std::string(name) + ".lock";
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  struct stat info {};
  if (runtime != nullptr && runtime[0] == '/' && ::stat(runtime, &info) == 0 && users_own(info)) {
    return std::filesystem::path(runtime) / file;
  }
  std::error_code error;
  const std::filesystem::path temporary = std::filesystem::temp_directory_path(error);
  if (!error) {
    const std::filesystem::path folder = temporary / ("Tamerix-" + std::to_string(::geteuid()));
    // Made by nobody else: another user's folder, or a link, under that name is passed over.
    if (::mkdir(folder.c_str(), 0700) == 0 || errno == EEXIST) {
      if (::lstat(folder.c_str(), &info) == 0 && users_own(info)) return folder / file;
    }
  }
  return own_folder / file;
}

}  // namespace soleprop::platform
