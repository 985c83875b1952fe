#pragma once
// What the file system lets this process do with a file or folder, as it
// would decide an attempt now: to tell a user why a write was refused.
#include <filesystem>

namespace soleprop::platform {

enum class WriteAccess {
  granted,
  missing,           // nothing there (or a folder above it is missing)
  denied,            // the rights of this user do not allow it
  read_only_system,  // the file system holding it is mounted read-only
};

// Whether this process may write `path`: a file's bytes, or a folder's entries.
WriteAccess write_access(const std::filesystem::path& path);

// Whether this process may enter `folder` and so reach what it holds.
bool can_enter(const std::filesystem::path& folder);

// What an error of the operating system (errno here), as SQLite or the file
// system reported it, says of a write, as far as the one who asked can act on
// it: no room on the disk for the bytes (a full disk or a quota), a file grown
// past the file-size limit of the process, a disk that failed to take them, no
// right to the file or folder, a file system mounted read-only, a name longer
// than the folder takes, or anything else.
enum class SystemCause { other, no_room, too_large, device, denied, read_only_system, name_too_long };
SystemCause system_cause(int system_error);

}  // namespace soleprop::platform
