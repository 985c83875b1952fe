#include "ui/files.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <algorithm>
#include <csignal>
#include <filesystem>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/messages.h"
#include "test_support.h"
#include "translation/translation.h"
#include "ui/main_window.h"
#include "ui/report_preview.h"
#include "ui/widget_kit.h"
#include "ui/window_fixture.h"

namespace {

// A disk that takes the change of a folder and then fails to store it: while
// set (in a child process), the flush of every folder fails with EIO.
bool folder_flush_fails = false;

}  // namespace

extern "C" int fsync(int fd) {
  static const auto next = reinterpret_cast<int (*)(int)>(dlsym(RTLD_NEXT, "fsync"));
  struct stat info {};
  if (folder_flush_fails && fstat(fd, &info) == 0 && S_ISDIR(info.st_mode)) {
    errno = EIO;
    return -1;
  }
  return next(fd);
}

namespace soleprop {
namespace {

namespace fs = std::filesystem;
using qtui::same_file;
using qtui::to_path;

// The message of the std::runtime_error that `action` throws ("" when none).
template <typename Action>
std::string refusal(Action&& action) {
  try {
    action();
  } catch (const std::runtime_error& error) {
    return error.what();
  }
  return {};
}

TEST(Files, FilterTextJoinsTranslatedLabels) {
  EXPECT_EQ(qtui::filter_text({{"*.sqlite3", "Резервная копия SQLite", false}, {"*.html;*.htm", "Документ HTML", true}}),
            QString::fromUtf8("Резервная копия SQLite (*.sqlite3);;Документ HTML (*.html *.htm)"));
  i18n::set_current_language(2);
  const QString english = qtui::filter_text({{"*.html", "Документ HTML", false}});
  i18n::set_current_language(0);
  EXPECT_EQ(english, QString::fromUtf8("HTML document (*.html)"));
  EXPECT_TRUE(qtui::filter_text({}).isEmpty());
}

TEST(Files, CyrillicNamesConvertThroughUtf8) {
  testing::TemporaryFolder folder;
  const QString folder_text = qtui::from_path(folder.path());
  const QString name = QString::fromUtf8("Выписка Kaspi — ақша ʻ₸ 😀.csv");
  const fs::path path = to_path(folder_text + QLatin1Char('/') + name);
  // The native name holds exactly the UTF-8 bytes.
  EXPECT_EQ(path.filename().native(), "Выписка Kaspi — ақша ʻ₸ 😀.csv");
  EXPECT_EQ(qtui::from_path(path), folder_text + QLatin1Char('/') + name);
  testing::write_file(path, "Дата;Сумма\n");
  EXPECT_EQ(qtui::read_import_file(path), "Дата;Сумма\n");
}

TEST(Files, SameFileIgnoresCaseAndResolvesLinks) {
  testing::TemporaryFolder folder;
  const fs::path book = folder.path() / "books.sqlite3";
  testing::write_file(book, "book");
  fs::create_directories(folder.path() / "sub" / "deeper");
  fs::create_directories(folder.path() / "other");
  fs::create_hard_link(book, folder.path() / "other" / "copy.db");
  fs::create_symlink(book, folder.path() / "other" / "link.db");
  EXPECT_TRUE(same_file(book, book));
  EXPECT_TRUE(same_file(folder.path() / "BOOKS.SQLITE3", book));
  EXPECT_TRUE(same_file(folder.path() / "sub" / "deeper" / ".." / ".." / "books.sqlite3", book));
  EXPECT_TRUE(same_file(folder.path() / "other" / "copy.db", book));
  EXPECT_TRUE(same_file(folder.path() / "other" / "link.db", book));
  // Not existing yet: compared by the resolved names, ignoring case.
  EXPECT_TRUE(same_file(folder.path() / "Ui.INI", folder.path() / "sub" / ".." / "ui.ini"));
  EXPECT_FALSE(same_file(folder.path() / "other" / "books.sqlite3", book));
  EXPECT_FALSE(same_file(folder.path() / "books.sqlite3-wal", book));
}

TEST(Files, WriteFileRefusesTheProgramsOwnFiles) {
  testing::WindowFixture fixture;
  qtui::Window& window = fixture.window();
  const fs::path data = fixture.folder();
  const std::string book_before = testing::read_file(data / "books.sqlite3");
  const std::string refused = translate("Выберите другое имя файла. Этот файл используется программой.");
  fs::create_directories(data / "sub");
  fs::create_directories(data / "elsewhere");
  fs::create_hard_link(data / "books.sqlite3", data / "elsewhere" / "report.html");
  const fs::path targets[] = {
      data / "books.sqlite3",          data / "BOOKS.sqlite3",       data / "sub" / ".." / "books.sqlite3",
      data / "books.sqlite3-wal",      data / "books.sqlite3-shm",   data / "books.sqlite3-journal",
      data / "rules-cache.json",       data / "UI.ini",              data / "elsewhere" / "report.html",
  };
  for (const fs::path& target : targets) {
    EXPECT_EQ(refusal([&] { window.write_file(target, "<html>report</html>"); }), refused) << target;
  }
  EXPECT_EQ(testing::read_file(data / "books.sqlite3"), book_before);
  EXPECT_FALSE(fs::exists(data / "ui.ini") && testing::read_file(data / "ui.ini") == "<html>report</html>");

  // The same name in another folder is an ordinary file; a second save replaces it whole.
  const fs::path other = data / "elsewhere" / "books.sqlite3";
  window.write_file(other, "first, longer content");
  window.write_file(other, "second");
  EXPECT_EQ(testing::read_file(other), "second");
  EXPECT_EQ(std::distance(fs::directory_iterator(data / "elsewhere"), fs::directory_iterator()), 2);
}

TEST(Files, FailedWriteLeavesNoPartialFile) {
  testing::WindowFixture fixture;
  qtui::Window& window = fixture.window();
  testing::TemporaryFolder folder;
  const std::string failed = translate("Не удалось сохранить файл. Проверьте доступ к выбранной папке.");
  EXPECT_EQ(refusal([&] { window.write_file(folder.path() / "missing" / "report.html", "x"); }), failed);
  // A folder in place of the target: nothing is left beside it.
  fs::create_directories(folder.path() / "report.html");
  EXPECT_EQ(refusal([&] { window.write_file(folder.path() / "report.html", "x"); }), failed);
  EXPECT_EQ(std::distance(fs::directory_iterator(folder.path()), fs::directory_iterator()), 1);
}

// Lowers the soft limit of the file size of this process, which is then a
// child of its own; writing past it fails for every user, as a write onto a
// full disk does. The program itself takes care that the signal of the limit
// ends no process.
void limit_file_size(rlim_t bytes) {
  rlimit lowered{};
  getrlimit(RLIMIT_FSIZE, &lowered);
  lowered.rlim_cur = bytes;
  setrlimit(RLIMIT_FSIZE, &lowered);
}

std::string too_large_for(const fs::path& file) {
  return format_message("Файл «{0}» не сохранён: он больше ограничения размера файлов, заданного для программы. "
                        "Снимите ограничение и повторите.",
                        qtui::from_path(file).toStdString());
}

std::string no_room_for(const fs::path& file) {
  return format_message(
      "Недостаточно места на диске: файл «{0}» не сохранён. Освободите место или выберите другую папку.",
      qtui::from_path(file).toStdString());
}

// Saves that no user can make, root included: a regular file stands where the
// target's folder should be, or the file-size limit of the process stops the
// bytes (a report smaller than any buffer included, whose bytes would go to
// the disk only at the end). Each fails with the message of its cause, keeps
// an old target as it was and leaves nothing new in the folder.
TEST(Files, FailedSaveKeepsTheTargetAndLeavesNothing) {
  testing::WindowFixture fixture;
  // Made before any child: a child process has no helper threads of the toolkit.
  qtui::Window& window = fixture.window();
  const std::string access = translate("Не удалось сохранить файл. Проверьте доступ к выбранной папке.");
  struct Case {
    const char* label;
    const char* target;  // in the folder
    std::size_t bytes;
    rlim_t limit;  // 0: none
  };
  for (const Case& one : {Case{"folder is a regular file", "notes.txt/report.html", 1000, 0},
                          Case{"a small report stopped at 4 KiB", "report.html", 10 << 10, 4 << 10},
                          Case{"a report of a few bytes, no room at all", "report.html", 300, 1},
                          Case{"a large report stopped half-way", "report.html", 256 << 10, 64 << 10}}) {
    testing::TemporaryFolder folder;
    testing::write_file(folder.path() / "notes.txt", "notes");
    testing::write_file(folder.path() / "report.html", "old report");
    const fs::path target = folder.path() / one.target;
    const std::string report = "<html>" + std::string(one.bytes, 'x') + "</html>";
    const std::string message = testing::in_child_process([&] {
      if (one.limit != 0) limit_file_size(one.limit);
      return refusal([&] { window.write_file(target, report); });
    });
    EXPECT_EQ(message, one.limit != 0 ? too_large_for(target) : access) << one.label;
    EXPECT_EQ(testing::read_file(folder.path() / "notes.txt"), "notes") << one.label;
    EXPECT_EQ(testing::read_file(folder.path() / "report.html"), "old report") << one.label;
    EXPECT_EQ(testing::names_in(folder.path()), (std::vector<std::string>{"notes.txt", "report.html"})) << one.label;
  }

  // The report's own save says nothing of a save that did not happen: the
  // status line tells the refusal, as its box does.
  testing::TemporaryFolder folder;
  const fs::path target = folder.path() / "Отчёт.html";
  testing::write_file(target, "old report");
  window.show_message("");
  qtui::set_next_file_dialog_answer(qtui::from_path(target));
  EXPECT_EQ(testing::in_child_process([&] {
              limit_file_size(4 << 10);
              const std::string message = refusal([&] { qtui::save_report_html(window, std::string(10 << 10, 'r')); });
              const bool told = testing::find<QLabel>(window, "message")->text() == QString::fromStdString(message);
              return message + (told ? "" : " <not on the status line>");
            }),
            too_large_for(target));
  EXPECT_EQ(testing::read_file(target), "old report");
}

// A name as long as the folder takes is saved (the temporary file beside it
// has a name that fits); a longer one is refused as too long. A save whose
// folder the disk did not confirm says that the file is saved and that the
// disk did not confirm it: the file holds the new bytes.
TEST(Files, ASaveSaysWhatBecameOfTheFile) {
  testing::WindowFixture fixture;
  qtui::Window& window = fixture.window();
  testing::TemporaryFolder folder;
  std::string name;
  for (int i = 0; i < 120; ++i) name += "ж";
  for (const std::string& taken : {name + ".html", std::string(250, 'r') + ".html"}) {
    window.write_file(folder.path() / taken, "<html>report</html>");
    EXPECT_EQ(testing::names_in(folder.path()), std::vector<std::string>{taken});
    fs::remove(folder.path() / taken);
  }
  const fs::path too_long = folder.path() / (std::string(251, 'r') + ".html");
  EXPECT_EQ(refusal([&] { window.write_file(too_long, "<html>report</html>"); }),
            format_message("Не удалось сохранить файл «{0}»: имя файла длиннее, чем допускает папка. Выберите имя "
                           "короче.",
                           qtui::from_path(too_long).toStdString()));
  EXPECT_EQ(testing::names_in(folder.path()), std::vector<std::string>{});

  const fs::path target = folder.path() / "FNO-910-2026-1.json";
  testing::write_file(target, "earlier");
  EXPECT_EQ(testing::in_child_process([&] {
              folder_flush_fails = true;
              return refusal([&] { window.write_file(target, "new"); });
            }),
            format_message("Файл «{0}» сохранён, но диск не подтвердил запись ({1}): после сбоя питания на его месте "
                           "может оказаться прежний файл. Проверьте диск.",
                           qtui::from_path(target).toStdString(), std::make_error_code(std::errc::io_error).message()));
  EXPECT_EQ(testing::read_file(target), "new");
  EXPECT_EQ(testing::names_in(folder.path()), std::vector<std::string>{target.filename().string()});
}

// A file system of 64 KiB of its own, mounted for one test where the machine
// lets the test mount one (it needs the administrator's rights).
class SmallDisk {
 public:
  SmallDisk() : path_(folder_.path() / "disk") {
    fs::create_directory(path_);
    mounted_ = ::mount("tamerix-test", path_.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=64k,mode=0700") == 0;
  }
  ~SmallDisk() {
    if (mounted_) ::umount2(path_.c_str(), MNT_DETACH);
  }
  SmallDisk(const SmallDisk&) = delete;
  SmallDisk& operator=(const SmallDisk&) = delete;
  bool mounted() const { return mounted_; }
  const fs::path& path() const { return path_; }

  // Fills what room is left with one file, "filler".
  void fill() const {
    const int fd = ::open((path_ / "filler").c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    ASSERT_GE(fd, 0);
    const std::string block(4096, 'f');
    while (::write(fd, block.data(), block.size()) > 0) {
    }
    // The last part page of what fits.
    while (::write(fd, block.data(), 1) > 0) {
    }
    ::close(fd);
  }
  void free_room() const { fs::remove(path_ / "filler"); }

 private:
  testing::TemporaryFolder folder_;
  fs::path path_;
  bool mounted_ = false;
};

// On a disk that is full, a report, a declaration of a few kilobytes and the
// backup copy are each refused with a message that says so and names the
// file, and the earlier file of the same name stays as it was; once there is
// room again the same save is whole.
TEST(Files, ASaveOntoAFullDiskIsRefusedAndKeepsTheEarlierFile) {
  SmallDisk disk;
  if (!disk.mounted()) GTEST_SKIP() << "this machine does not let the test mount a file system";
  testing::WindowFixture fixture;
  qtui::Window& window = fixture.window();
  const fs::path report = disk.path() / "Отчёт.html";
  const fs::path declaration = disk.path() / "FNO-910-2026-2.json";
  const fs::path copy = disk.path() / "копия.sqlite3";
  for (const fs::path& file : {report, declaration, copy}) testing::write_file(file, "earlier " + file.string());
  disk.fill();
  const std::vector<std::string> names = testing::names_in(disk.path());

  const std::string html = "<html>" + std::string(12 << 10, 'r') + "</html>";
  const std::string json = R"({"form":")" + std::string(3 << 10, 'j') + R"("})";
  EXPECT_EQ(refusal([&] { window.write_file(report, html); }), no_room_for(report));
  EXPECT_EQ(refusal([&] { window.write_file(declaration, json); }), no_room_for(declaration));
  qtui::set_next_file_dialog_answer(qtui::from_path(copy));
  EXPECT_EQ(refusal([&] { window.backup_database(); }), no_room_for(copy));
  for (const fs::path& file : {report, declaration, copy})
    EXPECT_EQ(testing::read_file(file), "earlier " + file.string()) << file;
  EXPECT_EQ(testing::names_in(disk.path()), names);

  {
    // In the other languages too.
    const testing::LanguageScope kazakh(1);
    const std::string said = refusal([&] { window.write_file(report, html); });
    EXPECT_EQ(said, no_room_for(report));
    EXPECT_NE(said.find("Дискіде орын жеткіліксіз"), std::string::npos) << said;
  }

  disk.free_room();
  window.write_file(report, html);
  window.write_file(declaration, json);
  EXPECT_EQ(testing::read_file(report), html);
  EXPECT_EQ(testing::read_file(declaration), json);
}

// A save killed at any moment, again and again, leaves under the target the
// earlier content or the new one, whole; what the killed saves left beside it
// goes with the next save.
TEST(Files, ASaveKilledAtAnyMomentLeavesTheEarlierOrTheNewFileWhole) {
  testing::WindowFixture fixture;
  qtui::Window& window = fixture.window();
  testing::TemporaryFolder folder;
  const fs::path target = folder.path() / "FNO-200-2026-4.json";
  const std::string first = std::string(300 << 10, 'a');
  const std::string second = std::string(200 << 10, 'b');
  window.write_file(target, first);
  std::mt19937 random(42);
  for (int round = 0; round < 40; ++round) {
    const pid_t saver = testing::forked_process();
    ASSERT_GE(saver, 0);
    if (saver == 0) {
      // Saves until it is killed; never returns into the tests.
      try {
        for (int save = 0;; ++save) window.write_file(target, save % 2 == 0 ? second : first);
      } catch (...) {
      }
      _exit(1);
    }
    ::usleep(std::uniform_int_distribution<useconds_t>(0, 20'000)(random));
    ::kill(saver, SIGKILL);
    int status = 0;
    ASSERT_EQ(::waitpid(saver, &status, 0), saver);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the saver stopped by itself in round " << round;
    const std::string found = testing::read_file(target);
    ASSERT_TRUE(found == first || found == second) << "round " << round << ": " << found.size() << " bytes";
  }
  window.write_file(target, "last");
  EXPECT_EQ(testing::read_file(target), "last");
  EXPECT_EQ(testing::names_in(folder.path()), std::vector<std::string>{target.filename().string()});
}

// Saving over a file changes its content only: a private file stays private, a
// file others may read stays so, and a link keeps pointing at the file that
// now holds the new content. A new file (a declaration, a payslip) is its
// owner's alone.
TEST(Files, SavingOverAFileKeepsItsModeAndWritesThroughALink) {
  testing::WindowFixture fixture;
  qtui::Window& window = fixture.window();
  testing::TemporaryFolder folder;
  const fs::path payslip = folder.path() / "payslip.html";
  testing::write_file(payslip, "old");
  ::chmod(payslip.c_str(), 0600);
  window.write_file(payslip, "<html>new</html>");
  EXPECT_EQ(testing::read_file(payslip), "<html>new</html>");
  EXPECT_EQ(testing::mode_of(payslip), 0600U);
  ::chmod(payslip.c_str(), 0644);
  window.write_file(payslip, "<html>newer</html>");
  EXPECT_EQ(testing::read_file(payslip), "<html>newer</html>");
  EXPECT_EQ(testing::mode_of(payslip), 0644U);

  const fs::path real = folder.path() / "real.html";
  const fs::path link = folder.path() / "link.html";
  testing::write_file(real, "old");
  ::chmod(real.c_str(), 0640);
  fs::create_symlink(real, link);
  window.write_file(link, "through the link");
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(fs::read_symlink(link), real);
  EXPECT_EQ(testing::read_file(real), "through the link");
  EXPECT_EQ(testing::mode_of(real), 0640U);

  const fs::path fresh = folder.path() / "FNO-910-2026-2.json";
  {
    // Whatever the umask would let others read.
    const mode_t mask = ::umask(022);
    window.write_file(fresh, "new");
    ::umask(mask);
  }
  EXPECT_EQ(testing::mode_of(fresh), 0600U);
  EXPECT_EQ(std::distance(fs::directory_iterator(folder.path()), fs::directory_iterator()), 4);

  // A link to the book is the book.
  fs::create_symlink(fixture.folder() / "books.sqlite3", folder.path() / "book-link.sqlite3");
  EXPECT_EQ(refusal([&] { window.write_file(folder.path() / "book-link.sqlite3", "x"); }),
            translate("Выберите другое имя файла. Этот файл используется программой."));
}

// A link to one of the program's files that is not there yet (ui.ini before the
// first change of language, the book's journal files) would have the bytes
// written into the data folder: it is refused as the files themselves are,
// also at the end of a chain of links or through a linked folder.
TEST(Files, LinksToTheProgramsFilesThatDoNotExistYetAreRefused) {
  testing::WindowFixture fixture;
  qtui::Window& window = fixture.window();
  const fs::path data = fixture.folder();
  ASSERT_FALSE(fs::exists(data / "ui.ini"));
  ASSERT_FALSE(fs::exists(data / "books.sqlite3-journal"));
  const std::vector<std::string> data_names = testing::names_in(data);
  const std::string refused = translate("Выберите другое имя файла. Этот файл используется программой.");
  testing::TemporaryFolder save;
  const fs::path folder = save.path();
  fs::create_directories(folder / "other");
  fs::create_symlink(data / "ui.ini", folder / "direct.html");
  fs::create_symlink(fs::relative(data, folder) / "ui.ini", folder / "relative.html");
  fs::create_symlink(folder / "other" / "hop.html", folder / "chain.html");
  fs::create_symlink(folder / "last.html", folder / "other" / "hop.html");
  fs::create_symlink(data / "books.sqlite3-journal", folder / "last.html");
  fs::create_symlink(data, folder / "data");
  fs::create_symlink(folder / "data", folder / "other" / "data-again");
  fs::create_symlink(folder / "other" / "data-again" / "books.sqlite3-wal", folder / "via-folder.html");
  // Up from where the linked folder leads, then down into the data folder again.
  fs::create_symlink(fs::path("data-again") / ".." / data.filename() / "books.sqlite3-shm", folder / "other" / "dotted.html");
  const fs::path targets[] = {folder / "direct.html",         folder / "relative.html",
                              folder / "chain.html",          folder / "other" / "hop.html",
                              folder / "via-folder.html",     folder / "other" / "data-again" / "ui.ini",
                              folder / "other" / "dotted.html"};
  for (const fs::path& target : targets) {
    EXPECT_EQ(refusal([&] { window.write_file(target, "<html>report</html>"); }), refused) << target;
    EXPECT_TRUE(same_file(target, data / "ui.ini") || same_file(target, data / "books.sqlite3-journal") ||
                same_file(target, data / "books.sqlite3-wal") || same_file(target, data / "books.sqlite3-shm"))
        << target;
  }
  qtui::set_next_file_dialog_answer(qtui::from_path(folder / "chain.html"));
  EXPECT_EQ(refusal([&] { window.backup_database(); }), refused);
  EXPECT_EQ(testing::names_in(data), data_names);

  // A loop of links leads nowhere: the save fails and writes nothing.
  fs::create_symlink(folder / "loop-b", folder / "loop-a");
  fs::create_symlink(folder / "loop-a", folder / "loop-b");
  EXPECT_EQ(refusal([&] { window.write_file(folder / "loop-a", "x"); }),
            translate("Не удалось сохранить файл. Проверьте доступ к выбранной папке."));

  // A link to a new file anywhere else is written through: the file appears where it points.
  fs::create_symlink(folder / "other" / "new.html", folder / "new-link.html");
  window.write_file(folder / "new-link.html", "through the link");
  EXPECT_TRUE(fs::is_symlink(folder / "new-link.html"));
  EXPECT_EQ(testing::read_file(folder / "other" / "new.html"), "through the link");
  EXPECT_EQ(testing::names_in(data), data_names);
}

// ".." after a linked folder goes up from the folder the link names, as the
// system takes it, not from the link's own name: the bytes go where the check looked.
TEST(Files, ASaveGoesWhereTheLinksLeadAsTheSystemFollowsThem) {
  testing::WindowFixture fixture;
  qtui::Window& window = fixture.window();
  const fs::path data = fixture.folder();
  testing::TemporaryFolder elsewhere;
  fs::create_directories(elsewhere.path() / "deep");
  fs::create_symlink(elsewhere.path() / "deep", data / "linked");
  fs::create_symlink("../ui.ini", elsewhere.path() / "deep" / "up.html");
  window.write_file(data / "linked" / "up.html", "report");
  EXPECT_EQ(testing::read_file(elsewhere.path() / "ui.ini"), "report");
  EXPECT_FALSE(fs::exists(data / "ui.ini"));
}

TEST(Files, ImportFileReadsAtMostTwentyFiveMillionBytes) {
  testing::TemporaryFolder folder;
  const fs::path exact = folder.path() / "exact.csv";
  testing::write_file(exact, "");
  fs::resize_file(exact, 25'000'000);
  const std::string bytes = qtui::read_import_file(exact);
  EXPECT_EQ(bytes.size(), 25'000'000U);

  const fs::path over = folder.path() / "over.csv";
  testing::write_file(over, "");
  fs::resize_file(over, 25'000'001);
  EXPECT_EQ(refusal([&] { qtui::read_import_file(over); }), translate("Разделите экспорт Kaspi на файлы до 25 МБ."));

  EXPECT_EQ(refusal([&] { qtui::read_import_file(folder.path() / "absent.csv"); }),
            translate("Не удалось прочитать выбранный файл."));
  EXPECT_EQ(refusal([&] { qtui::read_import_file(folder.path()); }), translate("Не удалось прочитать выбранный файл."));
  testing::write_file(folder.path() / "empty.csv", "");
  EXPECT_EQ(qtui::read_import_file(folder.path() / "empty.csv"), "");
}

TEST(Files, BackupCopyIsSavedWhereTheDialogSays) {
  testing::WindowFixture fixture;
  testing::write_small_book(fixture.app());
  qtui::Window& window = fixture.window();
  testing::TemporaryFolder folder;
  const fs::path target = folder.path() / "Копия книги.sqlite3";
  qtui::set_next_file_dialog_answer(qtui::from_path(target));
  window.backup_database();
  const std::string bytes = testing::read_file(target);
  ASSERT_GT(bytes.size(), 16U);
  EXPECT_EQ(bytes.substr(0, 16), std::string("SQLite format 3\0", 16));
  EXPECT_EQ(testing::find<QLabel>(window, "message")->text(), qtui::tr("Резервная копия сохранена."));

  // The copy is a book of its own with the operations and the rules cache table.
  sqlite3* copy = nullptr;
  ASSERT_EQ(sqlite3_open_v2(target.c_str(), &copy, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
  const auto count = [&](const char* sql) {
    sqlite3_stmt* statement = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(copy, sql, -1, &statement, nullptr), SQLITE_OK) << sql;
    const int rows = sqlite3_step(statement) == SQLITE_ROW ? sqlite3_column_int(statement, 0) : -1;
    sqlite3_finalize(statement);
    return rows;
  };
  EXPECT_EQ(count("SELECT COUNT(*) FROM operations"), 4);
  EXPECT_EQ(count("SELECT COUNT(*) FROM tamerix_backup_rules WHERE id = 1"), 1);
  sqlite3_close(copy);

  // A cancelled dialog saves nothing and says nothing.
  window.show_message("");
  qtui::set_next_file_dialog_answer(QString());
  window.backup_database();
  EXPECT_TRUE(testing::find<QLabel>(window, "message")->isHidden());
}

// The backup copy holds the whole book: its owner alone may read it, also
// where it replaces a file that others could read.
TEST(Files, TheBackupCopyIsReadableByItsOwnerAlone) {
  testing::WindowFixture fixture;
  qtui::Window& window = fixture.window();
  testing::TemporaryFolder folder;
  const fs::path fresh = folder.path() / "new.sqlite3";
  const fs::path over = folder.path() / "old.sqlite3";
  testing::write_file(over, "an older copy");
  ::chmod(over.c_str(), 0644);
  for (const fs::path& target : {fresh, over}) {
    qtui::set_next_file_dialog_answer(qtui::from_path(target));
    window.backup_database();
    EXPECT_EQ(testing::mode_of(target), 0600U) << target;
    EXPECT_EQ(testing::read_file(target).substr(0, 15), "SQLite format 3") << target;
  }
  EXPECT_EQ(std::distance(fs::directory_iterator(folder.path()), fs::directory_iterator()), 2);
}

TEST(Files, BackupDialogSuggestsTheNameAndItsSuffix) {
  testing::WindowFixture fixture;
  qtui::Window& window = fixture.window();
  window.period_end = "2026-06-30";
  testing::TemporaryFolder folder;
  QString suggested;
  QString title;
  testing::answer_next_modal([&](QWidget* modal) {
    auto* dialog = qobject_cast<QFileDialog*>(modal);
    ASSERT_NE(dialog, nullptr);
    title = dialog->windowTitle();
    auto* name = dialog->findChild<QLineEdit*>("fileNameEdit");
    ASSERT_NE(name, nullptr);
    suggested = name->text();
    EXPECT_EQ(dialog->defaultSuffix(), QString::fromUtf8("sqlite3"));
    EXPECT_TRUE(dialog->testOption(QFileDialog::DontUseNativeDialog));
    dialog->setDirectory(qtui::from_path(folder.path()));
    name->setText(QString::fromUtf8("копия"));
    QMetaObject::invokeMethod(dialog, "accept", Qt::DirectConnection);
  });
  window.backup_database();
  EXPECT_EQ(title, qtui::tr("Сохранить файл"));
  EXPECT_EQ(suggested.toStdString(), translate("Тамерикс") + " — 2026-06-30.sqlite3");
  EXPECT_TRUE(fs::exists(folder.path() / "копия.sqlite3"));
}

}  // namespace
}  // namespace soleprop
