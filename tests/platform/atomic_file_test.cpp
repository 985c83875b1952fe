#include "platform/atomic_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "test_support.h"

namespace soleprop::platform {
namespace {

std::size_t entries(const std::filesystem::path& folder) {
  return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator(folder), {}));
}

TEST(AtomicFile, ReplacesTheTarget) {
  testing::TemporaryFolder folder;
  const auto target = folder.path() / "cache.json";
  testing::write_file(target, "old and longer");
  replace_file(target, temporary_path_beside(target), "new");
  EXPECT_EQ(testing::read_file(target), "new");
  replace_file(target, temporary_path_beside(target), "");
  EXPECT_EQ(testing::read_file(target), "");
  EXPECT_EQ(entries(folder.path()), 1u);
}

TEST(AtomicFile, TemporaryNameBesideTheTarget) {
  const std::filesystem::path name = temporary_path_beside("/data/rules-cache.json");
  EXPECT_EQ(name.parent_path(), "/data");
  const std::string text = name.filename().string();
  const std::string prefix = "rules-cache.json." + std::to_string(::getpid()) + ".";
  EXPECT_TRUE(text.starts_with(prefix)) << text;
  EXPECT_TRUE(text.ends_with(".tmp")) << text;
  EXPECT_GT(text.size(), prefix.size() + 4);
}

TEST(AtomicFile, FailuresRemoveTheTemporaryFile) {
  testing::TemporaryFolder folder;
  const auto target = folder.path() / "cache.json";
  std::filesystem::create_directories(target / "inside");
  try {
    replace_file(target, folder.path() / "cache.json.tmp", "new");
    ADD_FAILURE() << "no failure";
  } catch (const FileReplaceError& error) {
    EXPECT_TRUE(error.renaming());
  }
  EXPECT_EQ(entries(folder.path()), 1u);

  // A link in place of the temporary file is not followed.
  const auto outside = folder.path() / "outside";
  std::filesystem::create_symlink(outside, folder.path() / "link.tmp");
  try {
    replace_file(folder.path() / "other.json", folder.path() / "link.tmp", "new");
    ADD_FAILURE() << "no failure";
  } catch (const FileReplaceError& error) {
    EXPECT_FALSE(error.renaming());
  }
  EXPECT_FALSE(std::filesystem::exists(outside));
  EXPECT_FALSE(std::filesystem::exists(folder.path() / "other.json"));
}

}  // namespace
}  // namespace soleprop::platform
