#pragma once
// Lock files whose holders keep them locked (flock) for as long as they hold
// them, as Qt's settings writer does: one that nobody locks was left by a
// process that ended.
#include <filesystem>

namespace soleprop::platform {

// Removes `file` when it is a regular file of this user that no process holds
// locked; true when it was removed. A link is not followed, and a FIFO or a
// device is never waited on.
bool remove_unheld_lock_file(const std::filesystem::path& file);

}  // namespace soleprop::platform
