#include "allocation_failures.h"

#include <atomic>
#include <cstdlib>
#include <limits>
#include <new>

namespace ptconv::testing {
namespace {

constexpr std::size_t kUnlimited = std::numeric_limits<std::size_t>::max();

// What operator new refuses has to be reachable from it: state of the whole
// test program, set only by the guards above.
std::atomic<std::size_t> largest_granted{kUnlimited};
thread_local std::size_t requests_left = kUnlimited;

}  // namespace

AllocationLimit::AllocationLimit(std::size_t largest) { largest_granted = largest; }
AllocationLimit::~AllocationLimit() { largest_granted = kUnlimited; }

AllocationsLeft::AllocationsLeft(std::size_t granted) { requests_left = granted; }
AllocationsLeft::~AllocationsLeft() { requests_left = kUnlimited; }

}  // namespace ptconv::testing

void* operator new(std::size_t size) {
  using namespace ptconv::testing;
  if (size > largest_granted.load(std::memory_order_relaxed)) throw std::bad_alloc();
  if (requests_left != kUnlimited) {
    if (requests_left == 0) throw std::bad_alloc();
    --requests_left;
  }
  if (void* memory = std::malloc(size == 0 ? 1 : size)) return memory;
  throw std::bad_alloc();
}

void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }
