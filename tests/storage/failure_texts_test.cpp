// The book's failures name their cause and the file or folder in the interface
// language: a full disk, a book or folder that may not be written, a folder
// that cannot be entered; a book that can only be read says so at the open.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "book_fixture.h"
#include "own_mounts.h"
#include "storage/failure_texts.h"
#include "storage/sqlite_access.h"
#include "test_support.h"
#include "translation/translation.h"

namespace soleprop {
namespace {

using testing::LanguageScope;
using testing::RawBook;
using testing::TemporaryFolder;
using testing::thrown_text;
using namespace testing::mounts;

// A book in `folder` holding one operation.
void make_book(const std::filesystem::path& folder) {
  Database book(folder);
  book.save("operations", {{"amount", 5}}, 0, false);
}

std::string saved(Database& book) {
  return thrown_text<std::runtime_error>([&] { book.save("operations", {{"amount", 7}}, 0, false); });
}

// A writer of the book in `data` killed in the middle of its write: its journal
// is left beside the book, which a reader must first play back.
void leave_journal(const std::filesystem::path& data) {
  {
    RawBook raw(data / "books.sqlite3");
    raw.exec("PRAGMA cache_size=1; CREATE TABLE IF NOT EXISTS filler(x); WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL "
             "SELECT i+1 FROM n WHERE i<2000) INSERT INTO filler SELECT randomblob(500) FROM n");
  }
  const pid_t writer = testing::forked_process();
  if (writer == 0) {
    sqlite3* connection = nullptr;
    sqlite3_open((data / "books.sqlite3").c_str(), &connection);
    sqlite3_exec(connection, "PRAGMA cache_size=1; BEGIN; UPDATE filler SET x=randomblob(500);", nullptr, nullptr,
                 nullptr);
    _exit(0);
  }
  waitpid(writer, nullptr, 0);
  ASSERT_TRUE(std::filesystem::exists(data / "books.sqlite3-journal"));
}

std::string folder_text(const std::filesystem::path& folder) { return folder.lexically_normal().string(); }

// Every cause, made in Russian elsewhere, is shown in each language as it
// would have been made in it; a path with the message's own marks in it stays.
TEST(FailureTexts, EveryCauseIsTranslatedWhereTheMessageIsShown) {
  const std::filesystem::path file = "/home/a: b «c» (d)/Тамерикс/books.sqlite3";
  const FailureCause causes[] = {FailureCause::no_room,          FailureCause::file_read_only,
                                 FailureCause::folder_read_only, FailureCause::read_only_system,
                                 FailureCause::folder_closed,    FailureCause::cannot_open,
                                 FailureCause::too_large,        FailureCause::none};
  for (const FailureCause cause : causes) {
    const std::string russian = database_failure(cause, file, "disk I/O error (x): y");
    EXPECT_EQ(russian.rfind("Ошибка базы: ", 0), 0u) << russian;
    EXPECT_NE(russian.find("(disk I/O error (x): y)"), cause == FailureCause::none ? 0u : std::string::npos)
        << russian;
    for (const int language : {1, 2, 3}) {
      LanguageScope scope(language);
      EXPECT_EQ(i18n::translate_message(russian), database_failure(cause, file, "disk I/O error (x): y"))
          << language << ": " << russian;
    }
  }
  LanguageScope kazakh(1);
  EXPECT_EQ(i18n::translate_message("Ошибка базы: database or disk is full"),
            "Дерекқор қатесі: database or disk is full");
}

// Opened read-only, as a book that cannot be written is: the open says so and a
// write names the file.
TEST(FailureTexts, AWriteToABookOpenedReadOnlyNamesTheFile) {
  TemporaryFolder folder;
  make_book(folder.path());
  const auto file = folder.path() / "books.sqlite3";
  RawBook raw(file, SQLITE_OPEN_READONLY);
  EXPECT_EQ(write_refusal(raw.connection(), file), FailureCause::file_read_only);
  const std::string expected = "Файл «" + file.string() +
                               "» закрыт для записи: изменения не сохранить. Проверьте права доступа к файлу. "
                               "(attempt to write a readonly database)";
  EXPECT_EQ(thrown_text<std::runtime_error>([&] { exec_script(raw.connection(), "DELETE FROM operations"); }),
            "Ошибка базы: " + expected);
  LanguageScope english(2);
  EXPECT_EQ(thrown_text<std::runtime_error>([&] { exec_script(raw.connection(), "DELETE FROM operations"); }),
            "Database error: The file “" + file.string() +
                "” cannot be written: changes cannot be saved. Check your access rights to the file. "
                "(attempt to write a readonly database)");
  EXPECT_EQ(read_only_notice(FailureCause::file_read_only, file),
            "The book file “" + file.string() + "” cannot be written: the book can be viewed, but changes will not "
                                                "be saved.");
}

// A write on a full disk, and a start there, name the folder; the book keeps
// what it held.
TEST(FailureTexts, AFullDiskIsNamedWithItsFolder) {
  TemporaryFolder folder;
  const auto disk = folder.path() / "disk";
  const std::string result = with_own_mounts([&] {
    if (!mount_small_disk(disk, 512)) return std::string(skipped);
    const auto data = disk / "Tamerix";
    make_book(data);
    Database book(data);
    fill_disk(disk);
    std::string report = saved(book) + "\n";
    {
      LanguageScope english(2);
      report += saved(book) + "\n";
    }
    report += std::to_string(book.list("operations").size()) + "\n";
    std::filesystem::remove(data / "books.sqlite3");
    report += thrown_text<std::runtime_error>([&] { Database again(data); });
    return report;
  });
  SKIP_WHEN_SKIPPED(result);
  const std::string data = folder_text(disk / "Tamerix");
  EXPECT_EQ(result, "Ошибка базы: На диске с папкой «" + data +
                        "» нет места. Освободите место и повторите. (database or disk is full)\n"
                        "Database error: The disk holding the folder “" +
                        data + "” is full. Free some space and try again. (database or disk is full)\n1\n"
                        "Ошибка базы: На диске с папкой «" +
                        data + "» нет места. Освободите место и повторите. (database or disk is full)");
}

// A write that would grow the book past the file-size limit of the process
// (ulimit -f) ends no process: it fails as on a full disk, names the book and
// the limit in the interface language, and loses nothing committed; with the
// limit lifted the next write is whole.
TEST(FailureTexts, AFileSizeLimitIsNamedAndLosesNothing) {
  TemporaryFolder folder;
  const auto file = folder.path() / "books.sqlite3";
  const std::string result = testing::in_child_process([&] {
    Database book(folder.path());
    book.save("operations", {{"amount", 5}}, 0, false);
    rlimit limit{};
    getrlimit(RLIMIT_FSIZE, &limit);
    const rlimit unlimited = limit;
    limit.rlim_cur = std::filesystem::file_size(file) + 4096;
    setrlimit(RLIMIT_FSIZE, &limit);
    const auto large = [&] { book.save("operations", {{"amount", 6}, {"note", std::string(200'000, 'x')}}, 0, false); };
    std::string report = thrown_text<std::runtime_error>(large) + "\n";
    {
      LanguageScope kazakh(1);
      report += thrown_text<std::runtime_error>(large) + "\n";
    }
    report += std::to_string(book.list("operations").size()) + "\n";
    setrlimit(RLIMIT_FSIZE, &unlimited);
    report += thrown_text<std::runtime_error>(large) + "\n";
    report += std::to_string(Database(folder.path()).list("operations").size());
    return report;
  });
  const std::string shown = file.lexically_normal().string();
  EXPECT_EQ(result, "Ошибка базы: Файл «" + shown +
                        "» не может стать больше: для программы задано ограничение размера файлов. Снимите "
                        "ограничение и повторите. (disk I/O error)\n"
                        "Дерекқор қатесі: «" + shown +
                        "» файлы бұдан үлкен бола алмайды: бағдарламаға файл өлшеміне шектеу қойылған. Шектеуді алып "
                        "тастап, қайталаңыз. (disk I/O error)\n1\n<no exception>\n2");
}

// A data folder on a read-only disk opens; the open says so, reading works and
// a write names the disk. So does a journal left there by a write cut short.
TEST(FailureTexts, AReadOnlyDiskIsSaidAtTheOpenAndNamedByAWrite) {
  TemporaryFolder folder;
  const auto data = folder.path() / "data";
  make_book(data);
  const std::string result = with_own_mounts([&] {
    if (!mount_read_only(data)) return std::string(skipped);
    Database book(data);
    return book.read_only_notice() + "\n" + std::to_string(book.list("operations").size()) + "\n" + saved(book);
  });
  SKIP_WHEN_SKIPPED(result);
  const std::string shown = folder_text(data);
  EXPECT_EQ(result, "Диск с папкой данных «" + shown +
                        "» доступен только для чтения: книгу можно смотреть, но изменения не сохранятся.\n1\n"
                        "Ошибка базы: Диск с папкой «" +
                        shown + "» доступен только для чтения: изменения не сохранить. (attempt to write a readonly "
                                "database)");

  leave_journal(data);
  const std::string left = with_own_mounts([&] {
    if (!mount_read_only(data)) return std::string(skipped);
    return thrown_text<std::runtime_error>([&] { Database book(data); });
  });
  EXPECT_EQ(left.rfind("Ошибка базы: Диск с папкой «" + shown + "» доступен только для чтения: изменения не сохранить. (",
                       0),
            0u)
      << left;
}

// As a user whom the modes bind: a data folder that may not be written, a book
// file that may not be written, such a folder holding the journal of a write
// cut short, and a folder that cannot be entered.
TEST(FailureTexts, RightsThatRefuseAreNamedByFileOrFolder) {
  TemporaryFolder folder;
  const auto data = folder.path() / "data";
  make_book(data);
  const auto file = data / "books.sqlite3";
  const std::string result = as_bound_user(folder.path(), [&] {
    std::string report;
    const auto with_modes = [&](std::filesystem::perms folder_mode, std::filesystem::perms file_mode) {
      std::filesystem::permissions(file, file_mode);
      std::filesystem::permissions(data, folder_mode);
      {
        Database book(data);
        report += book.read_only_notice() + "\n" + saved(book) + "\n";
      }
      std::filesystem::permissions(data, std::filesystem::perms::owner_all);
    };
    with_modes(std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec,
               std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    with_modes(std::filesystem::perms::owner_all, std::filesystem::perms::owner_read);
    std::filesystem::permissions(file, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    leave_journal(data);
    std::filesystem::permissions(data, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    report += thrown_text<std::runtime_error>([&] { Database book(data); }) + "\n";
    std::filesystem::permissions(data, std::filesystem::perms::none);
    report += thrown_text<std::runtime_error>([&] { Database book(data); }) + "\n";
    LanguageScope english(2);
    report += thrown_text<std::runtime_error>([&] { Database book(data); });
    std::filesystem::permissions(data, std::filesystem::perms::owner_all);
    return report;
  });
  SKIP_WHEN_SKIPPED(result);
  const std::string shown = folder_text(data);
  EXPECT_EQ(result,
            "Папка данных «" + shown + "» закрыта для записи: книгу можно смотреть, но изменения не сохранятся.\n"
            "Ошибка базы: Папка «" + shown + "» закрыта для записи: изменения не сохранить. Проверьте права доступа "
            "к папке. (attempt to write a readonly database)\n"
            "Файл книги «" + file.string() + "» закрыт для записи: книгу можно смотреть, но изменения не "
            "сохранятся.\n"
            "Ошибка базы: Файл «" + file.string() + "» закрыт для записи: изменения не сохранить. Проверьте права "
            "доступа к файлу. (attempt to write a readonly database)\n"
            "Ошибка базы: Папка «" + shown + "» закрыта для записи: изменения не сохранить. Проверьте права доступа "
            "к папке. (disk I/O error)\n"
            "Ошибка базы: Нет доступа к папке «" + shown + "». Проверьте права доступа к папке. (unable to open "
            "database file)\n"
            "Database error: The folder “" + shown + "” cannot be opened. Check your access rights to the folder. "
            "(unable to open database file)");
}

}  // namespace
}  // namespace soleprop
