#pragma once
// Memory taken from the system in large blocks, in large pages where the system
// has them, all made present at once. Touching fresh pages one by one costs a
// trap each, and on a virtual machine a dear one; a block of large pages made
// present in one call costs a small part of it.
#include <cstddef>
#include <limits>
#include <new>

namespace soleprop::platform {

// Whether the build checks addresses (gcc and clang say it apart). Such a build
// keeps large buffers in the general allocator, where overruns are caught.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool address_checks = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool address_checks = true;
#else
inline constexpr bool address_checks = false;
#endif
#else
inline constexpr bool address_checks = false;
#endif

// A zero-filled, readable and writable block of at least `bytes`, or null when
// the system has no memory to give. From 2 MiB on, the block is in large pages
// on a 2 MiB boundary (a multiple of 2 MiB is best); below, in small pages.
void* take_present_pages(std::size_t bytes) noexcept;

// Gives back a block of take_present_pages, with the same `bytes`.
void give_back_pages(void* block, std::size_t bytes) noexcept;

// The allocator of a large buffer that lives for one task (a file's text, a
// block of a table's cells): blocks of 128 KiB and more are taken as present
// pages and given back to the system whole when freed; smaller ones come from
// the general allocator.
// Every block is the caller's to fill: unlike the general allocator's, large
// ones come zero-filled.
template <class T>
class LargeBufferAllocator {
 public:
  using value_type = T;
  static constexpr std::size_t smallest_paged = std::size_t{128} << 10;

  LargeBufferAllocator() noexcept = default;
  template <class U>
  LargeBufferAllocator(const LargeBufferAllocator<U>&) noexcept {}

  T* allocate(std::size_t count) {
    if (count > std::numeric_limits<std::size_t>::max() / sizeof(T)) throw std::bad_array_new_length();
    const std::size_t bytes = count * sizeof(T);
    if (bytes < smallest_paged || address_checks) return static_cast<T*>(::operator new(bytes));
    void* block = take_present_pages(bytes);
    if (block == nullptr) throw std::bad_alloc();
    return static_cast<T*>(block);
  }
  void deallocate(T* block, std::size_t count) noexcept {
    const std::size_t bytes = count * sizeof(T);
    if (bytes < smallest_paged || address_checks) {
      ::operator delete(block);
    } else {
      give_back_pages(block, bytes);
    }
  }

  template <class U>
  bool operator==(const LargeBufferAllocator<U>&) const noexcept {
    return true;
  }
};

}  // namespace soleprop::platform
