/*
 * Reads the arguments in steps of two, letting a named folder replace the system's one, and
 * refuses to return an empty path.
 */
#include "core/data_folder.h"

#include <stdexcept>

#include "translation/translation.h"

namespace soleprop {

std::filesystem::path choose_data_folder(const QStringList& arguments,
                                         const std::optional<std::filesystem::path>& local_app_data) {
  std::filesystem::path folder;
  if (local_app_data) folder = *local_app_data / "Tamerix";
  for (qsizetype i = 0; i < arguments.size(); i += 2) {
    // With three arguments, i = 2 finds no folder after it and throws, even when it is "--data".
    if (arguments[i] != QStringLiteral("--data") || i + 1 >= arguments.size()) {
      throw std::runtime_error(translate("Неизвестный параметр запуска."));
    }
    folder = std::filesystem::path(arguments[i + 1].toStdU16String());
  }
  if (folder.empty()) throw std::runtime_error(translate("Не удалось найти папку данных Windows."));
  return folder;
}

}  // namespace soleprop
