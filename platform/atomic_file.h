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
  FileReplaceError(std::error_code code, const std::string& what, bool in_place)
      : std::system_error(code, what), in_place_(in_place) {}
  // True when the new content was put in place (the target holds it) but the
  // disk did not confirm the change of the folder: a power cut may yet bring
  // the earlier file back.
  bool in_place() const { return in_place_; }

 private:
  bool in_place_;
};

// Writes what the system holds of a file, or of a folder's entries, out to
// the disk.
void flush_file(const std::filesystem::path& file);
void flush_folder(const std::filesystem::path& folder);

// "<target>.<process id>.<thread id>.tmp", beside the target. Where that name
// would be longer than the folder takes, the target's name is cut to fit at a
// character's edge and marked by a hash of the whole name:
// "<cut name>~<8 hex digits>.<process id>.<thread id>.tmp".
std::filesystem::path temporary_path_beside(const std::filesystem::path& target);

// Removes what a replace cut short left beside `target`: the regular files
// named as temporary_path_beside names them whose process no longer runs. A
// running process's temporary (this one's included), a link, a folder or
// anything else of that name stays; nothing is opened, so nothing can block.
// What cannot be removed stays for the next time.
void remove_temporaries_of_ended_processes(const std::filesystem::path& target);

// Writes `bytes` to `temporary` (created or truncated; a link there is not
// followed), every write checked, flushes it to the disk, renames it over
// `target` and flushes the folder. On failure FileReplaceError is thrown, its
// code the system's (ENOSPC for a full disk, EFBIG past the file-size limit);
// the temporary file is removed and the target unchanged, unless in_place()
// says that only the flush of the folder failed. With FileAccess::owner_only
// the new file is its owner's alone from the moment it exists; with
// kept_or_owner_only too, and it then takes the mode of the regular file it
// replaces.
void replace_file(const std::filesystem::path& target, const std::filesystem::path& temporary, std::string_view bytes,
                  FileAccess access = FileAccess::usual);

}  // namespace soleprop::platform
