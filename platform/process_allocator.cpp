#include "platform/process_allocator.h"

#if TAMERIX_MIMALLOC
#include <mimalloc.h>
#else
#include <malloc.h>
#endif

namespace soleprop::platform {

#if TAMERIX_MIMALLOC

std::string process_allocator() {
  const int version = mi_version();
  return "mimalloc " + std::to_string(version / 100) + "." + std::to_string(version / 10 % 10) + "." +
         std::to_string(version % 10);
}

bool served_by_process_allocator(const void* block) noexcept { return mi_is_in_heap_region(block); }

// A collection gives back only the free pages whose delay has passed: the
// pages freed in the last moments of an action (a long view's records) would
// stay until the allocator next runs. The delays are set to none for it. A
// forced collection on the main thread takes in what ended threads left.
void give_back_free_memory(bool left_by_ended_threads) noexcept {
  const long page_delay = mi_option_get(mi_option_decommit_delay);
  const long segment_delay = mi_option_get(mi_option_segment_decommit_delay);
  mi_option_set(mi_option_decommit_delay, 0);
  mi_option_set(mi_option_segment_decommit_delay, 0);
  mi_collect(left_by_ended_threads);
  mi_option_set(mi_option_decommit_delay, page_delay);
  mi_option_set(mi_option_segment_decommit_delay, segment_delay);
}

#else

std::string process_allocator() { return "system"; }

bool served_by_process_allocator(const void*) noexcept { return true; }

void give_back_free_memory(bool) noexcept {
#if defined(__GLIBC__)
  malloc_trim(0);
#endif
}

#endif

}  // namespace soleprop::platform
