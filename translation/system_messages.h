#pragma once
// Messages that carry a path and a system's own text, which can hold anything:
// made where the failure is told (the book), and known again by their shape
// where a message made elsewhere is shown (translate_message).
#include <array>

namespace soleprop::i18n {

// The causes of the book's failures: {0} a file or folder, {1} SQLite's text.
inline constexpr const char* no_room_text = "На диске с папкой «{0}» нет места. Освободите место и повторите. ({1})";
inline constexpr const char* file_read_only_text =
    "Файл «{0}» закрыт для записи: изменения не сохранить. Проверьте права доступа к файлу. ({1})";
inline constexpr const char* folder_read_only_text =
    "Папка «{0}» закрыта для записи: изменения не сохранить. Проверьте права доступа к папке. ({1})";
inline constexpr const char* read_only_system_text =
    "Диск с папкой «{0}» доступен только для чтения: изменения не сохранить. ({1})";
inline constexpr const char* folder_closed_text = "Нет доступа к папке «{0}». Проверьте права доступа к папке. ({1})";
inline constexpr const char* cannot_open_text =
    "Не удалось открыть файл «{0}». Проверьте, что он на месте и доступен. ({1})";

inline constexpr std::array<const char*, 6> path_messages = {no_room_text,          file_read_only_text,
                                                             folder_read_only_text, read_only_system_text,
                                                             folder_closed_text,    cannot_open_text};

}  // namespace soleprop::i18n
