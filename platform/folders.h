#pragma once
// The user's local application-data folder.
#include <filesystem>
#include <optional>

namespace soleprop::platform {

// $XDG_DATA_HOME when it is an absolute path, else $HOME/.local/share;
// nothing when neither can be found.
std::optional<std::filesystem::path> local_app_data_folder();

}  // namespace soleprop::platform
