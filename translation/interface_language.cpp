#include "translation/interface_language.h"

#include <QCoreApplication>
#include <QLocale>
#include <QTranslator>
#include <algorithm>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "platform/atomic_file.h"
#include "platform/file_claim.h"
#include "platform/file_modes.h"
#include "platform/regular_file.h"
#include "translation/translation.h"
#include "translation/write_failures.h"

namespace soleprop::i18n {
namespace {

// Far more than the one line the program keeps there.
constexpr std::uintmax_t ui_settings_size_limit = 65'536;
const QString translator_name = QStringLiteral("localDialogTranslator");

// The Qt classes whose texts a user meets: message and button boxes, file,
// print and page dialogs with the kinds of their folders and drives, the print
// preview, and the context menus of text, date and number fields.
constexpr std::string_view dialog_contexts[] = {
    "QPlatformTheme",   "QGnomeTheme",        "QDialogButtonBox",    "QMessageBox",     "QFileDialog",
    "QFileSystemModel", "QAbstractFileIconProvider", "QFileIconProvider", "QLineEdit", "QWidgetTextControl",
    "QAbstractSpinBox", "QPrintDialog",       "QPrintWidget",        "QPrintSettingsOutput", "QPrintPropertiesDialog",
    "QPageSetupWidget", "QCupsJobWidget",     "QPrintPreviewDialog"};

// Texts of Qt's own dialogs, boxes and field menus, from the "Qt:" entries of the dictionary.
class DialogTranslator : public QTranslator {
 public:
  using QTranslator::QTranslator;
  ~DialogTranslator() override = default;

  QString translate(const char* context, const char* source_text, const char* /*disambiguation*/ = nullptr,
                    int /*n*/ = -1) const override {
    if (source_text == nullptr || context == nullptr) return QString();
    const std::string_view scope(context);
    if (std::find(std::begin(dialog_contexts), std::end(dialog_contexts), scope) == std::end(dialog_contexts)) {
      return QString();
    }
    const int language = current_language();
    if (language == 2) return QString();
    return lookup_translation(QStringLiteral("Qt:") + QString::fromUtf8(source_text), language);
  }

  bool isEmpty() const override { return false; }
};

std::string_view trimmed(std::string_view text) {
  const auto blank = [](char c) { return c == ' ' || c == '\t'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return text;
}

// The value of "interface/language" in an INI text, read as Qt's settings
// reader reads what it and this program write: "[section]" lines, "key=value"
// lines, the last of a key counting, ";" lines and blank lines passed over, a
// value in double quotes taken without them; "General" is the top section.
std::string_view stored_language_code(std::string_view text) {
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  std::string_view section;
  std::string_view code;
  while (!text.empty()) {
    const std::size_t end = text.find_first_of("\r\n");
    const std::string_view line = trimmed(text.substr(0, end));
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    if (line.empty() || line.front() == ';') continue;
    if (line.front() == '[') {
      const std::size_t close = line.find(']');
      section = close == std::string_view::npos ? std::string_view() : trimmed(line.substr(1, close - 1));
      if (section == "General") section = {};
      continue;
    }
    const std::size_t equals = line.find('=');
    if (equals == std::string_view::npos) continue;
    const std::string_view key = trimmed(line.substr(0, equals));
    const bool ours = section.empty() ? key == "interface/language" : section == "interface" && key == "language";
    if (!ours) continue;
    code = trimmed(line.substr(equals + 1));
    if (code.size() >= 2 && code.front() == '"' && code.back() == '"') code = code.substr(1, code.size() - 2);
  }
  return code;
}

}  // namespace

QString ui_settings_path(const std::filesystem::path& data_folder) {
  return QString::fromStdString((data_folder / "ui.ini").string());
}

int read_language(const std::filesystem::path& data_folder) {
  const std::optional<std::string> text = platform::read_regular_file(data_folder / "ui.ini", ui_settings_size_limit);
  if (!text) return 0;
  const std::string_view code = stored_language_code(*text);
  if (code == "kk") return 1;
  if (code == "en") return 2;
  if (code == "uz") return 3;
  return 0;
}

void save_language(const std::filesystem::path& data_folder, int language) {
  remove_ui_settings_leftovers(data_folder);
  // The text Qt's settings writer gives this one value, written whole beside
  // the file and put in its place in one rename: a second copy of the program
  // saving at the same moment leaves one whole file or the other, and no lock
  // is taken that a killed save could leave for the next one to wait on.
  const std::filesystem::path file = data_folder / "ui.ini";
  const std::string text = "[interface]\nlanguage=" + std::string(language_code(language)) + "\n";
  if (const std::error_code error = platform::create_private_folders(data_folder)) {
    throw std::runtime_error(translate("Не удалось сохранить язык интерфейса") + ": " +
                             data_file_failure(error, file));
  }
  try {
    platform::replace_file(file, platform::temporary_path_beside(file), text, platform::FileAccess::owner_only);
  } catch (const platform::FileReplaceError& error) {
    // The file holds the new language, though the disk did not confirm its folder.
    if (error.in_place()) return;
    throw std::runtime_error(translate("Не удалось сохранить язык интерфейса") + ": " + data_file_failure(error.code(), file));
  }
}

void remove_ui_settings_leftovers(const std::filesystem::path& data_folder) {
  platform::remove_temporaries_of_ended_processes(data_folder / "ui.ini");
  // Earlier versions saved through Qt's settings writer, whose lock a killed
  // save left behind, open to all; this one takes no such lock.
  platform::remove_unclaimed(data_folder / "ui.ini.lock");
}

std::string_view test_hook_stored_language_code(std::string_view ini_text) { return stored_language_code(ini_text); }

void apply_language(int language) {
  set_current_language(language);
  if (language == 3) {
    QLocale::setDefault(QLocale(QLocale::Uzbek, QLocale::LatinScript, QLocale::Uzbekistan));
  } else {
    const std::string_view code = language == 1 ? "kk" : language == 2 ? "en" : "ru";
    QLocale::setDefault(QLocale(QString::fromUtf8(code.data(), static_cast<qsizetype>(code.size())) + "_KZ"));
  }
  QCoreApplication* application = QCoreApplication::instance();
  if (application == nullptr) return;
  if (application->findChild<QTranslator*>(translator_name, Qt::FindDirectChildrenOnly) != nullptr) return;
  auto* translator = new DialogTranslator(application);
  translator->setObjectName(translator_name);
  QCoreApplication::installTranslator(translator);
}

}  // namespace soleprop::i18n
