/*
 * Asks the system whether a path can be written or entered and sorts errno values into causes a
 * user can be told. Only a definite refusal counts as one; errors that say nothing about rights do
 * not.
 */
#include "platform/write_access.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace soleprop::platform {

WriteAccess write_access(const std::filesystem::path& path) {
  // With the effective rights, as an open would be checked.
  if (faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) == 0) return WriteAccess::granted;
  // Kept at once, as later calls may overwrite errno.
  const int error = errno;
  switch (system_cause(error)) {
    case SystemCause::denied: return WriteAccess::denied;
    case SystemCause::read_only_system: return WriteAccess::read_only_system;
    case SystemCause::other:
    case SystemCause::no_room:
    case SystemCause::too_large:
    case SystemCause::device:
    case SystemCause::name_too_long: break;
  }
  // Any other error, such as EIO, counts as granted, since it does not show that rights are
  // lacking.
  return error == ENOENT || error == ENOTDIR ? WriteAccess::missing : WriteAccess::granted;
}

bool can_enter(const std::filesystem::path& folder) {
  // A missing folder therefore gives true.
  return faccessat(AT_FDCWD, folder.c_str(), X_OK, AT_EACCESS) == 0 || (errno != EACCES && errno != EPERM);
}

SystemCause system_cause(int system_error) {
  switch (system_error) {
    case ENOSPC:
    case EDQUOT: return SystemCause::no_room;
    case EFBIG: return SystemCause::too_large;
    case EIO: return SystemCause::device;
    case EACCES:
    case EPERM: return SystemCause::denied;
    case EROFS: return SystemCause::read_only_system;
    case ENAMETOOLONG: return SystemCause::name_too_long;
    default: return SystemCause::other;
  }
}

}  // namespace soleprop::platform
