#include "platform/regular_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace soleprop::platform {
namespace {

FileStatus status_of(const struct stat& info) {
  FileStatus status;
  status.kind = S_ISREG(info.st_mode) ? FileStatus::regular : FileStatus::other;
  status.size = info.st_size > 0 ? static_cast<std::uintmax_t>(info.st_size) : 0;
  status.device = static_cast<std::uint64_t>(info.st_dev);
  status.inode = static_cast<std::uint64_t>(info.st_ino);
  status.modified_seconds = static_cast<std::int64_t>(info.st_mtim.tv_sec);
  status.modified_nanoseconds = static_cast<std::int64_t>(info.st_mtim.tv_nsec);
  return status;
}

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

int open_retrying(const std::filesystem::path& file, int flags) {
  int fd;
  do {
    fd = ::open(file.c_str(), flags | O_CLOEXEC | O_NOCTTY);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

// The regular file opened for reading, its status in `info`, or -1 (errno set)
// when it is missing, no regular file or cannot be opened. What is not a
// regular file is not opened at all, as opening a device may already act on
// it; something swapped in meanwhile is neither waited on (the open does not
// block on a pipe) nor kept, as what was opened is looked at again.
int open_regular(const std::filesystem::path& file, struct stat& info) {
  if (file.empty()) {
    errno = ENOENT;
    return -1;
  }
  if (::stat(file.c_str(), &info) != 0) return -1;
  if (!S_ISREG(info.st_mode)) {
    errno = EINVAL;
    return -1;
  }
  const int fd = open_retrying(file, O_RDONLY | O_NONBLOCK);
  if (fd < 0) return -1;
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    errno = EINVAL;
    return -1;
  }
  return fd;
}

// Reads up to `count` bytes (fewer at the end of the file); -1 on an error.
ssize_t read_some(int fd, char* into, std::size_t count) {
  ssize_t got;
  do {
    got = ::read(fd, into, count);
  } while (got < 0 && errno == EINTR);
  return got;
}

}  // namespace

FileStatus file_status(const std::filesystem::path& file) {
  struct stat info {};
  if (::stat(file.c_str(), &info) == 0) return status_of(info);
  FileStatus status;
  status.kind = errno == ENOENT || errno == ENOTDIR ? FileStatus::missing : FileStatus::unknown;
  return status;
}

std::optional<std::string> read_regular_file(const std::filesystem::path& file, std::uintmax_t limit) {
  struct stat info {};
  const Descriptor opened(open_regular(file, info));
  if (opened.get() < 0 || !regular_within(info, limit)) return std::nullopt;

  // A file that grows while it is read counts as larger once it passes the limit.
  std::string bytes(static_cast<std::size_t>(info.st_size), '\0');
  std::size_t filled = 0;
  char more[4096];
  for (;;) {
    const bool within_size = filled < bytes.size();
    const ssize_t count = within_size ? read_some(opened.get(), bytes.data() + filled, bytes.size() - filled)
                                      : read_some(opened.get(), more, sizeof more);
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

std::optional<std::string> read_regular_file_start(const std::filesystem::path& file, std::size_t count) {
  const auto opened = ReadOnlyFile::open(file);
  if (!opened) return std::nullopt;
  std::string bytes(count, '\0');
  const auto got = opened->read(0, bytes.data(), count);
  if (!got) return std::nullopt;
  bytes.resize(*got);
  return bytes;
}

std::optional<ReadOnlyFile> ReadOnlyFile::open(const std::filesystem::path& file) {
  struct stat info {};
  const int fd = open_regular(file, info);
  if (fd < 0) return std::nullopt;
  return ReadOnlyFile(fd);
}

ReadOnlyFile::ReadOnlyFile(ReadOnlyFile&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

ReadOnlyFile& ReadOnlyFile::operator=(ReadOnlyFile&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

ReadOnlyFile::~ReadOnlyFile() {
  if (fd_ >= 0) ::close(fd_);
}

std::optional<std::uintmax_t> ReadOnlyFile::size() const {
  struct stat info {};
  if (::fstat(fd_, &info) != 0 || info.st_size < 0) return std::nullopt;
  return static_cast<std::uintmax_t>(info.st_size);
}

std::optional<std::size_t> ReadOnlyFile::read(std::uintmax_t offset, char* into, std::size_t count) const {
  std::size_t filled = 0;
  while (filled < count) {
    const ssize_t got = ::pread(fd_, into + filled, count - filled, static_cast<off_t>(offset + filled));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return std::nullopt;
    if (got == 0) break;
    filled += static_cast<std::size_t>(got);
  }
  return filled;
}

}  // namespace soleprop::platform
