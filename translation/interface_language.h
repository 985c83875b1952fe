#pragma once
// The interface language kept in ui.ini and applied to the interface thread.
#include <filesystem>
#include <string_view>

#include <QString>

namespace soleprop::i18n {

QString ui_settings_path(const std::filesystem::path& data_folder);
// The stored language; 0 (Russian) when the file, the key or a known code is
// missing, or ui.ini is no regular file (a pipe or device there is never opened).
int read_language(const std::filesystem::path& data_folder);
// Replaces ui.ini with "interface/language" alone, its user's alone, in one
// rename; fails with "Не удалось сохранить язык интерфейса: " and the cause,
// naming the file or the folder. A file whose new content is in place counts
// as saved, though the disk did not confirm its folder.
void save_language(const std::filesystem::path& data_folder, int language);
// Removes what saves cut short left in the data folder: the temporary files of
// processes that no longer run, and the settings lock of an earlier version
// that nobody holds.
void remove_ui_settings_leftovers(const std::filesystem::path& data_folder);
// Test hook: the code an INI text gives "interface/language", found as
// read_language finds it in ui.ini, for texts of any length.
std::string_view test_hook_stored_language_code(std::string_view ini_text);

// Sets the calling thread's language and the default locale; installs the
// translator of Qt's own dialog texts once, when an application object exists.
void apply_language(int language);

}  // namespace soleprop::i18n
