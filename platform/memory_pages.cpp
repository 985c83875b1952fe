#include "platform/memory_pages.h"

#include <sys/mman.h>

#include <cstdint>

namespace soleprop::platform {
namespace {

// The size of the system's large pages. Taking memory in large pages costs one
// trap for each of them instead of one for every small page.
constexpr std::size_t large_page = std::size_t{2} << 20;

constexpr std::size_t small_page = 4096;

std::size_t whole_large_pages(std::size_t bytes) { return (bytes + large_page - 1) & ~(large_page - 1); }

// What a block of `bytes` takes: whole large pages from the size of one on,
// whole small pages below it.
std::size_t block_size(std::size_t bytes) {
  return bytes >= large_page ? whole_large_pages(bytes) : (bytes + small_page - 1) & ~(small_page - 1);
}

}  // namespace

void* take_present_pages(std::size_t bytes) noexcept {
  if (bytes == 0 || bytes > SIZE_MAX - large_page) return nullptr;
  const std::size_t size = block_size(bytes);
  if (size < large_page) {
    void* block = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (block == MAP_FAILED) return nullptr;
    madvise(block, size, MADV_POPULATE_WRITE);
    return block;
  }
  // Room to put the block on a large-page boundary; what lies outside it goes back.
  void* mapped = mmap(nullptr, size + large_page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapped == MAP_FAILED) return nullptr;
  const auto start = reinterpret_cast<std::uintptr_t>(mapped);
  const std::uintptr_t aligned = (start + large_page - 1) & ~(std::uintptr_t{large_page} - 1);
  if (aligned != start) munmap(mapped, aligned - start);
  const std::size_t tail = start + size + large_page - (aligned + size);
  if (tail != 0) munmap(reinterpret_cast<void*>(aligned + size), tail);
  void* block = reinterpret_cast<void*>(aligned);
  // Large pages where the system gives them; small ones otherwise, all made present now.
  madvise(block, size, MADV_HUGEPAGE);
  madvise(block, size, MADV_POPULATE_WRITE);
  return block;
}

void give_back_pages(void* block, std::size_t bytes) noexcept {
  if (block != nullptr && bytes != 0) munmap(block, block_size(bytes));
}

}  // namespace soleprop::platform
