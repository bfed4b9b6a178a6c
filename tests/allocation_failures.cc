#include "allocation_failures.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <limits>
#include <new>

#ifdef _WIN32
#include <malloc.h>
#endif

namespace ptconv::testing {
namespace {

constexpr std::size_t kUnlimited = std::numeric_limits<std::size_t>::max();

// What operator new refuses has to be reachable from it: state of the whole
// test program, set only by the guards above.
std::atomic<std::size_t> largest_granted{kUnlimited};
thread_local std::size_t requests_left = kUnlimited;
thread_local bool fails_once = false;  // the request after the last one left fails alone

// Throws std::bad_alloc where a guard says this request fails.
void CountRequest(std::size_t size) {
  if (size > largest_granted.load(std::memory_order_relaxed)) throw std::bad_alloc();
  if (requests_left == kUnlimited) return;
  if (requests_left == 0) {
    if (fails_once) requests_left = kUnlimited;
    throw std::bad_alloc();
  }
  --requests_left;
}

}  // namespace

AllocationLimit::AllocationLimit(std::size_t largest) { largest_granted = largest; }
AllocationLimit::~AllocationLimit() { largest_granted = kUnlimited; }

AllocationsLeft::AllocationsLeft(std::size_t granted) { requests_left = granted; }
AllocationsLeft::~AllocationsLeft() { requests_left = kUnlimited; }

AllocationFailsOnce::AllocationFailsOnce(std::size_t granted) {
  requests_left = granted;
  fails_once = true;
}
AllocationFailsOnce::~AllocationFailsOnce() {
  requests_left = kUnlimited;
  fails_once = false;
}
bool AllocationFailsOnce::Failed() const { return requests_left == kUnlimited; }

}  // namespace ptconv::testing

void* operator new(std::size_t size) {
  ptconv::testing::CountRequest(size);
  if (void* memory = std::malloc(size == 0 ? 1 : size)) return memory;
  throw std::bad_alloc();
}

void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }

// The aligned forms, which types aligned beyond the default (such as a
// cache line) take, and which would otherwise bypass the guards. Windows
// frees aligned memory with a function of its own.
void* operator new(std::size_t size, std::align_val_t alignment) {
  ptconv::testing::CountRequest(size);
  const auto align = static_cast<std::size_t>(alignment);
#ifdef _WIN32
  if (void* memory = _aligned_malloc(size == 0 ? 1 : size, align)) return memory;
#else
  // aligned_alloc takes whole multiples of the alignment.
  const std::size_t rounded = (std::max<std::size_t>(size, 1) + align - 1) / align * align;
  if (void* memory = std::aligned_alloc(align, rounded)) return memory;
#endif
  throw std::bad_alloc();
}

void operator delete(void* memory, std::align_val_t) noexcept {
#ifdef _WIN32
  _aligned_free(memory);
#else
  std::free(memory);
#endif
}
void operator delete(void* memory, std::size_t, std::align_val_t alignment) noexcept {
  operator delete(memory, alignment);
}

// The array forms too: a sanitizer's run-time library replaces them with
// its own, which would not ask the ones above.
void* operator new[](std::size_t size) { return operator new(size); }
void* operator new[](std::size_t size, std::align_val_t alignment) { return operator new(size, alignment); }
void operator delete[](void* memory) noexcept { operator delete(memory); }
void operator delete[](void* memory, std::size_t) noexcept { operator delete(memory); }
void operator delete[](void* memory, std::align_val_t alignment) noexcept { operator delete(memory, alignment); }
void operator delete[](void* memory, std::size_t, std::align_val_t alignment) noexcept {
  operator delete(memory, alignment);
}
