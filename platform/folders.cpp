/*
 * Works from environment variables alone and never looks at the disk, so the folder it gives may
 * not exist yet; an empty or relative value is passed over.
 */
#include "platform/folders.h"

#include <cstdlib>

namespace soleprop::platform {

std::optional<std::filesystem::path> local_app_data_folder() {
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg != nullptr && *xdg != '\0') {
    std::filesystem::path path(xdg);
    if (path.is_absolute()) return path;
  }
  if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') {
    std::filesystem::path path(home);
    if (path.is_absolute()) return path / ".local" / "share";
  }
  return std::nullopt;
}

}  // namespace soleprop::platform
