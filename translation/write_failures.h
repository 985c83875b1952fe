#pragma once
// Why a file the program wrote is not on the disk, or not surely, in the
// interface language of the calling thread, naming the file or its folder and
// the cause as the system tells it.
#include <filesystem>
#include <string>
#include <system_error>

#include "platform/atomic_file.h"

namespace soleprop {

// The file as the user finds it: its whole path, or the path as given when the
// working folder cannot be told.
std::filesystem::path shown_path(const std::filesystem::path& file);
// The shown path as text, and the folder that holds the file.
std::string shown_text(const std::filesystem::path& file);
std::string shown_folder_text(const std::filesystem::path& file);

}  // namespace soleprop

namespace soleprop::i18n {

// A save of a file the user chose that failed, or whose new content is in
// place but the change of its folder was not confirmed by the disk.
std::string save_failure(const platform::FileReplaceError& error, const std::filesystem::path& file);

// The cause of a failed write of one of the program's own files in the data
// folder, as the book's failures name theirs: one of the texts of
// system_messages.h, with the system's text in brackets.
std::string data_file_failure(const std::error_code& error, const std::filesystem::path& file);

}  // namespace soleprop::i18n
