#include "posix/large_pages.h"

#include <sys/mman.h>

#include <cstdint>

namespace bw::platform {

void* PosixMemory::take(std::size_t bytes, bool large_pages) {
  if (!large_pages || bytes % kLargePage != 0) return ::operator new(bytes);
  // A large page must start on its own boundary: the mapping is made one page longer and the
  // parts before and after the aligned block are given back at once.
  const std::size_t mapped = bytes + kLargePage;
  void* at = mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (at == MAP_FAILED) throw std::bad_alloc();
  const auto start = reinterpret_cast<std::uintptr_t>(at);
  const std::uintptr_t aligned = (start + kLargePage - 1) & ~(std::uintptr_t{kLargePage} - 1);
  if (aligned > start) munmap(at, aligned - start);
  const std::uintptr_t end = start + mapped, block_end = aligned + bytes;
  if (end > block_end) munmap(reinterpret_cast<void*>(block_end), end - block_end);
  void* block = reinterpret_cast<void*>(aligned);
  // Only advice: where the system has no large pages the block works as it is.
  madvise(block, bytes, MADV_HUGEPAGE);
  return block;
}

void PosixMemory::give_back(void* block, std::size_t bytes, bool large_pages) noexcept {
  if (!large_pages || bytes % kLargePage != 0) {
    ::operator delete(block);
    return;
  }
  munmap(block, bytes);
}

}  // namespace bw::platform
