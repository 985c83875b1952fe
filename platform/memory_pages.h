#pragma once
// Memory taken from the system in large blocks, in large pages where the system
// has them, all made present at once. Touching fresh pages one by one costs a
// trap each, and on a virtual machine a dear one; a block of large pages made
// present in one call costs a small part of it.
#include <cstddef>
#include <limits>
#include <new>

// Whether the build checks addresses (gcc and clang say it apart).
#if defined(__SANITIZE_ADDRESS__)
#define TAMERIX_ADDRESS_CHECKS 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TAMERIX_ADDRESS_CHECKS 1
#endif
#endif
#if TAMERIX_ADDRESS_CHECKS
#include <sanitizer/asan_interface.h>
#include <sanitizer/lsan_interface.h>
#endif

namespace soleprop::platform {

// A build that checks addresses keeps large buffers in the general allocator,
// where overruns are caught, and is told which blocks of memory we carve
// ourselves are free.
#if TAMERIX_ADDRESS_CHECKS
inline constexpr bool address_checks = true;
#else
inline constexpr bool address_checks = false;
#endif

// A block the caller carved out of its own memory is free: touching it is a fault.
inline void mark_free(void* block, std::size_t bytes) noexcept {
#if TAMERIX_ADDRESS_CHECKS
  __asan_poison_memory_region(block, bytes);
#else
  static_cast<void>(block), static_cast<void>(bytes);
#endif
}

// A carved block is in use again.
inline void mark_in_use(void* block, std::size_t bytes) noexcept {
#if TAMERIX_ADDRESS_CHECKS
  __asan_unpoison_memory_region(block, bytes);
#else
  static_cast<void>(block), static_cast<void>(bytes);
#endif
}

// A block of our own that holds the only pointers to blocks of the general
// allocator: the leak checker looks for pointers there too.
inline void hold_pointers_in(void* block, std::size_t bytes) noexcept {
#if TAMERIX_ADDRESS_CHECKS
  __lsan_register_root_region(block, bytes);
#else
  static_cast<void>(block), static_cast<void>(bytes);
#endif
}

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
