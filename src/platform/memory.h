#pragma once
// Memory for the program's largest tables, in big blocks, which a host may back with the
// machine's large pages: a year of calls then costs a few dozen page faults, not thousands.
#include <cstddef>
#include <new>

namespace bw::platform {

class Memory {
 public:
  // Blocks of this size or a multiple of it are the ones that large pages can back.
  static constexpr std::size_t kLargePage = std::size_t{2} << 20;

  virtual ~Memory() = default;
  // `bytes` that can be written, of any content, or std::bad_alloc. `large_pages` asks for
  // large pages, which only pay in a table that has grown past its first block: they are
  // taken whole, however little of them is used.
  virtual void* take(std::size_t bytes, bool large_pages) = 0;
  // A block from take(), with the same size and choice of pages.
  virtual void give_back(void* block, std::size_t bytes, bool large_pages) noexcept = 0;
};

// Plain memory from the free store: what the tests' hosts give, and a table made without a host.
class FreeStoreMemory final : public Memory {
 public:
  void* take(std::size_t bytes, bool) override { return ::operator new(bytes); }
  void give_back(void* block, std::size_t, bool) noexcept override { ::operator delete(block); }
};

inline Memory& free_store_memory() {
  static FreeStoreMemory memory;
  return memory;
}

}  // namespace bw::platform
