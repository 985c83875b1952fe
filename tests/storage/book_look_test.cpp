#include "storage/book_look.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>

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

}  // namespace
}  // namespace soleprop
