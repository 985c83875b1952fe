#pragma once
// Reading a file of the data folder whole, only when it is what its name says:
// a regular file. A pipe, a device, a socket or a folder put under its name is
// never opened, so nothing can hold the reader or answer it from elsewhere.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace soleprop::platform {

// The bytes of the regular file at `file` (a link to one is followed) when it
// holds at most `limit` of them; nothing when it is missing, larger, cannot be
// read, or is anything but a regular file, also one put in its place while this
// runs. Never waits on the file.
std::optional<std::string> read_regular_file(const std::filesystem::path& file, std::uintmax_t limit);

}  // namespace soleprop::platform
