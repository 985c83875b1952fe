/*
 * Turns the error of a failed write into a sentence for the user. The system's error number is
 * sorted into a cause, the cause picks a Russian template, and the template is translated before
 * the paths go in, because the dictionary knows it only with its fields unfilled. A file the user
 * chose gets advice fitted to the cause, while a data file gets a shared text together with the
 * system's own wording.
 */
#include "translation/write_failures.h"

#include "platform/write_access.h"
#include "translation/message_fields.h"
#include "translation/system_messages.h"
#include "translation/translation.h"

namespace soleprop {
namespace {

// Goes through UTF-8 because the plain string() of a path may use a local code page on Windows and
// spoil Cyrillic names.
std::string text_of(const std::filesystem::path& path) {
  const std::u8string bytes = path.u8string();
  return std::string(bytes.begin(), bytes.end());
}

}  // namespace

std::filesystem::path shown_path(const std::filesystem::path& file) {
  std::error_code failed;
  // The error_code overload does not throw when the working folder cannot be told, so that failure
  // does not displace the one being reported. Normalizing works on the text alone: "/a/b/../c.pdf"
  // becomes "/a/c.pdf" whether or not the file exists, and links are not followed.
  const std::filesystem::path whole = std::filesystem::absolute(file, failed);
  return failed ? file : whole.lexically_normal();
}

std::string shown_text(const std::filesystem::path& file) { return text_of(shown_path(file)); }

// The path is made whole before its parent is taken, since a bare "c.pdf" has an empty parent.
std::string shown_folder_text(const std::filesystem::path& file) { return text_of(shown_path(file).parent_path()); }

}  // namespace soleprop

namespace soleprop::i18n {

std::string save_failure(const platform::FileReplaceError& error, const std::filesystem::path& file) {
  const std::string name = shown_text(file);
  const std::string folder = shown_folder_text(file);
  // Must come before the causes: here the new content is already in place, and the texts below say
  // that the file was not saved.
  if (error.in_place()) {
    return fill_message(translate("Файл «{0}» сохранён, но диск не подтвердил запись ({1}): после сбоя питания на "
                                  "его месте может оказаться прежний файл. Проверьте диск."),
                        {name, error.code().message()});
  }
  switch (platform::system_cause(error.code().value())) {
    case platform::SystemCause::no_room:
      return fill_message(translate("Недостаточно места на диске: файл «{0}» не сохранён. Освободите место или "
                                    "выберите другую папку."),
                          {name});
    case platform::SystemCause::too_large:
      return fill_message(translate("Файл «{0}» не сохранён: он больше ограничения размера файлов, заданного для "
                                    "программы. Снимите ограничение и повторите."),
                          {name});
    case platform::SystemCause::device:
      return fill_message(
          translate("Ошибка записи на диск: файл «{0}» не сохранён. Выберите другую папку или диск."), {name});
    case platform::SystemCause::denied:
      return fill_message(translate("Не удалось сохранить файл «{0}»: в папку «{1}» нельзя записывать. Проверьте "
                                    "доступ к выбранной папке."),
                          {name, folder});
    case platform::SystemCause::read_only_system:
      return fill_message(translate("Не удалось сохранить файл «{0}»: диск с папкой «{1}» доступен только для "
                                    "чтения. Выберите другую папку."),
                          {name, folder});
    case platform::SystemCause::name_too_long:
      return fill_message(translate("Не удалось сохранить файл «{0}»: имя файла длиннее, чем допускает папка. "
                                    "Выберите имя короче."),
                          {name});
    // The cases are listed without a default, so a compiler that checks enum switches can point
    // out a cause added later.
    case platform::SystemCause::other: break;
  }
  return translate("Не удалось сохранить файл. Проверьте доступ к выбранной папке.");
}

std::string data_file_failure(const std::error_code& error, const std::filesystem::path& file) {
  const char* text = write_failed_text;
  bool names_folder = false;
  // text and names_folder must change together, as the flag decides what fills {0}. For
  // "/data/book.db" on a full disk {0} is "/data"; when the file is too large it is the whole
  // path. {1} is the system's message, untranslated.
  switch (platform::system_cause(error.value())) {
    case platform::SystemCause::no_room:
      text = no_room_text;
      names_folder = true;
      break;
    case platform::SystemCause::too_large: text = too_large_text; break;
    case platform::SystemCause::device:
      text = device_text;
      names_folder = true;
      break;
    case platform::SystemCause::denied:
      text = folder_read_only_text;
      names_folder = true;
      break;
    case platform::SystemCause::read_only_system:
      text = read_only_system_text;
      names_folder = true;
      break;
    // Unlike in save_failure, a name that is too long has no text of its own here and keeps the
    // general one, with the file's path.
    case platform::SystemCause::name_too_long:
    case platform::SystemCause::other: break;
  }
  return fill_message(translate(text), {names_folder ? shown_folder_text(file) : shown_text(file), error.message()});
}

}  // namespace soleprop::i18n
