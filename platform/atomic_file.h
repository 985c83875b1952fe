#pragma once
// Replacing a file so that a reader sees either the whole old or the whole new
// content, and the new content is on the disk once the call returns.
#include <filesystem>
#include <string_view>
#include <system_error>

#include "platform/file_modes.h"

namespace soleprop::platform {

class FileReplaceError : public std::system_error {
 public:
  FileReplaceError(std::error_code code, const std::string& what, bool renaming)
      : std::system_error(code, what), renaming_(renaming) {}
  // True when the new content was written but could not be put in place.
  bool renaming() const { return renaming_; }

 private:
  bool renaming_;
};

// What stopped a write, as far as the one who asked can act on it: no room
// on the disk for the bytes (a full disk, a quota or a size limit reached), a
// disk that failed to take them, or anything else (no right to the folder, a
// name that leads nowhere).
enum class WriteFailure { no_room, device, other };
WriteFailure write_failure(const std::error_code& code);

// Writes what the system holds of a file, or of a folder's entries, out to
// the disk.
void flush_file(const std::filesystem::path& file);
void flush_folder(const std::filesystem::path& folder);

// "<target>.<process id>.<thread id>.tmp", beside the target.
std::filesystem::path temporary_path_beside(const std::filesystem::path& target);

// Removes what a replace cut short left beside `target`: the regular files
// named as temporary_path_beside names them whose process no longer runs. A
// running process's temporary (this one's included), a link, a folder or
// anything else of that name stays; nothing is opened, so nothing can block.
// What cannot be removed stays for the next time.
void remove_temporaries_of_ended_processes(const std::filesystem::path& target);

// Writes `bytes` to `temporary` (created or truncated; a link there is not
// followed), every write checked, flushes it to the disk, checks that the disk
// holds all of it, renames it over `target` and flushes the folder. On failure
// the temporary file is removed and FileReplaceError thrown, its code the
// system's (ENOSPC for a full disk); the target is then unchanged unless
// renaming() says the rename was made. With FileAccess::owner_only the new file
// is its owner's alone from the moment it exists; with kept_or_owner_only too,
// and it then takes the mode of the regular file it replaces.
void replace_file(const std::filesystem::path& target, const std::filesystem::path& temporary, std::string_view bytes,
                  FileAccess access = FileAccess::usual);

}  // namespace soleprop::platform
