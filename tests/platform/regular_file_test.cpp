/*
 * Checks how paths are classified, how one state of a file is told from another, and how regular
 * files are read. Each test works in its own temporary folder and compares FileStatus values or
 * bytes with what it has just put there. Pipes, folders and devices appear in both the status and
 * the reading tests, since neither operation may treat them as regular files.
 */
#include "platform/regular_file.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <vector>

#include "test_support.h"

namespace soleprop::platform {
namespace {

namespace fs = std::filesystem;
using testing::TemporaryFolder;

TEST(RegularFile, TheStatusTellsRegularFilesFromTheRestAndOneVersionFromAnother) {
  TemporaryFolder folder;
  const fs::path file = folder.path() / "books.sqlite3";
  EXPECT_EQ(file_status(file).kind, FileStatus::missing);
  // A path below a regular file cannot exist, and it reads as missing rather than as an error or
  // as other.
  EXPECT_EQ(file_status(file / "below").kind, FileStatus::missing);
  testing::write_file(file, "12345");
  const FileStatus first = file_status(file);
  EXPECT_EQ(first.kind, FileStatus::regular);
  EXPECT_EQ(first.size, 5u);
  EXPECT_EQ(file_status(file), first);
  fs::create_symlink(file, folder.path() / "link");
  // Links are followed: the status equals that of the file itself, not one describing the link.
  EXPECT_EQ(file_status(folder.path() / "link"), first);

  // Grown, or another file under the name (the first one kept, so that its
  // number is not given again).
  testing::write_file(file, "123456");
  // The size went from 5 to 6 bytes, so the two differ even if both writes got the same timestamp.
  EXPECT_NE(file_status(file), first);
  const FileStatus second = file_status(file);
  fs::rename(file, folder.path() / "kept");
  // The size is 6 again, so it cannot tell this file from the one renamed away.
  testing::write_file(file, "123456");
  EXPECT_NE(file_status(file), second);

  ASSERT_EQ(mkfifo((folder.path() / "pipe").c_str(), 0600), 0);
  fs::create_directory(folder.path() / "folder");
  fs::create_symlink("/dev/null", folder.path() / "device");
  for (const char* other : {"pipe", "folder", "device"}) {
    EXPECT_EQ(file_status(folder.path() / other).kind, FileStatus::other) << other;
  }
}

// Any time a file can carry is told as it is, years before 1970 and past 2262
// (a count of nanoseconds in 64 bits ends there) included, and a change of one
// nanosecond is a change.
TEST(RegularFile, TheStatusTellsEveryDateAFileCanCarry) {
  TemporaryFolder folder;
  const fs::path file = folder.path() / "books.sqlite3";
  testing::write_file(file, "12345");
  struct Time {
    const char* label;
    std::int64_t seconds;
    long nanoseconds;
  };
  // Nanoseconds count forward even before 1970: -1 with 500'000'000 is half a second before the
  // epoch. A signed 64-bit nanosecond count ends near 9'223'372'036 seconds, below the
  // 10'413'792'000 of the first row.
  const Time times[] = {
      {"2300-01-01", 10'413'792'000, 0},
      {"a nanosecond later", 10'413'792'000, 1},
      {"the last second of 1969, half-way", -1, 500'000'000},
      {"1901-12-14", -2'147'472'000, 999'999'999},
      {"2026-06-30", 1'782'777'600, 0},
  };
  std::vector<FileStatus> seen;
  for (const Time& time : times) {
    // utimensat takes the access time first and the modification time second; the status is
    // checked against the second.
    const timespec both[2] = {{static_cast<time_t>(time.seconds), time.nanoseconds},
                              {static_cast<time_t>(time.seconds), time.nanoseconds}};
    ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), both, 0), 0) << time.label;
    const FileStatus status = file_status(file);
    EXPECT_EQ(status.kind, FileStatus::regular) << time.label;
    EXPECT_EQ(status.modified_seconds, time.seconds) << time.label;
    EXPECT_EQ(status.modified_nanoseconds, time.nanoseconds) << time.label;
    // Comparing with every earlier status makes the second row prove that one nanosecond alone
    // breaks equality.
    for (const FileStatus& earlier : seen) EXPECT_NE(status, earlier) << time.label;
    seen.push_back(status);
  }
}

// Only what is a regular file is opened, and never waited on.
TEST(RegularFile, OnlyARegularFileIsOpenedForReading) {
  TemporaryFolder folder;
  const fs::path file = folder.path() / "books.sqlite3";
  // The explicit length keeps the zero byte, which would otherwise end the string: 16 bytes of
  // header and 4 of "rest".
  testing::write_file(file, std::string("SQLite format 3\0rest", 20));
  EXPECT_EQ(read_regular_file_start(file, 16), std::string("SQLite format 3\0", 16));
  // Asking for more than the file holds gives what is there, not a failure.
  EXPECT_EQ(read_regular_file_start(file, 100)->size(), 20u);

  const auto opened = ReadOnlyFile::open(file);
  ASSERT_TRUE(opened.has_value());
  EXPECT_EQ(opened->size(), 20u);
  char bytes[8] = {};
  // From offset 16 only 20 - 16 = 4 bytes remain, fewer than the 8 asked for, so the count says
  // how much of the buffer is valid. An offset past the end, such as 40, gives 0.
  EXPECT_EQ(opened->read(16, bytes, sizeof bytes), 4u);
  EXPECT_EQ(std::string(bytes, 4), "rest");
  EXPECT_EQ(opened->read(40, bytes, sizeof bytes), 0u);

  // Opening a pipe for reading normally blocks until a writer appears, and this one never gets
  // any.
  ASSERT_EQ(mkfifo((folder.path() / "pipe").c_str(), 0600), 0);
  fs::create_directory(folder.path() / "folder");
  fs::create_symlink("/dev/null", folder.path() / "device");
  for (const char* name : {"missing", "pipe", "folder", "device"}) {
    EXPECT_FALSE(ReadOnlyFile::open(folder.path() / name).has_value()) << name;
    EXPECT_EQ(read_regular_file_start(folder.path() / name, 16), std::nullopt) << name;
  }
}

}  // namespace
}  // namespace soleprop::platform
