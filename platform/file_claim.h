#pragma once
// A process's claim on a file it works on, which other processes can see: an
// advisory lock on the file itself, dropped by the kernel when its holder
// ends, however it ends. A file that nobody claims was left behind.
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>

namespace soleprop::platform {

class FileClaim {
 public:
  FileClaim() = default;
  ~FileClaim();
  FileClaim(const FileClaim&) = delete;
  FileClaim& operator=(const FileClaim&) = delete;

  // Creates `file` empty for its owner alone and claims it; an existing file or
  // link there is an error. Another process may take the new file for a
  // leftover in the moment before the claim holds: that is
  // device_or_resource_busy, and a file under a new name may be made instead.
  std::error_code create(const std::filesystem::path& file);
  // Claims an existing regular file without waiting, on the claim or on the
  // open (a link is never followed, a pipe never waited on). False when another
  // holds a claim on it, it is no regular file or it cannot be opened.
  bool take(const std::filesystem::path& file);
  // Removes the name `file` of the file claimed, when it still leads to that
  // file: nobody can find the file any more, and the system frees it when the
  // claim is released, however the process ends. False when the name leads
  // elsewhere or cannot be removed.
  bool unname(const std::filesystem::path& file);
  // The whole content of the file claimed, read through the claim; nothing
  // when it cannot be read.
  std::optional<std::string> read_all() const;
  void release();

 private:
  int fd_ = -1;
};

// Removes `file` when it is a regular file of this user that nobody claims
// (nobody holds a lock on it, as a claim or the holder of a lock file does);
// true when it was removed. A link is never followed, a pipe never waited on.
bool remove_unclaimed(const std::filesystem::path& file);

}  // namespace soleprop::platform
