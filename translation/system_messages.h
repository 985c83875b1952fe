#pragma once
// Messages that carry a path and a system's own text, which can hold anything:
// made where the failure is told (the book, the program's own files), and
// known again by their shape where a message made elsewhere is shown
// (translate_message).
#include <array>

namespace soleprop::i18n {

// The causes of the failures of the book and of the program's other files in
// the data folder: {0} a file or folder, {1} SQLite's or the system's text.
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

inline constexpr const char* too_large_text =
    "Файл «{0}» не может стать больше: для программы задано ограничение размера файлов. Снимите ограничение и "
    "повторите. ({1})";
inline constexpr const char* device_text =
    "Диск с папкой «{0}» не смог записать данные: изменения не сохранить. Проверьте диск. ({1})";
inline constexpr const char* write_failed_text = "Не удалось записать файл «{0}». ({1})";

inline constexpr std::array<const char*, 9> path_messages = {
    no_room_text,       file_read_only_text, folder_read_only_text, read_only_system_text, folder_closed_text,
    cannot_open_text,   too_large_text,      device_text,           write_failed_text};

// Failures of a request that the rules worker makes in Russian: {0} the host,
// {1} the library's error code, or {0} the status of a redirect.
inline constexpr const char* untrusted_certificate_text =
    "Не удалось получить ответ HTTPS от {0} ({1}): сертификат сервера не подтверждён доверенным центром "
    "сертификации.";
inline constexpr const char* other_name_certificate_text =
    "Не удалось получить ответ HTTPS от {0} ({1}): сертификат сервера выдан для другого имени.";
inline constexpr const char* redirect_left_https_text =
    "Сервер вернул HTTP {0}: перенаправление уводит с HTTPS или на адрес с именем пользователя и паролем, переход "
    "не выполнен.";

inline constexpr std::array<const char*, 3> request_messages = {untrusted_certificate_text,
                                                                other_name_certificate_text, redirect_left_https_text};

}  // namespace soleprop::i18n
