#pragma once
// Disks made full or read-only for a test, with mounts of a child process's
// own (as the administrator, or in a user namespace of its own), and rights
// tried as a user whom the modes of files bind. A machine that allows neither
// gives `skipped`, and the test skips.
#include <fcntl.h>
#include <grp.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>

#include "test_support.h"

namespace soleprop::testing::mounts {

inline constexpr const char* skipped = "<skipped>";

inline bool write_text(const char* file, const std::string& text) {
  const int fd = open(file, O_WRONLY);
  if (fd < 0) return false;
  const bool whole = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  close(fd);
  return whole;
}

// Gives the calling (child) process mounts of its own, which end with it.
inline bool own_mounts() {
  if (unshare(CLONE_NEWNS) != 0) {
    const uid_t user = geteuid();
    const gid_t group = getegid();
    if (unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) return false;
    write_text("/proc/self/setgroups", "deny");
    if (!write_text("/proc/self/uid_map", "0 " + std::to_string(user) + " 1") ||
        !write_text("/proc/self/gid_map", "0 " + std::to_string(group) + " 1")) {
      return false;
    }
  }
  return mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
}

// A file system of `kibibytes` on `folder`.
inline bool mount_small_disk(const std::filesystem::path& folder, int kibibytes) {
  std::filesystem::create_directories(folder);
  const std::string options = "size=" + std::to_string(kibibytes) + "k,mode=0700";
  return mount("tmpfs", folder.c_str(), "tmpfs", 0, options.c_str()) == 0;
}

// `folder` as it is, read-only from now on.
inline bool mount_read_only(const std::filesystem::path& folder) {
  return mount(folder.c_str(), folder.c_str(), nullptr, MS_BIND, nullptr) == 0 &&
         mount(nullptr, folder.c_str(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr) == 0;
}

// Fills the disk of `folder` to the last byte, or all but `left` bytes.
inline void fill_disk(const std::filesystem::path& folder, std::size_t left = 0) {
  const std::string block(4096, 'x');
  const int spacer = open((folder / "spacer").c_str(), O_WRONLY | O_CREAT, 0600);
  for (std::size_t written = 0; written < left; written += block.size()) (void)!write(spacer, block.data(), block.size());
  close(spacer);
  const int fd = open((folder / "filler").c_str(), O_WRONLY | O_CREAT, 0600);
  while (write(fd, block.data(), block.size()) > 0) {
  }
  while (write(fd, block.data(), 1) > 0) {
  }
  close(fd);
  std::filesystem::remove(folder / "spacer");
}

// Runs `report` in a child process with mounts of its own; `skipped` when the
// machine gives none.
inline std::string with_own_mounts(const std::function<std::string()>& report) {
  return testing::in_child_process([&] { return own_mounts() ? report() : std::string(skipped); });
}

// Runs `report` in a child process as a user whom the modes of files bind:
// the administrator becomes "nobody", owning `tree` from then on.
inline std::string as_bound_user(const std::filesystem::path& tree, const std::function<std::string()>& report) {
  return testing::in_child_process([&] {
    if (geteuid() != 0) return report();
    constexpr uid_t nobody = 65534;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(tree)) {
      if (lchown(entry.path().c_str(), nobody, nobody) != 0) return std::string(skipped);
    }
    if (chown(tree.c_str(), nobody, nobody) != 0 || setgroups(0, nullptr) != 0 || setgid(nobody) != 0 ||
        setuid(nobody) != 0) {
      return std::string(skipped);
    }
    return report();
  });
}

#define SKIP_WHEN_SKIPPED(result) \
  if ((result) == ::soleprop::testing::mounts::skipped) GTEST_SKIP() << "the machine gives no mounts or users of a test's own"

}  // namespace soleprop::testing::mounts
