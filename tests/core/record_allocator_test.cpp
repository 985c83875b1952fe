#include "core/record_allocator.h"

#include <gtest/gtest.h>

#include <cstring>
#include <thread>
#include <vector>

#include "core/json.h"

namespace soleprop {
namespace {

// Blocks of every size, taken and given from several threads at once, some
// given back by another thread than the one that took them: no two live blocks
// overlap and each keeps what was written into it.
TEST(RecordAllocator, BlocksStayApartAcrossSizesAndThreads) {
  constexpr int threads = 4;
  constexpr std::size_t per_thread = 20000;
  std::vector<std::vector<std::pair<unsigned char*, std::size_t>>> kept(threads);
  std::vector<std::thread> workers;
  for (int t = 0; t < threads; ++t) {
    workers.emplace_back([t, &kept] {
      std::vector<std::pair<unsigned char*, std::size_t>> live;
      for (std::size_t i = 0; i < per_thread; ++i) {
        const std::size_t bytes = 1 + (i * 37 + static_cast<std::size_t>(t)) % 1100;  // a few beyond the carved sizes
        auto* block = static_cast<unsigned char*>(record_memory::allocate(bytes));
        std::memset(block, static_cast<int>((i + static_cast<std::size_t>(t)) & 0xFF), bytes);
        live.emplace_back(block, bytes);
        if (i % 3 == 0) {
          const auto [old, old_bytes] = live[live.size() / 2];
          const auto expected = static_cast<unsigned char>(old[0]);
          for (std::size_t k = 0; k < old_bytes; ++k) ASSERT_EQ(old[k], expected);
          record_memory::deallocate(old, old_bytes);
          live.erase(live.begin() + static_cast<std::ptrdiff_t>(live.size() / 2));
        }
      }
      kept[static_cast<std::size_t>(t)] = std::move(live);
    });
  }
  for (auto& worker : workers) worker.join();
  // The blocks of each thread given back here, on the main thread.
  for (auto& live : kept) {
    for (const auto& [block, bytes] : live) {
      const unsigned char expected = block[0];
      for (std::size_t k = 0; k < bytes; ++k) ASSERT_EQ(block[k], expected);
      record_memory::deallocate(block, bytes);
    }
  }
}

// Freed blocks serve the next records: building and dropping the same records
// again (about a megabyte of blocks each time) carves next to nothing new; only
// the batches threads take at once may round it up.
TEST(RecordAllocator, FreedBlocksServeTheNextRecords) {
  const auto build = [] {
    json rows = json::array();
    for (int i = 0; i < 5000; ++i) {
      rows.push_back({{"amount", i}, {"description", "Оплата по договору поставки " + std::to_string(i)},
                      {"Дата", "2026-01-01"}, {"kind", "income"}});
    }
    return rows;
  };
  static_cast<void>(build());
  const std::size_t carved = record_memory::carved_bytes();
  for (int round = 0; round < 3; ++round) EXPECT_EQ(build().size(), 5000u);
  EXPECT_LT(record_memory::carved_bytes() - carved, std::size_t{64} << 10);
}

}  // namespace
}  // namespace soleprop
