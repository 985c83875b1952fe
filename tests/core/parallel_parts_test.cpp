#include "core/parallel_parts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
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

// Runs `work` on four parts, each on a thread of its own: every part waits
// until all four have begun, so that three run on helpers whatever the machine.
void on_four_threads(const std::function<void(std::size_t first)>& work) {
  std::mutex guard;
  std::condition_variable all_begun;
  std::size_t begun = 0;
  in_parts(4, 4, 1, [&](std::size_t first, std::size_t) {
    {
      std::unique_lock lock(guard);
      ++begun;
      all_begun.notify_all();
      all_begun.wait_for(lock, std::chrono::seconds(30), [&] { return begun == 4; });
    }
    work(first);
  });
}

// A failure waits for every run to end, and the earliest run's failure is the
// one thrown: the last run, on a helper, is still at work when the others
// have thrown.
TEST(InParts, TheEarliestFailureIsThrownOnceAllRunsEnd) {
  std::atomic<int> thrown{0};
  std::atomic<int> ended{0};
  try {
    on_four_threads([&](std::size_t first) {
      struct End {
        std::atomic<int>& ended;
        ~End() { ++ended; }
      } end{ended};
      if (first == 1 || first == 2) {
        ++thrown;
        throw std::runtime_error("run " + std::to_string(first));
      }
      if (first == 3) {
        while (thrown < 2) std::this_thread::yield();
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
      }
    });
    FAIL() << "no failure";
  } catch (const std::runtime_error& error) {
    EXPECT_STREQ(error.what(), "run 1");
  }
  EXPECT_EQ(ended, 4);
}

// A run on another thread speaks the caller's language, whichever language
// that thread spoke before.
TEST(InParts, RunsSpeakTheCallersLanguage) {
  const int before = i18n::current_language();
  for (const int language : {2, 1, 3, 0}) {
    i18n::set_current_language(language);
    std::vector<int> languages(4, -1);
    on_four_threads([&](std::size_t first) { languages[first] = i18n::current_language(); });
    EXPECT_EQ(languages, std::vector<int>(4, language));
  }
  i18n::set_current_language(before);
}

// Parts apart: each on a thread of its own, never the caller's, every one
// ended before the earliest failure is thrown, in the caller's language.
TEST(InThreadsApart, EachPartOnAThreadOfItsOwn) {
  const int before = i18n::current_language();
  i18n::set_current_language(2);
  std::mutex guard;
  std::vector<std::thread::id> threads;
  std::vector<int> languages(5, -1);
  std::atomic<int> ended{0};
  try {
    in_threads_apart(5, [&](std::size_t part) {
      {
        const std::lock_guard lock(guard);
        threads.push_back(std::this_thread::get_id());
      }
      languages[part] = i18n::current_language();
      if (part == 4) std::this_thread::sleep_for(std::chrono::milliseconds(50));
      ++ended;
      if (part == 1 || part == 3) throw std::runtime_error("part " + std::to_string(part));
    });
    ADD_FAILURE() << "no failure";
  } catch (const std::runtime_error& error) {
    EXPECT_STREQ(error.what(), "part 1");
  }
  i18n::set_current_language(before);
  EXPECT_EQ(ended, 5);
  EXPECT_EQ(languages, std::vector<int>(5, 2));
  std::sort(threads.begin(), threads.end());
  EXPECT_EQ(std::unique(threads.begin(), threads.end()), threads.end());
  EXPECT_EQ(std::count(threads.begin(), threads.end(), std::this_thread::get_id()), 0);
}

// A value let go apart: the caller goes on before it is gone, `then` runs on
// the disposal's thread once it is, and each value waits for the one before.
TEST(Disposal, LetsGoApartOneValueAtATime) {
  std::mutex guard;
  std::condition_variable changed;
  bool returned = false;
  bool first_done = false;
  bool first_seen_by_second = false;
  bool waited_for_caller = false;
  std::thread::id ran_on;
  {
    Disposal disposal;
    json long_listing = json::array();
    for (int i = 0; i < 20000; ++i) long_listing.push_back({{"id", i}, {"description", std::string(40, 'x')}});
    disposal.dispose(std::move(long_listing), [&] {
      std::unique_lock lock(guard);
      // Bounded only so that a disposal run by the caller fails instead of hanging.
      waited_for_caller = changed.wait_for(lock, std::chrono::seconds(30), [&] { return returned; });
      ran_on = std::this_thread::get_id();
      first_done = true;
    });
    {
      const std::lock_guard lock(guard);
      returned = true;
    }
    changed.notify_all();
    disposal.dispose(json::object(), [&] {
      const std::lock_guard lock(guard);
      first_seen_by_second = first_done;
    });
  }  // the end of the disposal waits for the last value
  EXPECT_TRUE(waited_for_caller);
  EXPECT_NE(ran_on, std::this_thread::get_id());
  EXPECT_TRUE(first_seen_by_second);

  // A failing `then` is the disposal's own: the caller is not brought down.
  Disposal disposal;
  bool later = false;
  disposal.dispose(json::array({1, 2}), [] { throw std::runtime_error("gone"); });
  disposal.dispose(json(), [&] { later = true; });
  disposal.wait();
  EXPECT_TRUE(later);
}

}  // namespace
}  // namespace soleprop

#include "test_support.h"
#include "wait_checks.h"

namespace soleprop {
namespace {

using namespace std::chrono_literals;

// A child process forked right after a call, while the helpers may still
// hold their lock, runs calls of its own to their end.
TEST(InParts, AChildForkedBesideTheHelpersRunsItsOwnCalls) {
  for (int round = 0; round < 30; ++round) {
    in_parts(4, 4, 1, [](std::size_t, std::size_t) {});
    const std::string counted = testing::in_child_process_within(120s, [] {
      std::atomic<std::size_t> items{0};
      in_parts(100, 4, 1, [&](std::size_t first, std::size_t last) { items += last - first; });
      return std::to_string(items.load());
    });
    ASSERT_EQ(counted, "100") << round;
  }
}

// A snapshot of years goes in parts: its long lists of records and the rest
// of it, each block once (the address checker sees a block freed twice or
// left behind), whichever threads free them.
TEST(InParts, AValueWithLongListsIsDestroyedWhole) {
  json record = {{"date", "2026-03-01"}, {"description", "Оплата по счёту № 14 от ТОО «Алтын Дала»"},
                 {"point", "Магазин на Абая"}, {"amount", 1051000}, {"nested", {{"file", "Продажи 08.01.2026.xlsx"}}}};
  json snapshot = {{"operations", json::array()}, {"settings", {{"profile", {{"name", "ИП Бенчмарк"}}}}}};
  for (int i = 0; i < 40000; ++i) snapshot["operations"].push_back(record);
  json list = json::array();
  for (int i = 0; i < 20000; ++i) list.push_back(record);
  destroy_in_parts(std::move(snapshot));
  destroy_in_parts(std::move(list));
  destroy_in_parts(json::array({record}));
  EXPECT_EQ(record.at("nested").at("file"), "Продажи 08.01.2026.xlsx");
}

}  // namespace
}  // namespace soleprop
