/*
 * Removes a lock file left behind by taking its lock without waiting: success shows that no one
 * else holds it, and the name is unlinked before the descriptor is closed and the lock released.
 */
#include "platform/stale_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace soleprop::platform {

bool remove_unheld_lock_file(const std::filesystem::path& file) {
  int fd;
  do {
    fd = ::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return false;
  bool removed = false;
  struct stat held {};
  if (::fstat(fd, &held) == 0 && S_ISREG(held.st_mode) && held.st_uid == ::geteuid()) {
    int locked;
    do {
      locked = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (locked != 0 && errno == EINTR);
    // Only while this lock is held, and only the file that is locked.
    struct stat named {};
    // The name may have been given to another file since the open, so device and inode must still
    // agree.
    if (locked == 0 && ::lstat(file.c_str(), &named) == 0 && named.st_dev == held.st_dev &&
        named.st_ino == held.st_ino) {
      removed = ::unlink(file.c_str()) == 0;
    }
  }
  ::close(fd);
  return removed;
}

}  // namespace soleprop::platform
