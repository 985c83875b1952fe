/*
 * Exercises the page functions directly, then through containers whose allocator is
 * LargeBufferAllocator. The first test checks alignment, zero filling and a write to the last
 * byte.
 */
#include "platform/memory_pages.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace soleprop::platform {
namespace {

TEST(MemoryPages, BlocksComeZeroFilledOnALargePageBoundary) {
  const std::size_t bytes = (std::size_t{3} << 20) + 5;
  auto* block = static_cast<unsigned char*>(take_present_pages(bytes));
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block) % (std::size_t{2} << 20), 0u);
  // A step of 4093, just under 4096, reads at least one byte in every full 4 KiB page.
  for (std::size_t i = 0; i < bytes; i += 4093) ASSERT_EQ(block[i], 0);
  block[bytes - 1] = 7;
  give_back_pages(block, bytes);
}

// A buffer that grows past the paged size keeps what it held, small or large.
TEST(MemoryPages, LargeBufferKeepsItsContentAcrossGrowth) {
  std::basic_string<char16_t, std::char_traits<char16_t>, LargeBufferAllocator<char16_t>> text;
  std::vector<std::uint32_t, LargeBufferAllocator<std::uint32_t>> numbers;
  // With nothing reserved, push_back reallocates repeatedly, up to at least 3,000,000 bytes of
  // text and 6,000,000 of numbers.
  for (std::uint32_t i = 0; i < 1'500'000; ++i) {
    text.push_back(static_cast<char16_t>(u'А' + i % 32));
    numbers.push_back(i * 3);
  }
  for (std::uint32_t i = 0; i < 1'500'000; i += 997) {
    ASSERT_EQ(text[i], static_cast<char16_t>(u'А' + i % 32));
    ASSERT_EQ(numbers[i], i * 3);
  }
}

}  // namespace
}  // namespace soleprop::platform
