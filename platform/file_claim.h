#pragma once
// A process's claim on a file it works on, which other processes can see: an
// advisory lock on the file itself, dropped by the kernel when its holder
// ends, however it ends. A file that nobody claims was left behind.
#include <filesystem>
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
  void release();

 private:
  int fd_ = -1;
};

// Removes `file` when it is a regular file of this user that nobody claims
// (nobody holds a lock on it, as a claim or the holder of a lock file does);
// true when it was removed. A link is never followed, a pipe never waited on.
bool remove_unclaimed(const std::filesystem::path& file);

}  // namespace soleprop::platform
