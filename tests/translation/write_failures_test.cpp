#include "translation/write_failures.h"

#include <gtest/gtest.h>

#include <cerrno>

#include "test_support.h"
#include "translation/translation.h"

namespace soleprop::i18n {
namespace {

using testing::LanguageScope;

platform::FileReplaceError failure(int code, bool in_place = false) {
  return platform::FileReplaceError(std::error_code(code, std::generic_category()), "x", in_place);
}

// A save the user asked for names the file, and the folder where the folder
// is the cause; a cause the system does not tell keeps the plain message. A
// file in place whose folder the disk did not confirm is said to be saved.
TEST(WriteFailures, ASaveNamesItsFileAndItsCause) {
  const std::filesystem::path file = "/home/a «b»/Отчёт.html";
  struct Case {
    int code;
    bool in_place;
    std::string expected;
  };
  const std::string room = "Недостаточно места на диске: файл «/home/a «b»/Отчёт.html» не сохранён. Освободите место "
                           "или выберите другую папку.";
  const std::string rights = "Не удалось сохранить файл «/home/a «b»/Отчёт.html»: в папку «/home/a «b»» нельзя "
                             "записывать. Проверьте доступ к выбранной папке.";
  const Case cases[] = {
      {ENOSPC, false, room},
      {EDQUOT, false, room},
      {EFBIG, false,
       "Файл «/home/a «b»/Отчёт.html» не сохранён: он больше ограничения размера файлов, заданного для программы. "
       "Снимите ограничение и повторите."},
      {EIO, false, "Ошибка записи на диск: файл «/home/a «b»/Отчёт.html» не сохранён. Выберите другую папку или диск."},
      {EACCES, false, rights},
      {EPERM, false, rights},
      {EROFS, false,
       "Не удалось сохранить файл «/home/a «b»/Отчёт.html»: диск с папкой «/home/a «b»» доступен только для чтения. "
       "Выберите другую папку."},
      {ENAMETOOLONG, false,
       "Не удалось сохранить файл «/home/a «b»/Отчёт.html»: имя файла длиннее, чем допускает папка. Выберите имя "
       "короче."},
      {ENOENT, false, "Не удалось сохранить файл. Проверьте доступ к выбранной папке."},
      {EIO, true,
       "Файл «/home/a «b»/Отчёт.html» сохранён, но диск не подтвердил запись (" +
           std::error_code(EIO, std::generic_category()).message() +
           "): после сбоя питания на его месте может оказаться прежний файл. Проверьте диск."},
  };
  for (const Case& one : cases) {
    EXPECT_EQ(save_failure(failure(one.code, one.in_place), file), one.expected) << one.code;
    for (const int language : {1, 2, 3}) {
      const LanguageScope scope(language);
      const std::string shown = save_failure(failure(one.code, one.in_place), file);
      EXPECT_NE(shown, one.expected) << one.code << " " << language;
      if (one.code != ENOENT) EXPECT_NE(shown.find("/home/a «b»/Отчёт.html"), std::string::npos) << shown;
    }
  }
}

// The program's own files name their cause as the book's failures do, with
// the system's text; made in Russian on the rules worker, the message reads in
// each language where it is shown as it would have been made in it.
TEST(WriteFailures, AProgramFileNamesItsCauseInEveryLanguageWhereItIsShown) {
  const std::filesystem::path file = "/home/a: b/Тамерикс/rules-cache.json";
  for (const int code : {ENOSPC, EFBIG, EIO, EACCES, EROFS, ENOENT}) {
    const std::error_code error(code, std::generic_category());
    const std::string russian = data_file_failure(error, file);
    EXPECT_NE(russian.find("(" + error.message() + ")"), std::string::npos) << russian;
    EXPECT_NE(russian.find(code == EFBIG || code == ENOENT ? "«/home/a: b/Тамерикс/rules-cache.json»"
                                                            : "«/home/a: b/Тамерикс»"),
              std::string::npos)
        << russian;
    for (const int language : {1, 2, 3}) {
      const LanguageScope scope(language);
      const std::string made = data_file_failure(error, file);
      EXPECT_NE(made, russian) << code;
      EXPECT_EQ(translate_message(russian), made) << language << ": " << russian;
    }
  }
}

}  // namespace
}  // namespace soleprop::i18n
