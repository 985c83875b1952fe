#include "storage/book_look.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdint>

#include "storage/database.h"
#include "test_support.h"

namespace soleprop {
namespace {

// A book dated far from today, as a copy from another machine or a clock set
// wrong leaves it, opens as the book and keeps what it holds: a date before
// 1970 or past 2262 is a date like any other.
TEST(BookLook, ABookOfAnyDateOpensAsTheBook) {
  struct Case {
    const char* label;
    std::int64_t seconds;
    long nanoseconds;
  };
  for (const Case& one : {Case{"2300-01-01", 10'413'792'000, 0}, Case{"1960-01-01", -315'619'200, 250'000'000}}) {
    testing::TemporaryFolder folder;
    const auto file = folder.path() / "books.sqlite3";
    { Database(folder.path()).write_settings({{"profile", {{"name", "ИП"}}}}); }
    const timespec both[2] = {{static_cast<time_t>(one.seconds), one.nanoseconds},
                              {static_cast<time_t>(one.seconds), one.nanoseconds}};
    ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), both, 0), 0) << one.label;
    EXPECT_EQ(look_at_book(file).kind, DatabaseKind::book) << one.label;
    const Database book(folder.path());
    EXPECT_EQ(book.settings().value("profile", json()), (json{{"name", "ИП"}})) << one.label;
  }
}

// A new book's first start cut short while it writes the book's pages (here
// by the file-size limit with its signal, as a kill or a power cut at that
// moment would cut it) leaves a half-written book and a journal of a book that
// had no page. The next start plays that journal back like any other: the
// book was empty, so it starts empty and is made anew.
TEST(BookLook, ANewBooksFirstStartCutShortIsPlayedBack) {
  testing::TemporaryFolder folder;
  const auto file = folder.path() / "books.sqlite3";
  const pid_t child = testing::forked_process();
  if (child == 0) {
    rlimit limit{};
    ::getrlimit(RLIMIT_FSIZE, &limit);
    limit.rlim_cur = 10 << 10;
    ::setrlimit(RLIMIT_FSIZE, &limit);
    std::signal(SIGXFSZ, SIG_DFL);
    try {
      Database book(folder.path());
    } catch (...) {
    }
    ::_exit(0);
  }
  ASSERT_GT(child, 0);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGXFSZ) << status;
  ASSERT_EQ(std::filesystem::file_size(file), 10u << 10);
  ASSERT_TRUE(std::filesystem::exists(folder.path() / "books.sqlite3-journal"));

  EXPECT_EQ(look_at_book(file).kind, DatabaseKind::empty);
  Database book(folder.path());
  book.write_settings({{"profile", {{"name", "ИП"}}}});
  EXPECT_EQ(book.settings().value("profile", json()), (json{{"name", "ИП"}}));
  EXPECT_EQ(testing::names_in(folder.path()), std::vector<std::string>{"books.sqlite3"});
}

}  // namespace
}  // namespace soleprop
