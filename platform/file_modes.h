#pragma once
// Who may read what the program keeps: its data folder and the files it writes
// there are its user's alone.
#include <filesystem>
#include <system_error>

namespace soleprop::platform {

// Who may read a file that is written: whoever the umask lets; its owner alone;
// or, where it replaces a file, whoever could read that one (a new file is its
// owner's alone).
enum class FileAccess { usual, owner_only, kept_or_owner_only };

// Creates `folder` and every missing folder above it, each for its owner alone
// (rwx------, narrowed further by a stricter umask); a folder that exists keeps
// the mode its owner set. Gives the error of the first folder that fails.
std::error_code create_private_folders(const std::filesystem::path& folder);

// Makes `file` its owner's alone (rw-------): creates it empty when it is
// missing, and takes every right of the group and others from a regular file of
// this user that exists. Another user's file, a link or anything but a regular
// file is left as it is, also one put in its place while this runs. Gives the
// error when the file can be neither created nor changed.
// The file is opened and closed: call it before SQLite opens it, as closing any
// descriptor of a file drops the record locks this process holds on it.
std::error_code make_private_file(const std::filesystem::path& file);

// Creates `file` empty for its owner alone; an existing file or link there is an error.
std::error_code create_private_file(const std::filesystem::path& file);

}  // namespace soleprop::platform
