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

void give_back_free_memory() noexcept { mi_collect(true); }

#else

std::string process_allocator() { return "system"; }

bool served_by_process_allocator(const void*) noexcept { return true; }

void give_back_free_memory() noexcept {
#if defined(__GLIBC__)
  malloc_trim(0);
#endif
}

#endif

}  // namespace soleprop::platform
