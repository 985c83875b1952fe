#include "platform/atomic_file.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>

#include "test_support.h"
#include "wait_checks.h"

namespace {

// A disk that takes the bytes of every write and then fails to store them, as
// a device that fails or a block it cannot allocate after all: while armed,
// the flush of every regular file, or of every folder, fails with `error`.
struct FailingSync {
  int error = 0;
  bool folders = false;
};
FailingSync failing_sync;

}  // namespace

extern "C" int fsync(int fd) {
  static const auto next = reinterpret_cast<int (*)(int)>(dlsym(RTLD_NEXT, "fsync"));
  struct stat info {};
  if (failing_sync.error != 0 && ::fstat(fd, &info) == 0 && S_ISDIR(info.st_mode) == failing_sync.folders) {
    errno = failing_sync.error;
    return -1;
  }
  return next(fd);
}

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
    EXPECT_FALSE(error.in_place());
  }
  EXPECT_EQ(entries(folder.path()), 1u);

  // A link in place of the temporary file is not followed.
  const auto outside = folder.path() / "outside";
  std::filesystem::create_symlink(outside, folder.path() / "link.tmp");
  try {
    replace_file(folder.path() / "other.json", folder.path() / "link.tmp", "new");
    ADD_FAILURE() << "no failure";
  } catch (const FileReplaceError& error) {
    EXPECT_FALSE(error.in_place());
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

// A flush that fails after every write was taken refuses the save: the
// earlier file stays and nothing is left beside it. A flush of the folder that
// fails once the new file is in place says so: the file holds the new bytes.
TEST(AtomicFile, AFlushThatFailsAfterTheWritesIsTold) {
  struct Case {
    const char* label;
    FailingSync failing;
    const char* expected;  // the code, whether the new file is in place, the target, the folder's entries
  };
  for (const Case& one : {Case{"the file's flush, a failing device", {EIO, false}, "5 old old 1"},
                          Case{"the file's flush, no block after all", {ENOSPC, false}, "28 old old 1"},
                          Case{"the folder's flush", {EIO, true}, "5 new new 1"}}) {
    testing::TemporaryFolder folder;
    const auto target = folder.path() / "report.html";
    testing::write_file(target, "old");
    const std::string found = testing::in_child_process([&] {
      failing_sync = one.failing;
      std::string report = "<no failure>";
      try {
        replace_file(target, temporary_path_beside(target), "new");
      } catch (const FileReplaceError& error) {
        report = std::to_string(error.code().value()) + (error.in_place() ? " new" : " old");
      }
      failing_sync = {};
      return report + " " + testing::read_file(target) + " " + std::to_string(entries(folder.path()));
    });
    EXPECT_EQ(found, one.expected) << one.label;
  }
}

// A name the folder takes is saved, however close to the limit: the temporary
// file's name is cut to fit and marked, and found again as a leftover. A name
// longer than the folder takes is refused as such, with nothing left.
TEST(AtomicFile, NamesUpToTheLimitOfTheFolderAreSaved) {
  testing::TemporaryFolder folder;
  std::string cyrillic;
  for (int i = 0; i < 120; ++i) cyrillic += "ж";
  const std::vector<std::string> taken = {cyrillic + ".html", "a" + cyrillic + ".html", std::string(255, 'a'),
                                          std::string(229, 'c'), std::string(230, 'c')};
  for (const std::string& name : taken) {
    const auto target = folder.path() / name;
    const auto temporary = temporary_path_beside(target);
    EXPECT_LE(temporary.filename().string().size(), 255u) << name.size();
    EXPECT_EQ(temporary.parent_path(), folder.path());
    // Cut where a character begins.
    const std::string made = temporary.filename().string();
    if (const std::size_t mark = made.find('~'); mark != std::string::npos) {
      EXPECT_NE(static_cast<unsigned char>(name[mark]) & 0xC0, 0x80) << name.size();
    }
    replace_file(target, temporary, "saved");
    EXPECT_EQ(testing::read_file(target), "saved") << name.size();
    std::filesystem::remove(target);
  }
  // Two long names alike in their first bytes get temporaries of their own.
  const auto one = temporary_path_beside(folder.path() / (std::string(240, 'd') + "1.html"));
  const auto other = temporary_path_beside(folder.path() / (std::string(240, 'd') + "2.html"));
  EXPECT_NE(one, other);
  // What a killed save of a long name left goes with the next save of that name alone.
  const std::string ended = std::to_string(testing::ended_process_id());
  const std::string own = "." + std::to_string(::getpid()) + ".";
  const auto left_of = [&](const std::filesystem::path& temporary) {
    std::string name = temporary.filename().string();
    name.replace(name.find(own), own.size(), "." + ended + ".");
    testing::write_file(folder.path() / name, "left");
    return name;
  };
  left_of(one);
  const std::string kept = left_of(other);
  remove_temporaries_of_ended_processes(folder.path() / (std::string(240, 'd') + "1.html"));
  EXPECT_EQ(testing::names_in(folder.path()), std::vector<std::string>{kept});
  std::filesystem::remove(folder.path() / kept);

  const auto too_long = folder.path() / std::string(256, 'e');
  try {
    replace_file(too_long, temporary_path_beside(too_long), "refused");
    ADD_FAILURE() << "no failure";
  } catch (const FileReplaceError& error) {
    EXPECT_EQ(error.code().value(), ENAMETOOLONG);
    EXPECT_FALSE(error.in_place());
  }
  EXPECT_EQ(entries(folder.path()), 0u);
}

// The file-size limit of the process (ulimit -f) ends no process of the
// program: a write past it fails as a write onto a full disk does, and the
// earlier file stays.
TEST(AtomicFile, AWritePastTheFileSizeLimitFailsAndTheProcessGoesOn) {
  struct sigaction disposition {};
  ASSERT_EQ(::sigaction(SIGXFSZ, nullptr, &disposition), 0);
  EXPECT_EQ(disposition.sa_handler, SIG_IGN);
  testing::TemporaryFolder folder;
  const auto target = folder.path() / "report.html";
  testing::write_file(target, "old");
  EXPECT_EQ(testing::in_child_process([&] {
              rlimit limit{};
              ::getrlimit(RLIMIT_FSIZE, &limit);
              limit.rlim_cur = 4096;
              ::setrlimit(RLIMIT_FSIZE, &limit);
              std::string report = "<no failure>";
              try {
                replace_file(target, temporary_path_beside(target), std::string(10'000, 'x'));
              } catch (const FileReplaceError& error) {
                report = error.code() == std::errc::file_too_large ? "too large" : error.what();
              }
              return report + " " + testing::read_file(target) + " " + std::to_string(entries(folder.path()));
            }),
            "too large old 1");
}

}  // namespace
}  // namespace soleprop::platform
