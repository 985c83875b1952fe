// The book under a crash and under a second process: a commit killed at any
// point leaves all or nothing, and a write lock held elsewhere makes a write
// wait instead of failing at once.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <random>
#include <thread>

#include "book_fixture.h"

namespace soleprop {
namespace {

using testing::RawBook;
using testing::TemporaryFolder;
using Clock = std::chrono::steady_clock;

json large_statement(int rows, const std::string& name = "large") {
  json list = json::array();
  for (int i = 0; i < rows; ++i) {
    json row = testing::statement_row(i + 1, 1000 + i, "2026-01-05", i % 2 == 0 ? name + "-" + std::to_string(i) : "",
                                      "Оплата по счёту " + name + " " + std::to_string(i));
    list.push_back(std::move(row));
  }
  return testing::statement_of(name, list);
}

// Runs `work` in a child process, which calls its argument once it is ready;
// the parent returns then (or when the child ends before). The child ends with
// _exit, so nothing of the parent's state is torn down twice.
pid_t start_child(const std::function<void(const std::function<void()>&)>& work) {
  int ready[2];
  if (pipe(ready) != 0) throw std::runtime_error("pipe");
  const pid_t child = testing::forked_process();
  if (child < 0) throw std::runtime_error("fork");
  if (child == 0) {
    close(ready[0]);
    int status = 0;
    try {
      work([&] {
        const char byte = 1;
        [[maybe_unused]] const auto written = write(ready[1], &byte, 1);
      });
    } catch (...) {
      status = 3;
    }
    _exit(status);
  }
  close(ready[1]);
  char byte = 0;
  [[maybe_unused]] const auto got = read(ready[0], &byte, 1);
  close(ready[0]);
  return child;
}

int wait_for(pid_t child) {
  int status = 0;
  waitpid(child, &status, 0);
  return status;
}

struct BookCounts {
  std::int64_t operations, imports, audit, bank_keys;
  bool operator==(const BookCounts&) const = default;
};

BookCounts counts_of(const RawBook& book) {
  return {book.count("operations"), book.count("imports"), book.count("audit"), book.count("tamerix_bank_keys")};
}

TEST(Reliability, ACommitKilledAtAnyPointLeavesAllOrNoneOfTheFile) {
  constexpr int rows = 8000;
  const json statement = large_statement(rows);
  const json payloads = testing::payloads_for(statement);
  const std::string bytes(300000, 'b');
  const auto commit_in_child = [&](const std::filesystem::path& folder) {
    return start_child([&](const std::function<void()>& ready) {
      Database book(folder);
      ready();
      book.import(statement, "bank", bytes, payloads);
    });
  };

  // Waits until the child's transaction has begun to write, which its journal
  // beside the book shows, or until the child has ended (without reaping it).
  const auto writing = [](const std::filesystem::path& folder, pid_t child) {
    const auto journal = folder / "books.sqlite3-journal";
    for (;;) {
      if (std::filesystem::exists(journal)) return;
      siginfo_t info{};
      if (waitid(P_PID, static_cast<id_t>(child), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == child) {
        return;
      }
      std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
  };

  // One commit to the end: how long its transaction takes, and what "all" is.
  const auto measure = [&] {
    TemporaryFolder whole;
    { Database created(whole.path()); }
    const pid_t full = commit_in_child(whole.path());
    writing(whole.path(), full);
    const auto started = Clock::now();
    EXPECT_EQ(wait_for(full), 0);
    const auto duration = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - started);
    EXPECT_EQ(counts_of(RawBook(whole.path() / "books.sqlite3")), (BookCounts{rows, 1, 1, rows / 2}));
    return duration;
  };
  const BookCounts all{rows, 1, 1, rows / 2};
  const BookCounts none{0, 0, 0, 0};

  std::random_device device;
  const unsigned seed = device();
  std::mt19937 random(seed);
  constexpr int kills = 8;
  // Kills spread over the commit's transaction from the moment it begins to
  // write, each at a random point of its slot; gives how many landed inside
  // it, which a hot journal left beside the book shows.
  const auto kill_round = [&](std::chrono::microseconds duration, int round) {
    int landed = 0;
    for (int i = 0; i < kills; ++i) {
      TemporaryFolder folder;
      { Database created(folder.path()); }
      std::uniform_real_distribution<double> within(i, i + 1.0);
      const auto delay =
          std::chrono::microseconds(static_cast<std::int64_t>(duration.count() * 1.1 * within(random) / kills));
      const pid_t child = commit_in_child(folder.path());
      writing(folder.path(), child);
      std::this_thread::sleep_for(delay);
      kill(child, SIGKILL);
      const int status = wait_for(child);
      const bool hot_journal = std::filesystem::exists(folder.path() / "books.sqlite3-journal");
      if (WIFSIGNALED(status) && hot_journal) ++landed;

      { Database reopened(folder.path()); }
      const RawBook book(folder.path() / "books.sqlite3");
      EXPECT_EQ(book.value("PRAGMA integrity_check"), "ok") << "seed " << seed << ", round " << round << ", kill " << i;
      const BookCounts found = counts_of(book);
      EXPECT_TRUE(found == all || found == none)
          << "seed " << seed << ", round " << round << ", kill " << i << " after " << delay.count()
          << " us: " << found.operations << " operations, " << found.imports << " files, " << found.audit
          << " audit rows, " << found.bank_keys << " bank keys; journal " << hot_journal;
    }
    return landed;
  };

  // A commit too short to be hit proves nothing: most kills must land inside
  // it, in one of a few rounds at other points.
  int landed = 0;
  for (int round = 0; round < 4 && landed * 2 <= kills; ++round) {
    const auto duration = measure();
    landed = kill_round(duration, round);
    std::printf("commit of %d rows: %lld ms; %d of %d kills inside the commit (round %d, seed %u)\n", rows,
                static_cast<long long>(duration.count() / 1000), landed, kills, round, seed);
  }
  EXPECT_GT(landed * 2, kills) << "seed " << seed;
}

// A kill while a commit writes the book leaves the journal that restores it
// and pages of the new version in the file; the next start opens the book
// with every committed import, and without the one cut short.
TEST(Reliability, AnImportKilledAsItsCommitWritesTheBookLeavesTheBookToTheNextStart) {
  constexpr int rows = 2000;
  TemporaryFolder folder;
  const auto file = folder.path() / "books.sqlite3";
  {
    Database book(folder.path());
    const json statement = large_statement(rows, "first");
    book.import(statement, "bank", "first", testing::payloads_for(statement));
  }
  std::random_device device;
  const unsigned seed = device();
  std::mt19937 random(seed);
  std::uniform_int_distribution<int> after_us(0, 1500);
  constexpr int kills = 5;
  int inside = 0;
  std::int64_t committed = rows;
  for (int kill_number = 0; kill_number < kills; ++kill_number) {
    const std::string name = "statement-" + std::to_string(kill_number);
    const json statement = large_statement(rows, name);
    const json payloads = testing::payloads_for(statement);
    const auto written_before = std::filesystem::last_write_time(file);
    const pid_t child = start_child([&](const std::function<void()>& ready) {
      Database book(folder.path());
      ready();
      book.import(statement, "bank", name, payloads);
    });
    // The commit writes the file's first page first: the kill comes after it
    // and, mostly, before the last page.
    for (;;) {
      siginfo_t info{};
      if (waitid(P_PID, static_cast<id_t>(child), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == child) {
        break;
      }
      if (std::filesystem::last_write_time(file) != written_before) break;
      std::this_thread::sleep_for(std::chrono::microseconds(20));
    }
    const int delay = after_us(random);
    std::this_thread::sleep_for(std::chrono::microseconds(delay));
    kill(child, SIGKILL);
    const int status = wait_for(child);
    const bool hot_journal = std::filesystem::exists(folder.path() / "books.sqlite3-journal");
    if (WIFSIGNALED(status) && hot_journal) ++inside;

    const std::string where = "seed " + std::to_string(seed) + ", kill " + std::to_string(kill_number) + " " +
                              std::to_string(delay) + " us after the first write";
    ASSERT_NO_THROW(Database reopened(folder.path())) << where;
    const RawBook book(file);
    EXPECT_EQ(book.value("PRAGMA integrity_check"), "ok") << where;
    const std::int64_t operations = book.count("operations");
    EXPECT_TRUE(operations == committed || operations == committed + rows) << where << ": " << operations;
    committed = operations;
  }
  std::printf("%d of %d kills inside the commit's writes (seed %u)\n", inside, kills, seed);
  EXPECT_GT(inside, 0) << "seed " << seed;
}

TEST(Reliability, AWriteLockHeldByAnotherProcessMakesAWriteWait) {
  TemporaryFolder folder;
  Database book(folder.path());
  // The other process holds its write until this test lets it go.
  int release[2];
  ASSERT_EQ(pipe(release), 0);
  const pid_t child = start_child([&](const std::function<void()>& ready) {
    close(release[1]);
    RawBook other(folder.path() / "books.sqlite3");
    other.exec("BEGIN IMMEDIATE; INSERT INTO settings VALUES('other','1')");
    ready();
    char byte = 0;
    [[maybe_unused]] const auto got = read(release[0], &byte, 1);
    other.exec("COMMIT");
  });
  close(release[0]);
  std::atomic<bool> done{false};
  bool written = false;
  std::string failure;
  std::thread writer([&] {
    try {
      book.write_settings({{"mine", 2}});
      written = true;
    } catch (const std::exception& error) {
      failure = error.what();
    }
    done = true;
  });
  // A write that failed at once, or did not wait, would be over by now.
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  EXPECT_FALSE(done);
  const char byte = 1;
  [[maybe_unused]] const auto sent = write(release[1], &byte, 1);
  close(release[1]);
  writer.join();
  EXPECT_EQ(wait_for(child), 0);
  EXPECT_TRUE(written) << failure;
  EXPECT_EQ(book.settings(), json::parse(R"({"mine":2,"other":1})"));
}

}  // namespace
}  // namespace soleprop
