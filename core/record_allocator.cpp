#include "core/record_allocator.h"

#include <array>
#include <cstdint>
#include <mutex>

#include "platform/memory_pages.h"

namespace soleprop::record_memory {
namespace {

constexpr std::size_t granule = 16;
constexpr std::size_t largest_carved = 1024;
constexpr std::size_t size_classes = largest_carved / granule;
constexpr std::size_t large_block = std::size_t{2} << 20;
// Blocks a thread takes from the shared lists at once, and keeps at most twice over.
constexpr std::size_t batch = 32;

struct FreeBlock {
  FreeBlock* next;
};

// A list of freed blocks of one size. A block on a list is poisoned for the
// address checker but for the moment its link is read or written.
struct FreeList {
  FreeBlock* first = nullptr;
  std::size_t count = 0;

  void push(void* given, std::size_t size) noexcept {
    auto* block = static_cast<FreeBlock*>(given);
    platform::mark_in_use(block, sizeof(FreeBlock));
    block->next = first;
    first = block;
    ++count;
    platform::mark_free(block, size);
  }
  void* pop(std::size_t size) noexcept {
    FreeBlock* block = first;
    platform::mark_in_use(block, size);
    first = block->next;
    --count;
    return block;
  }
};

std::size_t size_of_class(std::size_t size_class) { return (size_class + 1) * granule; }

// The blocks shared by every thread: the large blocks and the freed blocks that
// threads passed on. Threads take and pass blocks in batches, under the lock.
class Carver {
 public:
  // Fills `list` with a batch of blocks of the class: freed ones first, else new ones.
  void refill(FreeList& list, std::size_t size_class) {
    const std::size_t size = size_of_class(size_class);
    std::lock_guard<std::mutex> hold(lock_);
    FreeList& freed = free_[size_class];
    while (freed.count != 0 && list.count < batch) list.push(freed.pop(size), size);
    while (list.count < batch) {
      if (static_cast<std::size_t>(end_ - next_) < size) grow();
      list.push(next_, size);
      next_ += size;
      carved_ += size;
    }
  }

  // Takes over the blocks of `list` beyond `keep`.
  void take_over(FreeList& list, std::size_t size_class, std::size_t keep) noexcept {
    const std::size_t size = size_of_class(size_class);
    std::lock_guard<std::mutex> hold(lock_);
    FreeList& freed = free_[size_class];
    while (list.count > keep) freed.push(list.pop(size), size);
  }

  std::size_t carved() {
    std::lock_guard<std::mutex> hold(lock_);
    return carved_;
  }

 private:
  // The rest of the current large block is too small: a new one. The rest is
  // left unused (less than the largest carved size).
  void grow() {
    void* block = platform::take_present_pages(large_block);
    if (block == nullptr) throw std::bad_alloc();
    // Records in the large blocks hold the only pointers to the texts they own.
    platform::hold_pointers_in(block, large_block);
    platform::mark_free(block, large_block);
    next_ = static_cast<char*>(block);
    end_ = next_ + large_block;
  }

  std::mutex lock_;
  std::array<FreeList, size_classes> free_{};
  char* next_ = nullptr;
  char* end_ = nullptr;
  std::size_t carved_ = 0;
};

Carver& carver() {
  // Never destroyed: records destroyed late at exit still give their blocks back.
  static Carver* const instance = new Carver();
  return *instance;
}

// Each thread's own blocks at hand, taken and given without the lock. Plain
// data, so that it stays readable while the thread ends; once its blocks have
// been passed on, the thread takes and gives through the shared lists alone.
struct ThreadBlocks {
  std::array<FreeList, size_classes> lists;
  enum : unsigned char { unused, in_use, passed_on } state;
};
thread_local ThreadBlocks thread_blocks{};

// Passes a thread's blocks on to the shared lists when the thread ends.
struct PassOnAtExit {
  ~PassOnAtExit() {
    for (std::size_t size_class = 0; size_class < size_classes; ++size_class) {
      carver().take_over(thread_blocks.lists[size_class], size_class, 0);
    }
    thread_blocks.state = ThreadBlocks::passed_on;
  }
};

// This thread's blocks, or null once the thread has passed them on.
ThreadBlocks* blocks_at_hand() {
  ThreadBlocks& blocks = thread_blocks;
  if (blocks.state == ThreadBlocks::in_use) return &blocks;
  if (blocks.state == ThreadBlocks::passed_on) return nullptr;
  static thread_local PassOnAtExit pass_on;
  static_cast<void>(pass_on);
  blocks.state = ThreadBlocks::in_use;
  return &blocks;
}

void* take(std::size_t size_class) {
  const std::size_t size = size_of_class(size_class);
  ThreadBlocks* blocks = blocks_at_hand();
  if (blocks == nullptr) {
    FreeList one;
    carver().refill(one, size_class);
    void* block = one.pop(size);
    carver().take_over(one, size_class, 0);
    return block;
  }
  FreeList& list = blocks->lists[size_class];
  if (list.count == 0) carver().refill(list, size_class);
  return list.pop(size);
}

void give_back(void* block, std::size_t size_class) noexcept {
  const std::size_t size = size_of_class(size_class);
  ThreadBlocks* blocks = blocks_at_hand();
  if (blocks == nullptr) {
    FreeList one;
    one.push(block, size);
    carver().take_over(one, size_class, 0);
    return;
  }
  FreeList& list = blocks->lists[size_class];
  list.push(block, size);
  if (list.count > 2 * batch) carver().take_over(list, size_class, batch);
}

}  // namespace

void* allocate(std::size_t bytes) {
  if (bytes == 0) bytes = 1;
  if (bytes > largest_carved) return ::operator new(bytes);
  return take((bytes - 1) / granule);
}

void deallocate(void* block, std::size_t bytes) noexcept {
  if (block == nullptr) return;
  if (bytes == 0) bytes = 1;
  if (bytes > largest_carved) {
    ::operator delete(block);
    return;
  }
  give_back(block, (bytes - 1) / granule);
}

std::size_t carved_bytes() noexcept { return carver().carved(); }

}  // namespace soleprop::record_memory
