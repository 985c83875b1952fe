#include "ui/files.h"

namespace soleprop::qtui {

QString filter_text(const std::vector<FieldOption>&) { return {}; }
std::filesystem::path to_path(const QString&) { return {}; }
QString from_path(const std::filesystem::path&) { return {}; }
bool same_file(const std::filesystem::path&, const std::filesystem::path&) { return false; }
std::optional<std::filesystem::path> open_file_dialog(QWidget*, const std::vector<FieldOption>&) { return {}; }
std::optional<std::filesystem::path> save_file_dialog(QWidget*, const std::string&, const std::vector<FieldOption>&) {
  return {};
}
bool print_dialog(QWidget*, QPrinter&) { return false; }
std::string read_import_file(const std::filesystem::path&) { return {}; }
void set_next_file_dialog_answer(const QString&) {}
void set_next_print_dialog_answer(std::function<bool(QPrinter&)>) {}
void clear_dialog_answers() {}

}  // namespace soleprop::qtui
