#include "platform/named_lock.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

#include "test_support.h"
#include "wait_checks.h"

namespace soleprop::platform {
namespace {

using namespace std::chrono_literals;

// A second process that takes the lock, reports it through a pipe and then
// holds it until it is killed.
class Holder {
 public:
  explicit Holder(const std::filesystem::path& file) {
    int channel[2];
    if (::pipe(channel) != 0) throw std::runtime_error("pipe");
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(channel[0]);
      NamedLock lock;
      const char answer = lock.acquire(file, 0ms) ? 'y' : 'n';
      if (::write(channel[1], &answer, 1) != 1) ::_exit(2);
      for (;;) ::pause();
    }
    ::close(channel[1]);
    char answer = 0;
    locked_ = ::read(channel[0], &answer, 1) == 1 && answer == 'y';
    ::close(channel[0]);
  }
  ~Holder() { kill(); }
  bool locked() const { return locked_; }
  void kill() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
  bool locked_ = false;
};

TEST(NamedLock, ExcludesAnotherProcessUntilItIsKilled) {
  testing::TemporaryFolder folder;
  const auto file = folder.path() / "Test.lock";
  Holder holder(file);
  ASSERT_TRUE(holder.locked());

  NamedLock lock;
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(lock.acquire(file, 300ms));
  EXPECT_GE(std::chrono::steady_clock::now() - start, 300ms);
  EXPECT_FALSE(lock.held());

  // Free the moment its holder is gone: a single try, with no wait, takes it.
  holder.kill();
  EXPECT_TRUE(lock.acquire(file, 0ms));

  // While this process holds it, a new holder is refused; once it is released, not.
  EXPECT_FALSE(Holder(file).locked());
  lock.release();
  EXPECT_TRUE(Holder(file).locked());
}

TEST(NamedLock, TwoHoldersInOneProcessExcludeEachOther) {
  testing::TemporaryFolder folder;
  const auto file = folder.path() / "Test.lock";
  NamedLock first;
  ASSERT_TRUE(first.acquire(file, 0ms));
  NamedLock second;
  EXPECT_FALSE(second.acquire(file, 50ms));
  NamedLock moved = std::move(first);
  EXPECT_FALSE(first.held());
  EXPECT_TRUE(moved.held());
  moved = NamedLock();
  EXPECT_TRUE(second.acquire(file, 0ms));
}

TEST(NamedLock, StopRequestEndsTheWait) {
  testing::TemporaryFolder folder;
  const auto file = folder.path() / "Test.lock";
  NamedLock first;
  ASSERT_TRUE(first.acquire(file, 0ms));
  std::stop_source stop;
  stop.request_stop();
  // The wait would outlast the test, and the lock goes only at the watchdog's
  // limit: a wait that missed the stop request would end with the lock.
  const testing::Watchdog watchdog(120s, [&] { first.release(); });
  EXPECT_FALSE(NamedLock().acquire(file, 24h, stop.get_token()));
  EXPECT_FALSE(watchdog.fired());
}

TEST(NamedLock, LinksAndForeignFilesAreNotUsed) {
  testing::TemporaryFolder folder;
  const auto target = folder.path() / "elsewhere";
  const auto link = folder.path() / "Test.lock";
  std::filesystem::create_symlink(target, link);
  EXPECT_FALSE(NamedLock().acquire(link, 0ms));
  EXPECT_FALSE(std::filesystem::exists(target));
  std::filesystem::create_directory(folder.path() / "Folder.lock");
  EXPECT_FALSE(NamedLock().acquire(folder.path() / "Folder.lock", 0ms));
}

TEST(NamedLock, LockFilePlace) {
  const char* saved = std::getenv("XDG_RUNTIME_DIR");
  const std::string previous = saved != nullptr ? saved : "";
  testing::TemporaryFolder runtime;
  ::setenv("XDG_RUNTIME_DIR", runtime.path().c_str(), 1);
  EXPECT_EQ(named_lock_file("Tamerix.RulesCache"), runtime.path() / "Tamerix.RulesCache.lock");
  const std::string fallback_name = "Tamerix.RulesCache-" + std::to_string(::geteuid()) + ".lock";
  for (const std::string& unusable : {std::string("relative"), (runtime.path() / "missing").string()}) {
    ::setenv("XDG_RUNTIME_DIR", unusable.c_str(), 1);
    EXPECT_EQ(named_lock_file("Tamerix.RulesCache"), std::filesystem::temp_directory_path() / fallback_name) << unusable;
  }
  if (saved != nullptr) {
    ::setenv("XDG_RUNTIME_DIR", previous.c_str(), 1);
  } else {
    ::unsetenv("XDG_RUNTIME_DIR");
  }
}

}  // namespace
}  // namespace soleprop::platform
