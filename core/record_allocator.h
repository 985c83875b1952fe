#pragma once
// The memory of records. A record is many small blocks: the text object of each
// string value, each object's array of members, each array's items. They come
// from large blocks whose pages are made present at once, carved in sizes that
// are multiples of 16 bytes and kept, once freed, for the next block of the same
// size; larger blocks go to the general allocator. Carving costs neither the
// general allocator's bookkeeping nor a page trap for every few blocks.
//
// The blocks are shared by every thread (a lock guards them) and never go back
// to the system: memory freed by records serves the next records.
#include <cstddef>
#include <limits>
#include <new>

namespace soleprop {

namespace record_memory {

void* allocate(std::size_t bytes);
void deallocate(void* block, std::size_t bytes) noexcept;

// Bytes carved from the large blocks so far, freed ones included.
std::size_t carved_bytes() noexcept;

}  // namespace record_memory

template <class T>
class RecordAllocator {
 public:
  using value_type = T;

  RecordAllocator() noexcept = default;
  template <class U>
  RecordAllocator(const RecordAllocator<U>&) noexcept {}

  T* allocate(std::size_t count) {
    if (count > std::numeric_limits<std::size_t>::max() / sizeof(T)) throw std::bad_array_new_length();
    return static_cast<T*>(record_memory::allocate(count * sizeof(T)));
  }
  void deallocate(T* block, std::size_t count) noexcept { record_memory::deallocate(block, count * sizeof(T)); }

  template <class U>
  bool operator==(const RecordAllocator<U>&) const noexcept {
    return true;
  }
};

}  // namespace soleprop
