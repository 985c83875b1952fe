#include "platform/file_claim.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include "platform/named_lock.h"
#include "test_support.h"

namespace soleprop::platform {
namespace {

namespace fs = std::filesystem;

// A claimed file cannot be claimed again until its holder lets it go; a new
// claimed file is its owner's alone, and nothing is made over a file or a link.
TEST(FileClaim, AClaimedFileIsNobodyElses) {
  testing::TemporaryFolder folder;
  const fs::path file = folder.path() / "copy.tmp";
  FileClaim holder;
  ASSERT_FALSE(holder.create(file));
  EXPECT_EQ(testing::mode_of(file), 0600u);
  FileClaim other;
  EXPECT_FALSE(other.take(file));
  holder.release();
  EXPECT_TRUE(other.take(file));
  EXPECT_FALSE(holder.take(file));

  EXPECT_EQ(FileClaim().create(file), std::errc::file_exists);
  fs::create_symlink(file, folder.path() / "link");
  EXPECT_EQ(FileClaim().create(folder.path() / "link"), std::errc::file_exists);
  other.release();
  EXPECT_FALSE(FileClaim().take(folder.path() / "link"));
  EXPECT_FALSE(FileClaim().take(folder.path() / "missing"));
  fs::create_directory(folder.path() / "folder");
  EXPECT_FALSE(FileClaim().take(folder.path() / "folder"));

  // A pipe is not waited on until something writes into it; if it were, the
  // alarm would end the test program.
  ASSERT_EQ(mkfifo((folder.path() / "pipe").c_str(), 0600), 0);
  alarm(10);
  EXPECT_FALSE(FileClaim().take(folder.path() / "pipe"));
  alarm(0);
}

// What nobody claims or holds locked goes: a leftover copy, or a lock file its
// holder left behind empty or with its lines; a claimed file, a held lock file,
// a link and a pipe stay, and nothing is waited on.
TEST(FileClaim, OnlyWhatNobodyHoldsIsRemoved) {
  testing::TemporaryFolder folder;
  const fs::path file = folder.path() / "ui.ini.lock";
  for (const std::string content : {"", "4120\nTamerix\nhost\n"}) {
    testing::write_file(file, content);
    EXPECT_TRUE(remove_unclaimed(file));
    EXPECT_FALSE(fs::exists(file));
  }
  EXPECT_FALSE(remove_unclaimed(file));

  FileClaim claim;
  ASSERT_FALSE(claim.create(file));
  EXPECT_FALSE(remove_unclaimed(file));
  claim.release();
  NamedLock holder;
  ASSERT_TRUE(holder.acquire(file, std::chrono::milliseconds(0)));
  EXPECT_FALSE(remove_unclaimed(file));
  EXPECT_TRUE(fs::exists(file));
  holder.release();

  const fs::path link = folder.path() / "link.lock";
  fs::create_symlink(file, link);
  EXPECT_FALSE(remove_unclaimed(link));
  EXPECT_TRUE(fs::exists(file));
  EXPECT_TRUE(fs::is_symlink(link));
  const fs::path pipe = folder.path() / "pipe.lock";
  ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
  alarm(10);
  EXPECT_FALSE(remove_unclaimed(pipe));
  alarm(0);
  EXPECT_TRUE(fs::exists(pipe));
}

}  // namespace
}  // namespace soleprop::platform
