// Allocations made to fail, as when memory runs out, for the code under
// test: the test binary replaces operator new (allocation_failures.cc),
// the aligned and array forms included.
#pragma once

#include <cstddef>

namespace ptconv::testing {

// While it lives, operator new throws std::bad_alloc for every request of
// more than `largest` bytes, on any thread.
class AllocationLimit {
 public:
  explicit AllocationLimit(std::size_t largest);
  ~AllocationLimit();
  AllocationLimit(const AllocationLimit&) = delete;
  AllocationLimit& operator=(const AllocationLimit&) = delete;
};

// While it lives, the next `granted` requests to operator new of the
// thread that made it succeed and every later one of that thread throws
// std::bad_alloc; other threads are not touched.
class AllocationsLeft {
 public:
  explicit AllocationsLeft(std::size_t granted);
  ~AllocationsLeft();
  AllocationsLeft(const AllocationsLeft&) = delete;
  AllocationsLeft& operator=(const AllocationsLeft&) = delete;
};

// While it lives, the next `granted` requests to operator new of the thread
// that made it succeed, the one after throws std::bad_alloc, and every
// later one succeeds again: as when one large request finds no room, and
// what is freed meanwhile serves the small ones after it. Other threads are
// not touched.
class AllocationFailsOnce {
 public:
  explicit AllocationFailsOnce(std::size_t granted);
  ~AllocationFailsOnce();
  AllocationFailsOnce(const AllocationFailsOnce&) = delete;
  AllocationFailsOnce& operator=(const AllocationFailsOnce&) = delete;
  // Whether the request to fail has come.
  bool Failed() const;
};

}  // namespace ptconv::testing
