#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <functional>

#include "book_fixture.h"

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

}  // namespace
}  // namespace soleprop
