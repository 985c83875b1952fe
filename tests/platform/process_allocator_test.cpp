#include "platform/process_allocator.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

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

}  // namespace
}  // namespace soleprop::platform
