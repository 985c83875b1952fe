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
// system reported it, says of the disk.
enum class SystemCause { other, no_room, denied, read_only_system };
SystemCause system_cause(int system_error);

}  // namespace soleprop::platform
