#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <limits>
#include <thread>

#include "book_fixture.h"
#include "own_mounts.h"
#include "storage/sqlite_access.h"
#include "translation/message_fields.h"
#include "wait_checks.h"

namespace {

// Runs once, at the next flock of this program: that is, between the making of
// a file and its claim.
std::function<void()> before_claim;
std::atomic<bool> before_claim_armed{false};

}  // namespace

extern "C" int flock(int fd, int operation) noexcept {
  static const auto next = reinterpret_cast<int (*)(int, int)>(dlsym(RTLD_NEXT, "flock"));
  if (before_claim_armed.exchange(false)) before_claim();
  return next(fd, operation);
}

namespace soleprop {
namespace {

using testing::BookFolder;
using testing::RawBook;
using testing::thrown_text;

bool table_exists_in(const RawBook& book, const std::string& name) {
  return !book.value("SELECT 1 FROM sqlite_master WHERE type='table' AND name='" + name + "'").empty();
}

std::vector<std::string> files_in(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

TEST(Backup, TheCopyHoldsTheWholeBookAndTheRulesCache) {
  BookFolder book;
  book.book->save("operations", {{"amount", 5}}, 0, false);
  const std::string bytes = book.book->backup();
  EXPECT_EQ(files_in(book.folder.path()), std::vector<std::string>{"books.sqlite3"});
  EXPECT_EQ(bytes.substr(0, 16), std::string("SQLite format 3\0", 16));

  const auto copy_folder = book.folder.path() / "copy";
  std::filesystem::create_directory(copy_folder);
  testing::write_file(copy_folder / "books.sqlite3", bytes);
  {
    RawBook copy(copy_folder / "books.sqlite3");
    EXPECT_EQ(copy.rows("SELECT id,cache FROM tamerix_backup_rules"),
              (std::vector<std::vector<std::string>>{{"1", "{}"}}));
    EXPECT_EQ(copy.value("SELECT payload FROM operations"), R"({"amount":5})");
    EXPECT_EQ(copy.value("SELECT COUNT(*) FROM sqlite_master"),
              std::to_string(book.raw().count("sqlite_master") + 1));
    EXPECT_EQ(copy.value("PRAGMA integrity_check"), "ok");
  }
  EXPECT_FALSE(table_exists_in(book.raw(), "tamerix_backup_rules"));

  testing::write_file(book.folder.path() / "rules-cache.json", "{\n  \"public\": {\"2026\": {\"mrp\": 4325}}\n}");
  testing::write_file(copy_folder / "books.sqlite3", book.book->backup());
  EXPECT_EQ(RawBook(copy_folder / "books.sqlite3").value("SELECT cache FROM tamerix_backup_rules"),
            R"({"public":{"2026":{"mrp":4325}}})");
}

// A second copy of the program starting in the moment between the making of the
// temporary copy and its claim removes it as a leftover; the backup goes on
// under a new name and leaves nothing behind.
TEST(Backup, ACopyTakenForALeftoverBeforeItsClaimIsMadeAgain) {
  BookFolder book;
  book.book->save("operations", {{"amount", 5}}, 0, false);
  bool started = false;
  before_claim = [&] {
    started = true;
    // The book and the new copy.
    EXPECT_EQ(files_in(book.folder.path()).size(), 2u);
    Database second(book.folder.path());
    EXPECT_EQ(files_in(book.folder.path()), std::vector<std::string>{"books.sqlite3"});
  };
  before_claim_armed = true;
  std::string bytes;
  ASSERT_EQ(thrown_text<std::exception>([&] { bytes = book.book->backup(); }), "<no exception>");
  before_claim_armed = false;
  EXPECT_TRUE(started);
  EXPECT_EQ(files_in(book.folder.path()), std::vector<std::string>{"books.sqlite3"});
  const auto copy_folder = book.folder.path() / "copy";
  std::filesystem::create_directory(copy_folder);
  testing::write_file(copy_folder / "books.sqlite3", bytes);
  EXPECT_EQ(RawBook(copy_folder / "books.sqlite3").value("SELECT payload FROM operations"), R"({"amount":5})");
}

// A pipe named like a leftover copy, with a journal beside it, is never waited
// on: the book opens and backs up, and the pipe and its journal stay.
TEST(Backup, ALeftoverThatIsAPipeHoldsUpNeitherTheStartNorTheBackup) {
  testing::TemporaryFolder folder;
  const std::string pipe = "backup-0123456789abcdef0123456789abcdef0123456789abcdef.tmp";
  ASSERT_EQ(mkfifo((folder.path() / pipe).c_str(), 0600), 0);
  testing::write_file(folder.path() / (pipe + "-journal"), "x");
  // A start that waits on the pipe never ends: the alarm ends the test program.
  alarm(10);
  {
    Database book(folder.path());
    EXPECT_EQ(book.backup().substr(0, 16), std::string("SQLite format 3\0", 16));
  }
  alarm(0);
  EXPECT_EQ(files_in(folder.path()), (std::vector<std::string>{pipe, pipe + "-journal", "books.sqlite3"}));
}

// Another process commits a setting and its audit row over and over, 0.2 ms
// apart: each backup waits its turn and holds one version of the book.
TEST(Backup, ABackupBesideAProcessThatKeepsCommittingHoldsOneVersionOfTheBook) {
  testing::TemporaryFolder folder;
  // The writer begins once the book is open here, says on `ready` when it has
  // committed a first time, and stops when this end of `control` closes.
  int control[2];
  int ready[2];
  ASSERT_EQ(pipe(control), 0);
  ASSERT_EQ(pipe(ready), 0);
  const pid_t writer = testing::forked_process();
  if (writer == 0) {
    close(control[1]);
    close(ready[0]);
    int status = 0;
    char byte = 0;
    try {
      if (read(control[0], &byte, 1) != 1) _exit(2);
      fcntl(control[0], F_SETFL, O_NONBLOCK);
      RawBook other(folder.path() / "books.sqlite3");
      for (int i = 0; read(control[0], &byte, 1) < 0; ++i) {
        const std::string key = "'other" + std::to_string(i) + "'";
        other.exec("BEGIN IMMEDIATE; INSERT INTO settings VALUES(" + key + ",'1'); " +
                   "INSERT INTO audit(subject,before,after) VALUES(" + key + ",'','1'); COMMIT");
        if (i == 0) (void)!write(ready[1], "r", 1);
        usleep(200);
      }
    } catch (...) {
      status = 3;
    }
    _exit(status);
  }
  ASSERT_GT(writer, 0);
  close(control[0]);
  close(ready[1]);
  Database book(folder.path());
  char byte = 0;
  ASSERT_EQ(write(control[1], "g", 1), 1);
  ASSERT_EQ(read(ready[0], &byte, 1), 1);

  const auto copy_folder = folder.path() / "copy";
  std::filesystem::create_directory(copy_folder);
  std::int64_t committed = 0;
  for (int i = 0; i < 10; ++i) {
    std::string bytes;
    EXPECT_EQ(thrown_text<std::exception>([&] { bytes = book.backup(); }), "<no exception>") << "backup " << i;
    if (bytes.empty()) break;
    testing::write_file(copy_folder / "books.sqlite3", bytes);
    const RawBook copy(copy_folder / "books.sqlite3");
    EXPECT_EQ(copy.value("PRAGMA integrity_check"), "ok");
    const std::int64_t settings = std::stoll(copy.value("SELECT COUNT(*) FROM settings WHERE id GLOB 'other*'"));
    EXPECT_EQ(std::stoll(copy.value("SELECT COUNT(*) FROM audit WHERE subject GLOB 'other*'")), settings);
    EXPECT_GE(settings, committed);
    committed = settings;
  }
  close(control[1]);
  close(ready[0]);
  int status = 0;
  waitpid(writer, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_GT(committed, 0);
  EXPECT_EQ(files_in(folder.path()), (std::vector<std::string>{"books.sqlite3", "copy"}));
}

// Held elsewhere beyond the bound, the copy gives up as incomplete; the
// connection it read from waits for locks again afterwards.
TEST(Backup, ACopyOfABookHeldElsewhereBeyondTheBoundIsIncomplete) {
  BookFolder book;
  testing::write_file(book.folder.path() / "copy.sqlite3", "");
  const RawBook from(book.file());
  const RawBook to(book.folder.path() / "copy.sqlite3");
  const RawBook holder(book.file());
  holder.exec("BEGIN EXCLUSIVE");
  // The connection's own wait for locks would last for ever, and the holder
  // lets go only at the watchdog's limit: a copy that waited beyond its bound,
  // in that wait or in a loop of its own, would end complete.
  sqlite3_busy_timeout(from.connection(), std::numeric_limits<int>::max());
  const auto started = std::chrono::steady_clock::now();
  {
    const testing::Watchdog watchdog(std::chrono::seconds(120), [&] { holder.exec("ROLLBACK"); });
    EXPECT_EQ(copy_pages(from.connection(), to.connection(), std::chrono::milliseconds(200)), PageCopy::incomplete);
    ASSERT_FALSE(watchdog.fired());
  }
  EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(200));

  std::string failure = "<not written>";
  std::thread write(
      [&] { failure = thrown_text<std::exception>([&] { from.exec("INSERT INTO settings VALUES('x','1')"); }); });
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  holder.exec("ROLLBACK");
  write.join();
  EXPECT_EQ(failure, "<no exception>");
}

TEST(Backup, AFailedCopyLeavesNoTemporaryFileAndTheBookUnchanged) {
  BookFolder book;
  // A view under the copy's table name makes writing the rules cache fail.
  book.raw().exec("CREATE VIEW tamerix_backup_rules AS SELECT 1 AS id, '' AS cache");
  const std::string before = testing::read_file(book.file());
  EXPECT_EQ(thrown_text<std::runtime_error>([&] { book.book->backup(); }).rfind("Ошибка базы: ", 0), 0u);
  EXPECT_EQ(files_in(book.folder.path()), std::vector<std::string>{"books.sqlite3"});
  EXPECT_EQ(testing::read_file(book.file()), before);
}

}  // namespace
}  // namespace soleprop

namespace soleprop {
namespace {

TEST(Backup, ACopyPutInPlaceOfTheBookGivesBackItsRulesCacheAtTheNextOpen) {
  testing::BookFolder book;
  book.book->save("operations", {{"amount", 5}}, 0, false);
  const json cache = {{"public", {{"2026", {{"mrp", 4325}}}}}, {"status", {{"message", "Проверено"}}}};
  testing::write_file(book.folder.path() / "rules-cache.json", cache.dump(2));
  const std::string bytes = book.book->backup();

  testing::TemporaryFolder restored;
  testing::write_file(restored.path() / "books.sqlite3", bytes);
  // The cache cannot be written yet: the book opens all the same and keeps the
  // copy's table for the next start.
  std::filesystem::create_directories(restored.path() / "rules-cache.json" / "in-the-way");
  {
    Database opened(restored.path());
    EXPECT_EQ(opened.list("operations").size(), 1u);
  }
  EXPECT_EQ(testing::RawBook(restored.path() / "books.sqlite3").count("tamerix_backup_rules"), 1);

  std::filesystem::remove_all(restored.path() / "rules-cache.json");
  { Database opened(restored.path()); }
  EXPECT_EQ(json::parse(testing::read_file(restored.path() / "rules-cache.json")), cache);
  EXPECT_EQ(testing::RawBook(restored.path() / "books.sqlite3")
                .value("SELECT COUNT(*) FROM sqlite_master WHERE name='tamerix_backup_rules'"),
            "0");
  EXPECT_EQ(testing::RawBook(restored.path() / "books.sqlite3").value("SELECT payload FROM operations"),
            R"({"amount":5})");
}

// A copy whose rules cache is nested deeper than any the program writes holds a
// damaged cache: the book opens, the cache is dropped and nothing is written.
TEST(Backup, ACopysCacheNestedTooDeepIsDroppedAsADamagedOne) {
  testing::BookFolder book;
  testing::write_file(book.folder.path() / "rules-cache.json", json{{"status", {{"message", "x"}}}}.dump(2));
  const std::string bytes = book.book->backup();
  testing::TemporaryFolder restored;
  testing::write_file(restored.path() / "books.sqlite3", bytes);
  testing::RawBook(restored.path() / "books.sqlite3")
      .exec("UPDATE tamerix_backup_rules SET cache='" + testing::nested_objects(1'000'000) + "'");
  { Database opened(restored.path()); }
  EXPECT_FALSE(std::filesystem::exists(restored.path() / "rules-cache.json"));
  EXPECT_EQ(testing::RawBook(restored.path() / "books.sqlite3")
                .value("SELECT COUNT(*) FROM sqlite_master WHERE name='tamerix_backup_rules'"),
            "0");
}

// A copy that would grow past the file-size limit of the process is refused
// as such, in every folder alike (the limit is the process's), and leaves
// nothing behind.
TEST(Backup, ACopyPastTheFileSizeLimitIsRefusedAsSuch) {
  BookFolder book;
  for (int i = 0; i < 20; ++i) book.book->save("operations", {{"amount", i}, {"note", std::string(2000, 'n')}}, 0, false);
  testing::TemporaryFolder spare;
  const std::string result = testing::in_child_process([&] {
    rlimit limit{};
    getrlimit(RLIMIT_FSIZE, &limit);
    limit.rlim_cur = 16 << 10;
    setrlimit(RLIMIT_FSIZE, &limit);
    return thrown_text<std::runtime_error>([&] { book.book->backup(spare.path()); });
  });
  EXPECT_EQ(result,
            "Резервная копия не создана: книга больше ограничения размера файлов, заданного для программы. Снимите "
            "ограничение и повторите.");
  EXPECT_EQ(files_in(book.folder.path()), std::vector<std::string>{"books.sqlite3"});
  EXPECT_EQ(files_in(spare.path()), std::vector<std::string>{});
}


// Where the data folder has no room for the temporary copy or may not be
// written, the copy is made beside its target, and nothing is left in either
// folder; where neither can hold it, the message names both and what each lacks.
TEST(Backup, ADataFolderThatCannotHoldTheCopyMakesItBesideTheTarget) {
  enum State { roomy, full, short_of_room, read_only };
  struct Case {
    State data, target;
    bool spare;
    std::string expected;  // the message, with {0} the data folder and {1} the target's
  };
  const std::string saved = "saved";
  const Case cases[] = {
      {full, roomy, true, saved},
      {short_of_room, roomy, true, saved},
      {read_only, roomy, true, saved},
      {full, full, true,
       "Для резервной копии нет места ни в папке данных «{0}», ни в папке «{1}». Освободите место и повторите."},
      {read_only, read_only, true,
       "Для резервной копии нельзя записывать ни в папку данных «{0}», ни в папку «{1}». Выберите папку, открытую "
       "для записи."},
      {full, read_only, true,
       "Для резервной копии нет места в папке данных «{0}», а в папку «{1}» нельзя записывать. Освободите место "
       "или выберите другую папку."},
      {read_only, full, true,
       "Для резервной копии нельзя записывать в папку данных «{0}», а в папке «{1}» нет места. Освободите место "
       "или выберите другую папку."},
      {full, roomy, false, "Для резервной копии нет места в папке данных «{0}». Освободите место и повторите."},
  };
  for (const Case& c : cases) {
    testing::TemporaryFolder root;
    const auto data = root.path() / "data";
    const auto target = root.path() / "target";
    std::filesystem::create_directories(target);
    const auto copy_file = root.path() / "copy.sqlite3";
    const std::string result = testing::mounts::with_own_mounts([&] {
      using namespace testing::mounts;
      if ((c.data != roomy && c.data != read_only && !mount_small_disk(data, 1024)) || (c.target == full && !mount_small_disk(target, 64))) {
        return std::string(skipped);
      }
      {
        Database book(data);
        book.save("operations", {{"amount", 5}}, 0, false);
      }
      if ((c.data == read_only && !mount_read_only(data)) || (c.target == read_only && !mount_read_only(target))) {
        return std::string(skipped);
      }
      Database book(data);
      if (c.data == full) fill_disk(data);
      // Room for some of the book's pages, not all of them.
      if (c.data == short_of_room) fill_disk(data, std::filesystem::file_size(data / "books.sqlite3") / 2);
      if (c.target == full) fill_disk(target);
      std::string report = testing::thrown_text<std::runtime_error>([&] {
        testing::write_file(copy_file, book.backup(c.spare ? target : std::filesystem::path()));
        throw std::runtime_error("saved");
      });
      for (const auto& folder : {data, target}) {
        for (const std::string& name : testing::names_in(folder)) {
          if (name.starts_with("backup-")) report += "\nleft: " + name;
        }
      }
      return report;
    });
    SKIP_WHEN_SKIPPED(result);
    const std::string expected =
        fill_message(c.expected, {data.lexically_normal().string(), target.lexically_normal().string()});
    EXPECT_EQ(result, expected) << c.data << " " << c.target;
    if (expected == saved) {
      EXPECT_EQ(RawBook(copy_file).value("SELECT payload FROM operations"), R"({"amount":5})");
      EXPECT_TRUE(table_exists_in(RawBook(copy_file), "tamerix_backup_rules"));
    }
  }
}

}  // namespace
}  // namespace soleprop
