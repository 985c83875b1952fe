#include "platform/named_lock.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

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

// The lock lives where no other user can make a file of its name: the
// user's own runtime folder, else a folder of the user's own in the temporary
// folder, else the folder of what it guards; never the temporary folder that
// all may write.
TEST(NamedLock, LockFilePlace) {
  testing::TemporaryFolder runtime;
  testing::TemporaryFolder data;
  testing::TemporaryFolder shared;  // the temporary folder of every user
  ASSERT_EQ(::chmod(shared.path().c_str(), 01777), 0);
  const testing::EnvironmentScope temporary("TMPDIR", shared.path().c_str());
  const testing::EnvironmentScope place("XDG_RUNTIME_DIR", runtime.path().c_str());
  EXPECT_EQ(named_lock_file("Tamerix.RulesCache", data.path()), runtime.path() / "Tamerix.RulesCache.lock");

  const auto open_to_others = runtime.path() / "open";
  std::filesystem::create_directory(open_to_others);
  ASSERT_EQ(::chmod(open_to_others.c_str(), 01777), 0);
  const auto group_writes = runtime.path() / "group";
  std::filesystem::create_directory(group_writes);
  ASSERT_EQ(::chmod(group_writes.c_str(), 0770), 0);
  std::vector<std::string> unusable = {"relative", (runtime.path() / "missing").string(), open_to_others.string(),
                                       group_writes.string(), shared.path().string()};
  // Another user's folder, where the administrator can make one.
  const auto foreign = runtime.path() / "foreign";
  std::filesystem::create_directory(foreign);
  ASSERT_EQ(::chmod(foreign.c_str(), 0700), 0);
  if (::geteuid() == 0 && ::chown(foreign.c_str(), 65534, 65534) == 0) unusable.push_back(foreign.string());
  const auto own = shared.path() / ("Tamerix-" + std::to_string(::geteuid()));
  for (const std::string& unused : unusable) {
    place.set(unused.c_str());
    EXPECT_EQ(named_lock_file("Tamerix.RulesCache", data.path()), own / "Tamerix.RulesCache.lock") << unused;
  }
  place.set(nullptr);
  EXPECT_EQ(named_lock_file("Tamerix.RulesCache", data.path()), own / "Tamerix.RulesCache.lock");
  EXPECT_EQ(testing::mode_of(own), 0700u);

  // A folder of that name that another user made, or a link, is passed over for the data folder.
  std::filesystem::remove(own);
  std::filesystem::create_directory(runtime.path() / "target");
  std::filesystem::create_directory_symlink(runtime.path() / "target", own);
  EXPECT_EQ(named_lock_file("Tamerix.RulesCache", data.path()), data.path() / "Tamerix.RulesCache.lock");
  std::filesystem::remove(own);
  std::filesystem::create_directory(own);
  ASSERT_EQ(::chmod(own.c_str(), 0777), 0);
  EXPECT_EQ(named_lock_file("Tamerix.RulesCache", data.path()), data.path() / "Tamerix.RulesCache.lock");
  if (::geteuid() == 0) {
    ASSERT_EQ(::chmod(own.c_str(), 0700), 0);
    ASSERT_EQ(::chown(own.c_str(), 65534, 65534), 0);
    EXPECT_EQ(named_lock_file("Tamerix.RulesCache", data.path()), data.path() / "Tamerix.RulesCache.lock");
  }
}

}  // namespace
}  // namespace soleprop::platform
