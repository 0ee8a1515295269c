#pragma once
// Counting the allocations of a run, for tests that make each one fail in turn. The counting
// allocator (counting_allocator.cpp) replaces operator new for the whole of a test program, so
// only the programs that count link it; the scope below is all that the others see of it.
namespace bw::testing {

// How many NotCounted scopes are open on this thread.
inline thread_local int not_counted_scopes = 0;

// While one lives, this thread's allocations are the test's own (a fake's bookkeeping, say)
// and not counted.
class NotCounted {
 public:
  NotCounted() { ++not_counted_scopes; }
  ~NotCounted() { --not_counted_scopes; }
  NotCounted(const NotCounted&) = delete;
  NotCounted& operator=(const NotCounted&) = delete;
};

// From now on allocations are counted, and the `failing`-th (from 1; 0 for none) throws
// std::bad_alloc, once.
void start_counting(long failing);
// Counting ends; the allocations counted since it started.
long stop_counting();

}  // namespace bw::testing
