#include "posix/large_pages.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

namespace bw::platform {
namespace {

// Large blocks start on a large page's boundary, so that the pages can back them; every block
// can be written whole and given back, whichever pages it asked for.
TEST(PosixMemory, BlocksAreWritableAndLargeOnesAlignedToALargePage) {
  PosixMemory memory;
  struct Case {
    std::size_t bytes;
    bool large_pages;
  };
  const Case cases[] = {{Memory::kLargePage, true},
                        {3 * Memory::kLargePage, true},
                        {Memory::kLargePage + 4096, true},  // no multiple: ordinary memory
                        {96 * 1024, false},
                        {Memory::kLargePage, false}};
  for (const Case& c : cases) {
    void* block = memory.take(c.bytes, c.large_pages);
    if (block == nullptr) {
      ADD_FAILURE() << "no block of " << c.bytes << " bytes";
      continue;
    }
    if (c.large_pages && c.bytes % Memory::kLargePage == 0) {
      EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block) % Memory::kLargePage, 0u) << c.bytes;
    }
    std::memset(block, 0x5A, c.bytes);  // a block that cannot be written whole ends the test here
    memory.give_back(block, c.bytes, c.large_pages);
  }
}

}  // namespace
}  // namespace bw::platform
