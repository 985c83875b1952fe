#include "core/parallel_parts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include "translation/translation.h"

namespace soleprop {
namespace {

// Every item is worked on once, in runs of at least the smallest size.
TEST(InParts, EveryItemOnceInRunsOfTheSmallestSize) {
  for (const std::size_t count : {0u, 1u, 7u, 100u, 10001u}) {
    std::vector<std::atomic<int>> seen(count);
    std::atomic<std::size_t> runs{0};
    in_parts(count, 4, 10, [&](std::size_t first, std::size_t last) {
      EXPECT_TRUE(first < last || count == 0);
      EXPECT_TRUE(last - first >= 10 || count < 20) << count;
      for (std::size_t i = first; i < last; ++i) ++seen[i];
      ++runs;
    });
    for (std::size_t i = 0; i < count; ++i) EXPECT_EQ(seen[i], 1) << count << " " << i;
    EXPECT_EQ(runs, count >= 40 ? 4u : count >= 10 ? count / 10 : 1u) << count;
  }
}

// The runs of a call go at once, each on a thread of its own: every one
// waits until all have begun. A call made within a run, with every helper
// busy, still ends.
TEST(InParts, RunsGoAtOnceAndACallWithinARunEnds) {
  for (int call = 0; call < 3; ++call) {
    std::mutex guard;
    std::condition_variable all_begun;
    std::vector<std::thread::id> threads;
    std::atomic<std::size_t> inner{0};
    bool met = true;
    in_parts(4, 4, 1, [&](std::size_t, std::size_t) {
      {
        std::unique_lock lock(guard);
        threads.push_back(std::this_thread::get_id());
        all_begun.notify_all();
        if (!all_begun.wait_for(lock, std::chrono::seconds(30), [&] { return threads.size() == 4; })) met = false;
      }
      in_parts(1000, 4, 1, [&](std::size_t first, std::size_t last) { inner += last - first; });
    });
    EXPECT_TRUE(met) << call;
    EXPECT_EQ(inner, 4000u) << call;
    std::sort(threads.begin(), threads.end());
    EXPECT_EQ(std::unique(threads.begin(), threads.end()), threads.end()) << call;
  }
}

// A failure waits for every run to end, and the earliest run's failure is the one thrown.
TEST(InParts, TheEarliestFailureIsThrownOnceAllRunsEnd) {
  std::atomic<int> ended{0};
  try {
    in_parts(400, 4, 1, [&](std::size_t first, std::size_t) {
      ++ended;
      if (first >= 100) throw std::runtime_error("run from " + std::to_string(first));
    });
    FAIL() << "no failure";
  } catch (const std::runtime_error& error) {
    EXPECT_STREQ(error.what(), "run from 100");
  }
  EXPECT_EQ(ended, 4);
}

// A run on another thread speaks the caller's language.
TEST(InParts, RunsSpeakTheCallersLanguage) {
  const int before = i18n::current_language();
  i18n::set_current_language(2);
  std::vector<int> languages(4, -1);
  in_parts(4, 4, 1, [&](std::size_t first, std::size_t) { languages[first] = i18n::current_language(); });
  i18n::set_current_language(before);
  EXPECT_EQ(languages, std::vector<int>(4, 2));
}

}  // namespace
}  // namespace soleprop
