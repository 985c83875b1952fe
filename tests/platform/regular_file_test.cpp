#include "platform/regular_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "test_support.h"

namespace soleprop::platform {
namespace {

namespace fs = std::filesystem;
using testing::TemporaryFolder;

TEST(RegularFile, TheStatusTellsRegularFilesFromTheRestAndOneVersionFromAnother) {
  TemporaryFolder folder;
  const fs::path file = folder.path() / "books.sqlite3";
  EXPECT_EQ(file_status(file).kind, FileStatus::missing);
  EXPECT_EQ(file_status(file / "below").kind, FileStatus::missing);
  testing::write_file(file, "12345");
  const FileStatus first = file_status(file);
  EXPECT_EQ(first.kind, FileStatus::regular);
  EXPECT_EQ(first.size, 5u);
  EXPECT_EQ(file_status(file), first);
  fs::create_symlink(file, folder.path() / "link");
  EXPECT_EQ(file_status(folder.path() / "link"), first);

  // Grown, or another file under the name (the first one kept, so that its
  // number is not given again).
  testing::write_file(file, "123456");
  EXPECT_NE(file_status(file), first);
  const FileStatus second = file_status(file);
  fs::rename(file, folder.path() / "kept");
  testing::write_file(file, "123456");
  EXPECT_NE(file_status(file), second);

  ASSERT_EQ(mkfifo((folder.path() / "pipe").c_str(), 0600), 0);
  fs::create_directory(folder.path() / "folder");
  fs::create_symlink("/dev/null", folder.path() / "device");
  for (const char* other : {"pipe", "folder", "device"}) {
    EXPECT_EQ(file_status(folder.path() / other).kind, FileStatus::other) << other;
  }
}

// Only what is a regular file is opened, and never waited on.
TEST(RegularFile, OnlyARegularFileIsOpenedForReading) {
  TemporaryFolder folder;
  const fs::path file = folder.path() / "books.sqlite3";
  testing::write_file(file, std::string("SQLite format 3\0rest", 20));
  EXPECT_EQ(read_regular_file_start(file, 16), std::string("SQLite format 3\0", 16));
  EXPECT_EQ(read_regular_file_start(file, 100)->size(), 20u);

  const auto opened = ReadOnlyFile::open(file);
  ASSERT_TRUE(opened.has_value());
  EXPECT_EQ(opened->size(), 20u);
  char bytes[8] = {};
  EXPECT_EQ(opened->read(16, bytes, sizeof bytes), 4u);
  EXPECT_EQ(std::string(bytes, 4), "rest");
  EXPECT_EQ(opened->read(40, bytes, sizeof bytes), 0u);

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
