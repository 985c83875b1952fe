#include "platform/regular_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace soleprop::platform {
namespace {

bool regular_within(const struct stat& info, std::uintmax_t limit) {
  return S_ISREG(info.st_mode) && info.st_size >= 0 && static_cast<std::uintmax_t>(info.st_size) <= limit;
}

class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

}  // namespace

std::optional<std::string> read_regular_file(const std::filesystem::path& file, std::uintmax_t limit) {
  if (file.empty()) return std::nullopt;
  // Looked at before it is opened: what is not a regular file is not opened at
  // all, as opening a device may already act on it.
  struct stat info {};
  if (::stat(file.c_str(), &info) != 0 || !regular_within(info, limit)) return std::nullopt;
  // Something swapped in meanwhile is neither waited on nor read: the open does
  // not block on a pipe, and what was opened is looked at again.
  int fd;
  do {
    fd = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  const Descriptor opened(fd);
  if (fd < 0 || ::fstat(fd, &info) != 0 || !regular_within(info, limit)) return std::nullopt;

  // A file that grows while it is read counts as larger once it passes the limit.
  std::string bytes(static_cast<std::size_t>(info.st_size), '\0');
  std::size_t filled = 0;
  char more[4096];
  for (;;) {
    const bool within_size = filled < bytes.size();
    const ssize_t count = within_size ? ::read(fd, bytes.data() + filled, bytes.size() - filled)
                                      : ::read(fd, more, sizeof more);
    if (count < 0 && errno == EINTR) continue;
    if (count < 0) return std::nullopt;
    if (count == 0) break;
    const auto got = static_cast<std::size_t>(count);
    if (!within_size) {
      if (got > limit - filled) return std::nullopt;
      bytes.append(more, got);
    }
    filled += got;
  }
  bytes.resize(filled);
  return bytes;
}

}  // namespace soleprop::platform
