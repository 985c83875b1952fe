#include "platform/atomic_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "test_support.h"
#include "wait_checks.h"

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

// Who may read the new content: a new file its owner alone; a replaced one
// whoever could read the file it replaces, or its owner alone where asked.
TEST(AtomicFile, TheNewFileGetsTheModeAsked) {
  testing::TemporaryFolder folder;
  struct Case {
    const char* label;
    FileAccess access;
    int existing;  // -1: no file there
    unsigned expected;
  };
  for (const Case& one : {Case{"new, kept or owner's", FileAccess::kept_or_owner_only, -1, 0600},
                          Case{"readable by all, kept", FileAccess::kept_or_owner_only, 0644, 0644},
                          Case{"group's, kept", FileAccess::kept_or_owner_only, 0640, 0640},
                          Case{"owner's, kept", FileAccess::kept_or_owner_only, 0600, 0600},
                          Case{"readable by all, made owner's", FileAccess::owner_only, 0644, 0600}}) {
    const auto target = folder.path() / "report.html";
    std::filesystem::remove(target);
    if (one.existing >= 0) {
      testing::write_file(target, "old");
      ASSERT_EQ(::chmod(target.c_str(), static_cast<mode_t>(one.existing)), 0);
    }
    replace_file(target, temporary_path_beside(target), "new", one.access);
    EXPECT_EQ(testing::read_file(target), "new") << one.label;
    EXPECT_EQ(testing::mode_of(target), one.expected) << one.label;
  }
  EXPECT_EQ(entries(folder.path()), 1u);
}

// Only regular files named exactly as a replace names its temporary, of a
// process that has ended, go: a running process's stay, whoever it is, and so
// do other names however alike, links, folders and FIFOs, which are not opened.
TEST(AtomicFile, TemporariesOfEndedProcessesGo) {
  testing::TemporaryFolder folder;
  const auto target = folder.path() / "rules-cache.json";
  const std::string ended = std::to_string(testing::ended_process_id());
  const std::string own = std::to_string(::getpid());
  const std::string parent = std::to_string(::getppid());
  const std::string base = "rules-cache.json.";
  const std::vector<std::string> leftovers = {base + ended + ".7.tmp", base + ended + ".123456.tmp"};
  std::vector<std::string> kept = {
      "rules-cache.json", base + own + ".1.tmp", base + parent + ".2.tmp", base + ended + ".tmp",
      base + ended + "..tmp", base + ended + ".1", base + "0" + ended + ".1.tmp", base + ended + ".01.tmp",
      base + ended + ".1.tmp.old", base + ended + ".1x.tmp", base + ended + ".-1.tmp", base + "+" + ended + ".1.tmp",
      base + "0.1.tmp", base + "99999999999.1.tmp", "ui.ini." + ended + ".1.tmp", "x" + base + ended + ".1.tmp",
      "rules-cache.json" + ended + ".1.tmp"};
  for (const auto& name : leftovers) testing::write_file(folder.path() / name, "left");
  for (const auto& name : kept) testing::write_file(folder.path() / name, "kept");
  const auto outside = folder.path() / "outside";
  testing::write_file(outside, "outside");
  std::filesystem::create_symlink(outside, folder.path() / (base + ended + ".2.tmp"));
  const auto fifo = folder.path() / (base + ended + ".3.tmp");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  std::filesystem::create_directory(folder.path() / (base + ended + ".4.tmp"));
  kept.insert(kept.end(), {"outside", base + ended + ".2.tmp", base + ended + ".3.tmp", base + ended + ".4.tmp"});
  std::sort(kept.begin(), kept.end());

  EXPECT_FALSE(testing::fifo_opened_during(fifo, [&] { remove_temporaries_of_ended_processes(target); }));
  EXPECT_EQ(testing::names_in(folder.path()), kept);
  EXPECT_EQ(testing::read_file(outside), "outside");
  // A folder that is not there is no failure.
  remove_temporaries_of_ended_processes(folder.path() / "missing" / "rules-cache.json");
}

}  // namespace
}  // namespace soleprop::platform
