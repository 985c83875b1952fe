#pragma once
// The data folder of one run: the user's local application-data folder plus
// "Tamerix", or the folder that the command line names with "--data".
#include <QStringList>
#include <filesystem>
#include <optional>

namespace soleprop {

// `arguments` are the command-line arguments after the program's own name, read
// in pairs "--data" FOLDER (the last pair wins); `local_app_data` is the user's
// local application-data folder when the system gives one. Throws
// std::runtime_error "Неизвестный параметр запуска." for any other argument and
// "Не удалось найти папку данных Windows." when no folder is left.
std::filesystem::path choose_data_folder(const QStringList& arguments,
                                         const std::optional<std::filesystem::path>& local_app_data);

}  // namespace soleprop
