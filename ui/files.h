#pragma once
// Files the interface reads and writes: the open and save dialogs, the print
// dialog, the statement file read whole, paths from and to widget texts.
#include <QString>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "ui/field_dialog.h"

class QPrinter;
class QWidget;

namespace soleprop::qtui {

// The filter text of the file dialogs: "Label (*.a *.b);;...".
QString filter_text(const std::vector<FieldOption>& filters);
// A widget text as a file-system path, through UTF-8 (any file name the system allows).
std::filesystem::path to_path(const QString& text);
// A file-system path as a widget text, through UTF-8.
QString from_path(const std::filesystem::path& path);
// True when both name the same file once their links are followed, a link to a file
// that does not exist yet included; ignores case, so it may refuse more than needed.
bool same_file(const std::filesystem::path& a, const std::filesystem::path& b);

// The chosen existing file, empty when cancelled.
std::optional<std::filesystem::path> open_file_dialog(QWidget* parent, const std::vector<FieldOption>& filters);
// The chosen target, empty when cancelled; the suggested name's suffix is the default suffix.
std::optional<std::filesystem::path> save_file_dialog(QWidget* parent, const std::string& suggested,
                                                      const std::vector<FieldOption>& filters);
// Runs the print dialog on the printer; true when the user asked to print.
bool print_dialog(QWidget* parent, QPrinter& printer);

// The bytes of a statement file, at most 25,000,000; throws a translated runtime error.
std::string read_import_file(const std::filesystem::path& path);

// The one seam of the file and print dialogs for tests: an answer set here is
// taken by the next dialog of its kind instead of showing the dialog. Without
// an answer, the real dialog runs.

// The next open or save dialog returns `path` (an empty text: cancelled).
void set_next_file_dialog_answer(const QString& path);
// The next print dialog does not show: `answer` gets the printer (to set its output) and
// returns whether the dialog was accepted.
void set_next_print_dialog_answer(std::function<bool(QPrinter&)> answer);
// Drops any answer not taken yet.
void clear_dialog_answers();

}  // namespace soleprop::qtui
