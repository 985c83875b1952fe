// The data folder, the book, its journal and the backup's temporary copy are
// their user's alone, and a backup cut short leaves nothing for good.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <optional>
#include <thread>

#include "core/parallel_parts.h"
#include "book_fixture.h"

namespace soleprop {
namespace {

namespace fs = std::filesystem;
using testing::mode_of;
using testing::names_in;
using testing::RawBook;
using testing::TemporaryFolder;

// The first file of the folder whose name begins with `prefix`, waiting up to ten seconds for one.
std::optional<fs::path> wait_for_file(const fs::path& folder, std::string_view prefix) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  do {
    for (const auto& entry : fs::directory_iterator(folder)) {
      if (entry.path().filename().string().starts_with(prefix)) return entry.path();
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  } while (std::chrono::steady_clock::now() < until);
  return std::nullopt;
}

TEST(PrivateFiles, TheFolderTheBookAndItsJournalAreTheUsersAlone) {
  TemporaryFolder root;
  const fs::path folder = root.path() / "Tamerix";
  const fs::path file = folder / "books.sqlite3";
  { Database book(folder); }
  EXPECT_EQ(mode_of(folder), 0700u);
  EXPECT_EQ(mode_of(file), 0600u);

  // A book an earlier version left open to all is closed at the next open; the
  // folder the user set keeps its mode.
  fs::permissions(folder, fs::perms(0755));
  fs::permissions(file, fs::perms(0644));
  Database book(folder);
  book.save("operations", {{"amount", 5}}, 0, false);
  EXPECT_EQ(mode_of(file), 0600u);
  EXPECT_EQ(mode_of(folder), 0755u);

  // SQLite gives the journal of a write the book's mode.
  RawBook other(file);
  other.exec("BEGIN IMMEDIATE");
  other.exec("INSERT INTO audit(subject,before,after) VALUES('test','','')");
  ASSERT_TRUE(fs::exists(folder / "books.sqlite3-journal"));
  EXPECT_EQ(mode_of(folder / "books.sqlite3-journal"), 0600u);
  other.exec("ROLLBACK");
}

TEST(PrivateFiles, AFolderThatCannotBeMadeIsOurOwnMessage) {
  TemporaryFolder root;
  testing::write_file(root.path() / "file", "x");
  const fs::path folder = root.path() / "file" / "Tamerix";
  EXPECT_EQ(testing::thrown_text<std::runtime_error>([&] { Database book(folder); }),
            "Не удалось создать папку данных «" + folder.string() + "».");
}

// While another connection holds the book, the copy waits for it with its
// temporary file already made; that file is the user's alone, and a second
// start on the same book meanwhile (another copy of the program) leaves it be.
TEST(PrivateFiles, TheBackupsTemporaryCopyIsTheUsersAloneAndNoStartTakesIt) {
  testing::BookFolder book;
  book.book->save("operations", {{"amount", 5}}, 0, false);
  RawBook holder(book.file());
  holder.exec("BEGIN EXCLUSIVE");
  std::string bytes;
  std::string failure;
  std::thread copying([&] {
    try {
      bytes = book.book->backup();
    } catch (const std::exception& error) {
      failure = error.what();
    }
  });
  const auto temporary = wait_for_file(book.folder.path(), "backup-");
  // The second start clears leftovers first, then waits for the book as well.
  std::thread starting([&] { Database second(book.folder.path()); });
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  if (temporary) {
    EXPECT_EQ(mode_of(*temporary), 0600u);
    EXPECT_TRUE(fs::exists(*temporary));
  }
  holder.exec("ROLLBACK");
  copying.join();
  starting.join();
  ASSERT_TRUE(temporary.has_value());
  EXPECT_EQ(failure, "");
  EXPECT_EQ(bytes.substr(0, 16), std::string("SQLite format 3\0", 16));
  EXPECT_EQ(names_in(book.folder.path()), std::vector<std::string>{"books.sqlite3"});
}

// A backup killed midway leaves its temporary copy; the next start removes it,
// and the next backup removes what was left after the start. Files of other
// names stay, however alike.
TEST(PrivateFiles, TemporariesOfABackupCutShortGoAtTheNextStartOrBackup) {
  TemporaryFolder folder;
  { Database created(folder.path()); }
  std::optional<fs::path> left;
  {
    // The child opens the book, then backs it up once the parent holds it.
    int opened[2];
    int held[2];
    ASSERT_EQ(pipe(opened), 0);
    ASSERT_EQ(pipe(held), 0);
    const pid_t child = forked_beside_helpers([] { return static_cast<int>(fork()); });
    if (child == 0) {
      char signal = 0;
      try {
        Database book(folder.path());
        (void)!write(opened[1], "o", 1);
        (void)!read(held[0], &signal, 1);
        book.backup();
      } catch (...) {
      }
      _exit(0);
    }
    ASSERT_GT(child, 0);
    char signal = 0;
    ASSERT_EQ(read(opened[0], &signal, 1), 1);
    RawBook holder(folder.path() / "books.sqlite3");
    holder.exec("BEGIN EXCLUSIVE");
    ASSERT_EQ(write(held[1], "h", 1), 1);
    left = wait_for_file(folder.path(), "backup-");
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    holder.exec("ROLLBACK");
    for (const int end : {opened[0], opened[1], held[0], held[1]}) close(end);
  }
  ASSERT_TRUE(left.has_value());
  ASSERT_TRUE(fs::exists(*left));

  const std::string hex = "0123456789abcdef0123456789abcdef0123456789abcdef";
  const std::string upper = "0123456789ABCDEF0123456789ABCDEF0123456789ABCDEF";
  const std::vector<std::string> leftovers = {left->filename().string() + "-journal", "backup-" + hex + ".tmp",
                                              "backup-" + hex + ".tmp-journal"};
  const std::vector<std::string> others = {"backup-" + hex.substr(1) + ".tmp", "backup-" + upper + ".tmp",
                                           "backup-" + hex + ".tmp.old", "backup-" + hex + "0.tmp",
                                           "my-backup-" + hex + ".tmp", "backup-" + hex + ".tmp-wal"};
  const auto plant = [&] {
    for (const auto& name : leftovers) testing::write_file(folder.path() / name, "x");
    for (const auto& name : others) testing::write_file(folder.path() / name, "x");
  };
  plant();
  fs::create_directory(folder.path() / ("backup-" + hex.substr(0, 47) + "0.tmp"));
  std::vector<std::string> kept = others;
  kept.push_back("backup-" + hex.substr(0, 47) + "0.tmp");
  kept.push_back("books.sqlite3");
  std::sort(kept.begin(), kept.end());

  Database book(folder.path());
  EXPECT_FALSE(fs::exists(*left));
  EXPECT_EQ(names_in(folder.path()), kept);
  plant();
  book.backup();
  EXPECT_EQ(names_in(folder.path()), kept);
}

}  // namespace
}  // namespace soleprop
