// The data folder, the book, its journal and the backup's temporary copy are
// their user's alone, and a backup cut short leaves nothing for good.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <iostream>
#include <optional>
#include <thread>

#include "book_fixture.h"
#include "own_mounts.h"
#include "platform/file_claim.h"

namespace soleprop {
namespace {

namespace fs = std::filesystem;
using testing::mode_of;
using testing::names_in;
using testing::RawBook;
using testing::TemporaryFolder;

// The temporary copy that a backup in process `process` holds open in
// `folder` once it has no name there any more (as /proc/<process>/fd/N, which
// leads to the file itself), waiting up to a minute for one.
std::optional<fs::path> wait_for_unnamed_copy(pid_t process, const fs::path& folder) {
  const std::string prefix = (folder / "backup-").string();
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  do {
    std::error_code error;
    for (fs::directory_iterator entry("/proc/" + std::to_string(process) + "/fd", error), end; !error && entry != end;
         entry.increment(error)) {
      std::error_code unreadable;
      const std::string target = fs::read_symlink(entry->path(), unreadable).string();
      if (!unreadable && target.starts_with(prefix) && target.ends_with(".tmp (deleted)")) return entry->path();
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
// temporary file already made and already without a name: nothing of it is
// in the folder, whatever ends the process then. The file is the user's
// alone, and a second start on the same book meanwhile (another copy of the
// program) leaves it be.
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
  const auto temporary = wait_for_unnamed_copy(::getpid(), book.folder.path());
  // The second start clears leftovers first, then waits for the book as well.
  std::thread starting([&] { Database second(book.folder.path()); });
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  if (temporary) EXPECT_EQ(mode_of(*temporary), 0600u);
  EXPECT_EQ(names_in(book.folder.path()), std::vector<std::string>{"books.sqlite3"});
  holder.exec("ROLLBACK");
  copying.join();
  starting.join();
  ASSERT_TRUE(temporary.has_value());
  EXPECT_EQ(failure, "");
  EXPECT_EQ(bytes.substr(0, 16), std::string("SQLite format 3\0", 16));
  EXPECT_EQ(names_in(book.folder.path()), std::vector<std::string>{"books.sqlite3"});
}

// Backs the book of `data` up into `spare` in a child process, kills it while
// the copy is being made (waiting for a book that another connection holds)
// and gives the names left in `spare`; `prepare` runs in the child first.
std::vector<std::string> names_after_a_killed_backup(const fs::path& data, const fs::path& spare,
                                                     const std::function<bool()>& prepare = [] { return true; }) {
  int opened[2];
  int held[2];
  if (pipe(opened) != 0 || pipe(held) != 0) return {"<no pipe>"};
  const pid_t child = testing::forked_process();
  if (child == 0) {
    char signal = 0;
    try {
      if (!prepare()) _exit(0);
      Database book(data);
      (void)!write(opened[1], "o", 1);
      (void)!read(held[0], &signal, 1);
      book.backup(spare);
    } catch (...) {
    }
    _exit(0);
  }
  std::vector<std::string> names = {"<the child did not open the book>"};
  char signal = 0;
  if (read(opened[0], &signal, 1) == 1) {
    RawBook holder(data / "books.sqlite3");
    holder.exec("BEGIN EXCLUSIVE");
    (void)!write(held[1], "h", 1);
    const bool copying = wait_for_unnamed_copy(child, spare).has_value();
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    holder.exec("ROLLBACK");
    names = copying ? names_in(spare) : std::vector<std::string>{"<no copy was made>"};
  } else {
    waitpid(child, nullptr, 0);
  }
  for (const int end : {opened[0], opened[1], held[0], held[1]}) close(end);
  return names;
}

// A backup killed midway leaves nothing, in the data folder or, where that
// cannot hold the copy, beside the target; what an earlier version or a kill
// in the moment before the copy lost its name left goes at the next start or
// backup to that folder. Files of other names stay, however alike, and so
// does a copy that another backup is making.
TEST(PrivateFiles, ABackupCutShortLeavesNothingForGood) {
  TemporaryFolder folder;
  { Database created(folder.path()); }
  EXPECT_EQ(names_after_a_killed_backup(folder.path(), folder.path()),
            std::vector<std::string>{"books.sqlite3"});

  TemporaryFolder spare;
  const fs::path data = spare.path() / "data";
  const fs::path target = spare.path() / "target";
  fs::create_directories(target);
  { Database created(data); }
  const std::vector<std::string> beside = names_after_a_killed_backup(data, target, [&] {
    return testing::mounts::own_mounts() && testing::mounts::mount_read_only(data);
  });
  if (beside == std::vector<std::string>{"<the child did not open the book>"}) {
    std::cout << "[ SKIPPED  ] beside the target: the machine gives no mounts of a test's own\n";
  } else {
    EXPECT_EQ(beside, std::vector<std::string>{});
  }

  const std::string hex = "0123456789abcdef0123456789abcdef0123456789abcdef";
  const std::string other_hex = "fedcba9876543210fedcba9876543210fedcba9876543210";
  const std::string upper = "0123456789ABCDEF0123456789ABCDEF0123456789ABCDEF";
  const std::vector<std::string> leftovers = {"backup-" + hex + ".tmp", "backup-" + hex + ".tmp-journal",
                                              "backup-" + other_hex + ".tmp-journal"};
  const std::vector<std::string> others = {"backup-" + hex.substr(1) + ".tmp", "backup-" + upper + ".tmp",
                                           "backup-" + hex + ".tmp.old", "backup-" + hex + "0.tmp",
                                           "my-backup-" + hex + ".tmp", "backup-" + hex + ".tmp-wal"};
  const std::string claimed = "backup-" + std::string(48, 'a') + ".tmp";
  const auto plant = [&](const fs::path& place) {
    for (const auto& name : leftovers) testing::write_file(place / name, "x");
    for (const auto& name : others) testing::write_file(place / name, "x");
  };
  for (const fs::path& place : {folder.path(), target}) {
    plant(place);
    fs::create_directory(place / ("backup-" + hex.substr(0, 47) + "0.tmp"));
  }
  std::vector<std::string> kept = others;
  kept.push_back("backup-" + hex.substr(0, 47) + "0.tmp");
  std::sort(kept.begin(), kept.end());
  std::vector<std::string> kept_in_data = kept;
  kept_in_data.push_back("books.sqlite3");
  std::sort(kept_in_data.begin(), kept_in_data.end());

  Database book(folder.path());
  EXPECT_EQ(names_in(folder.path()), kept_in_data);
  plant(folder.path());
  // A copy that another backup is making into the target folder stays.
  platform::FileClaim other_backup;
  ASSERT_FALSE(other_backup.create(target / claimed));
  std::vector<std::string> kept_in_target = kept;
  kept_in_target.push_back(claimed);
  std::sort(kept_in_target.begin(), kept_in_target.end());
  book.backup(target);
  EXPECT_EQ(names_in(folder.path()), kept_in_data);
  EXPECT_EQ(names_in(target), kept_in_target);
}

}  // namespace
}  // namespace soleprop
