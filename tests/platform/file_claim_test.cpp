#include "platform/file_claim.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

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

}  // namespace
}  // namespace soleprop::platform
