#pragma once
// Files of the data folder read only when they are what their names say:
// regular files. A pipe, a device, a socket or a folder put under such a
// name is never opened, so nothing can hold the reader or answer it from
// elsewhere.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace soleprop::platform {

// What a name leads to (a link followed), told without opening it, and which
// version of the file it is.
struct FileStatus {
  enum Kind {
    // Nothing of that name, or a folder on the way is missing.
    missing,
    regular,
    // A folder, pipe, device or socket.
    other,
    // The name cannot be looked at (no right to the folder, a loop of links).
    unknown,
  };
  Kind kind = missing;
  std::uintmax_t size = 0;
  // Which file it is and when its content last changed: a file written to, or
  // another one put under the name, differs in one of them. (Not when its
  // record changed: SQLite run by the administrator gives a journal or log its
  // owner again whenever it opens one, even to read it.)
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  // The time of the last change as the system keeps it, whole seconds since
  // 1970 (negative before) and the nanoseconds within that second: any date a
  // file can carry, years before 1970 or past 2262 included.
  std::int64_t modified_seconds = 0;
  std::int64_t modified_nanoseconds = 0;
  bool operator==(const FileStatus&) const = default;
};
FileStatus file_status(const std::filesystem::path& file);

// The bytes of the regular file at `file` (a link to one is followed) when it
// holds at most `limit` of them; nothing when it is missing, larger, cannot be
// read, or is anything but a regular file, also one put in its place while this
// runs. Never waits on the file.
std::optional<std::string> read_regular_file(const std::filesystem::path& file, std::uintmax_t limit);

// Its first `count` bytes, fewer when it is shorter; nothing as above.
std::optional<std::string> read_regular_file_start(const std::filesystem::path& file, std::size_t count);

// A regular file (a link to one followed) open for reading alone, at any
// place. A pipe, device or folder under the name is never opened, nor one put
// in its place while it is opened.
class ReadOnlyFile {
 public:
  // Nothing when the name leads to no regular file, or it cannot be opened.
  static std::optional<ReadOnlyFile> open(const std::filesystem::path& file);
  ReadOnlyFile(ReadOnlyFile&& other) noexcept;
  ReadOnlyFile& operator=(ReadOnlyFile&& other) noexcept;
  ~ReadOnlyFile();

  // The file's size as it is now, or nothing when it cannot be told.
  std::optional<std::uintmax_t> size() const;
  // Reads `count` bytes at `offset` into `into`, fewer only at the end of the
  // file; nothing on an error.
  std::optional<std::size_t> read(std::uintmax_t offset, char* into, std::size_t count) const;

 private:
  explicit ReadOnlyFile(int fd) : fd_(fd) {}
  int fd_ = -1;
};

}  // namespace soleprop::platform
