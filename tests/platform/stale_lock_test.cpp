#include "platform/stale_lock.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>

#include "platform/named_lock.h"
#include "test_support.h"

namespace soleprop::platform {
namespace {

namespace fs = std::filesystem;

TEST(StaleLock, OnlyALockNobodyHoldsGoes) {
  testing::TemporaryFolder folder;
  const fs::path lock = folder.path() / "ui.ini.lock";
  // Empty, as a save killed before it wrote anything leaves it, or with its holder's lines.
  for (const std::string content : {"", "4120\nTamerix\nhost\n"}) {
    testing::write_file(lock, content);
    EXPECT_TRUE(remove_unheld_lock_file(lock));
    EXPECT_FALSE(fs::exists(lock));
  }
  EXPECT_FALSE(remove_unheld_lock_file(lock));

  // Held by a running save, of this process or another.
  NamedLock holder;
  ASSERT_TRUE(holder.acquire(lock, std::chrono::milliseconds(0)));
  EXPECT_FALSE(remove_unheld_lock_file(lock));
  EXPECT_TRUE(fs::exists(lock));
  holder.release();

  // A link is not followed, and a FIFO is not waited on.
  const fs::path link = folder.path() / "link.lock";
  fs::create_symlink(lock, link);
  EXPECT_FALSE(remove_unheld_lock_file(link));
  EXPECT_TRUE(fs::exists(lock));
  EXPECT_TRUE(fs::is_symlink(link));
  const fs::path fifo = folder.path() / "fifo.lock";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(remove_unheld_lock_file(fifo));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
  EXPECT_TRUE(fs::exists(fifo));
}

}  // namespace
}  // namespace soleprop::platform
