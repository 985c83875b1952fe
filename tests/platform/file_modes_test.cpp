#include "platform/file_modes.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdio.h>
#include <unistd.h>

#include <atomic>
#include <thread>

#include "test_support.h"

namespace soleprop::platform {
namespace {

namespace fs = std::filesystem;
using testing::mode_of;

TEST(FileModes, FoldersTheProgramMakesAreItsUsersAlone) {
  testing::TemporaryFolder root;
  fs::permissions(root.path(), fs::perms(0755));
  const fs::path data = root.path() / "share" / "Tamerix";
  EXPECT_FALSE(create_private_folders(data));
  EXPECT_EQ(mode_of(root.path() / "share"), 0700u);
  EXPECT_EQ(mode_of(data), 0700u);
  EXPECT_EQ(mode_of(root.path()), 0755u);
  // A folder that is there keeps what its owner set.
  fs::permissions(data, fs::perms(0750));
  EXPECT_FALSE(create_private_folders(data));
  EXPECT_EQ(mode_of(data), 0750u);

  testing::write_file(root.path() / "file", "x");
  EXPECT_EQ(create_private_folders(root.path() / "file" / "below"), std::errc::not_a_directory);
  EXPECT_TRUE(create_private_folders(root.path() / "file"));
}

TEST(FileModes, FilesAreMadeTheirOwnersAlone) {
  testing::TemporaryFolder folder;
  const fs::path missing = folder.path() / "books.sqlite3";
  EXPECT_FALSE(make_private_file(missing));
  EXPECT_EQ(mode_of(missing), 0600u);
  EXPECT_EQ(testing::read_file(missing), "");

  // A file another run left open to all loses the group's and others' rights
  // and keeps its bytes and the owner's own rights.
  const fs::path open = folder.path() / "ui.ini";
  testing::write_file(open, "[interface]\n");
  fs::permissions(open, fs::perms(0664));
  EXPECT_FALSE(make_private_file(open));
  EXPECT_EQ(mode_of(open), 0600u);
  EXPECT_EQ(testing::read_file(open), "[interface]\n");
  fs::permissions(open, fs::perms(0444));
  EXPECT_FALSE(make_private_file(open));
  EXPECT_EQ(mode_of(open), 0400u);

  // A link is not followed: what it points at stays as it is.
  const fs::path target = folder.path() / "elsewhere";
  testing::write_file(target, "x");
  fs::permissions(target, fs::perms(0644));
  fs::create_symlink(target, folder.path() / "link");
  EXPECT_FALSE(make_private_file(folder.path() / "link"));
  EXPECT_EQ(mode_of(target), 0644u);

  EXPECT_FALSE(create_private_file(folder.path() / "new"));
  EXPECT_EQ(mode_of(folder.path() / "new"), 0600u);
  EXPECT_EQ(create_private_file(folder.path() / "new"), std::errc::file_exists);
  EXPECT_EQ(create_private_file(folder.path() / "link"), std::errc::file_exists);
  EXPECT_TRUE(make_private_file(folder.path() / "no-folder" / "file"));
}

// The file and a link to another file change places over and over while the
// file is made private again and again: whatever the name leads to when the
// mode changes, the link's target keeps its mode.
TEST(FileModes, ALinkSwappedInMeanwhileIsNotFollowed) {
  testing::TemporaryFolder folder;
  const fs::path file = folder.path() / "ui.ini";
  const fs::path swap = folder.path() / "swap";
  const fs::path target = folder.path() / "elsewhere";
  testing::write_file(file, "x");
  testing::write_file(target, "y");
  fs::permissions(target, fs::perms(0644));
  fs::create_symlink(target, swap);
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  std::atomic<bool> done{false};
  std::thread swapping([&] {
    while (!done) ::renameat2(AT_FDCWD, file.c_str(), AT_FDCWD, swap.c_str(), RENAME_EXCHANGE);
  });
  for (int i = 0; i < 10000 && mode_of(target) == 0644u; ++i) {
    ::fchmod(fd, 0644);
    make_private_file(file);
  }
  done = true;
  swapping.join();
  ::close(fd);
  EXPECT_EQ(mode_of(target), 0644u);
}

}  // namespace
}  // namespace soleprop::platform
