#include "platform/memory_pages.h"

#include <sys/mman.h>

namespace soleprop::platform {

void* take_present_pages(std::size_t bytes) noexcept {
  void* block = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0);
  return block == MAP_FAILED ? nullptr : block;
}

}  // namespace soleprop::platform
