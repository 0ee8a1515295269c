// operator new and delete for a test program that counts its allocations (allocation_count.h):
// linked only into such a program, since it replaces them for all of it.
#include <atomic>
#include <cstdlib>
#include <new>

#include "allocation_count.h"

namespace {

std::atomic<bool> counting{false};
std::atomic<long> counted{0};
std::atomic<long> failing_allocation{0};  // 0: none fails

void* allocate(std::size_t size) {
  if (counting && bw::testing::not_counted_scopes == 0) {
    const long number = ++counted;
    if (number == failing_allocation) throw std::bad_alloc();
  }
  if (void* block = std::malloc(size == 0 ? 1 : size)) return block;
  throw std::bad_alloc();
}

}  // namespace

void* operator new(std::size_t size) { return allocate(size); }
void* operator new[](std::size_t size) { return allocate(size); }
void operator delete(void* block) noexcept { std::free(block); }
void operator delete[](void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }
void operator delete[](void* block, std::size_t) noexcept { std::free(block); }

namespace bw::testing {

void start_counting(long failing) {
  counted = 0;
  failing_allocation = failing;
  counting = true;
}

long stop_counting() {
  counting = false;
  failing_allocation = 0;
  return counted;
}

}  // namespace bw::testing
