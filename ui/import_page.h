#pragma once
// Page 1: a statement or POS report opened or dropped, its preview and its commit.
#include <filesystem>

namespace soleprop::qtui {

class Window;

void show_import(Window& window);
// Reads one file and shows its preview on the import page.
void load_import_file(Window& window, const std::filesystem::path& path);

}  // namespace soleprop::qtui
