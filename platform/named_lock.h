#pragma once
// An exclusive lock shared by all processes of one user, in place of a named
// mutex of the logon session. It is an advisory lock on a lock file of its own;
// the kernel drops it when its holder's process ends, however it ends.
#include <chrono>
#include <filesystem>
#include <stop_token>
#include <string_view>

namespace soleprop::platform {

class NamedLock {
 public:
  NamedLock() = default;
  ~NamedLock();
  NamedLock(const NamedLock&) = delete;
  NamedLock& operator=(const NamedLock&) = delete;
  NamedLock(NamedLock&& other) noexcept;
  NamedLock& operator=(NamedLock&& other) noexcept;

  // Takes the lock, polling until `wait` has passed or `stop` is requested.
  // False when it was not obtained: held elsewhere, or the lock file cannot be
  // opened as a regular file of this user (a link is never followed).
  bool acquire(const std::filesystem::path& lock_file, std::chrono::milliseconds wait, std::stop_token stop = {});
  bool held() const { return fd_ >= 0; }
  void release();

 private:
  int fd_ = -1;
};

// The lock file of a named lock, "<name>.lock" where no other user can make a
// file in its place (never in a folder that all may write, such as the
// temporary folder itself), in the first of these that is a folder of this
// user's own that nobody else may write:
// - $XDG_RUNTIME_DIR, when it is an absolute path;
// - "Tamerix-<uid>" in the temporary folder, made for this user alone when it
//   is missing (a link there is not followed);
// - `own_folder`, the folder of what the lock guards (the data folder), which
//   is used as it is when neither is such a folder.
std::filesystem::path named_lock_file(std::string_view name, const std::filesystem::path& own_folder);

}  // namespace soleprop::platform
