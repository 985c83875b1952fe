#pragma once
// Ways for a test to show that a call neither hangs nor waits on what it
// should leave alone, without timing it: a machine that is slow or shared
// changes none of their answers.
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <stop_token>
#include <string>
#include <thread>
#include <utility>

#include "test_support.h"

namespace soleprop::testing {

// Calls `action` on a thread of its own once `limit` has passed, unless the
// watchdog goes first. The limit is no measure of speed: it stands far above
// what the watched work costs, so that only a wait that never ends reaches it;
// `action` then ends that wait (lets go of what it waits for, or requests a
// stop), and the test fails on what follows and on fired().
class Watchdog {
 public:
  Watchdog(std::chrono::seconds limit, std::function<void()> action)
      : thread_([this, limit, action = std::move(action)](std::stop_token done) {
          std::mutex mutex;
          std::condition_variable_any wake;
          std::unique_lock lock(mutex);
          wake.wait_for(lock, done, limit, [] { return false; });
          if (done.stop_requested()) return;
          fired_ = true;
          action();
        }) {}
  Watchdog(const Watchdog&) = delete;
  Watchdog& operator=(const Watchdog&) = delete;

  bool fired() const { return fired_; }

 private:
  std::atomic<bool> fired_{false};
  std::jthread thread_;  // last: stopped and joined first
};

// What `report` returns, run in a child process of its own that the system
// ends once `limit` has passed ("<the child failed>" then). The limit is no
// measure of speed: it stands far above what the work costs, so that only a
// hang, or a pass gone quadratic on an input sized to make that a hang, can
// reach it.
inline std::string in_child_process_within(std::chrono::seconds limit, const std::function<std::string()>& report) {
  return in_child_process([&] {
    ::alarm(static_cast<unsigned>(limit.count()));
    return report();
  });
}

// Whether anything opened the FIFO at `fifo`, to read or to write, while
// `action` ran. Its other ends are probed all along without blocking, one at
// a time: a writer opens only beside a reader, and a reader finds data, an
// open writer or the end of one that came and went. An opener left waiting for
// the other end is let go by the probe, so that a call that would wait on the
// FIFO returns and is reported instead of hanging the test. What later takes
// the FIFO's name (a file renamed over it) is not the FIFO and is left alone.
inline bool fifo_opened_during(const std::filesystem::path& fifo, const std::function<void()>& action) {
  struct stat original {};
  if (::stat(fifo.c_str(), &original) != 0 || !S_ISFIFO(original.st_mode)) throw std::runtime_error("no FIFO");
  const auto same_fifo = [&](int fd) {
    struct stat info {};
    return ::fstat(fd, &info) == 0 && info.st_dev == original.st_dev && info.st_ino == original.st_ino;
  };
  std::atomic<bool> done{false};
  std::atomic<bool> opened{false};
  std::thread probe([&] {
    while (!done) {
      if (const int writer = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC); writer >= 0) {
        if (same_fifo(writer)) opened = true;
        ::close(writer);
      }
      if (const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC); reader >= 0) {
        if (same_fifo(reader)) {
          // Drained until the writer closes its end, which then never writes into a closed FIFO.
          char buffer[4096];
          ssize_t got;
          while (!done && (got = ::read(reader, buffer, sizeof buffer)) != 0) {
            if (got < 0 && errno != EAGAIN && errno != EINTR) break;
            opened = true;
            if (got < 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
          }
          // A writer that opened beside this reader, or waited for it, and closed without a word.
          pollfd ended{reader, POLLIN, 0};
          if (::poll(&ended, 1, 0) > 0 && (ended.revents & POLLHUP) != 0) opened = true;
        }
        ::close(reader);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  });
  try {
    action();
  } catch (...) {
    done = true;
    probe.join();
    throw;
  }
  done = true;
  probe.join();
  return opened;
}

}  // namespace soleprop::testing
