#include "ui/import_page.h"

namespace soleprop::qtui {

void show_import(Window&) {}

void load_import_file(Window&, const std::filesystem::path&) {}

}  // namespace soleprop::qtui
