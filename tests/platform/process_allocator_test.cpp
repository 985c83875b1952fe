#include "platform/process_allocator.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "core/json.h"

namespace soleprop::platform {
namespace {

// Builds that check addresses keep the system's allocator, which the checkers
// watch; every other build is served by mimalloc, records and all.
TEST(ProcessAllocator, ServesEveryKindOfBlock) {
#if defined(__SANITIZE_ADDRESS__)
  EXPECT_EQ(process_allocator(), "system");
#else
  EXPECT_EQ(process_allocator().rfind("mimalloc 2.", 0), 0u) << process_allocator();
#endif
  const std::unique_ptr<int> created = std::make_unique<int>(7);
  void* taken = std::malloc(100);
  const json record = {{"description", std::string(200, 'x')}, {"amount", 5}};
  EXPECT_TRUE(served_by_process_allocator(created.get()));
  EXPECT_TRUE(served_by_process_allocator(taken));
  EXPECT_TRUE(served_by_process_allocator(record.get_ref<const json::object_t&>().data()));
  EXPECT_TRUE(served_by_process_allocator(record.at("description").get_ref<const std::string&>().data()));
  std::free(taken);
  give_back_free_memory();
  EXPECT_EQ(*created, 7);
}

#if !defined(__SANITIZE_ADDRESS__)
long resident_kib() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
  }
  return -1;
}
#endif

// What an action let go moments before (a long view's records, freed as the
// next view replaced them) goes back at once, not once the allocator next runs.
TEST(ProcessAllocator, GivesBackWhatWasJustFreed) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the address checker keeps freed blocks aside";
#else
  constexpr long held_kib = 24 * 1024;
  const long before = resident_kib();
  {
    std::vector<std::unique_ptr<char[]>> records;
    for (long i = 0; i < held_kib * 1024 / 96; ++i) {
      records.emplace_back(new char[96]);
      records.back()[0] = static_cast<char>(i);
    }
    ASSERT_GT(resident_kib() - before, held_kib / 2);
  }
  give_back_free_memory();
  EXPECT_LT(resident_kib() - before, held_kib / 8);
#endif
}

}  // namespace
}  // namespace soleprop::platform
