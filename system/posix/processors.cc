#include "system/processors.h"

#include <sched.h>

#include <algorithm>
#include <thread>

namespace ptconv {

std::size_t UsableProcessors() {
#ifdef __linux__
  // A set as large as the kernel's largest, so that no machine is cut short.
  constexpr int kMostProcessors = 4096;
  cpu_set_t* const set = CPU_ALLOC(kMostProcessors);
  if (set != nullptr) {
    const std::size_t size = CPU_ALLOC_SIZE(kMostProcessors);
    const int count = sched_getaffinity(0, size, set) == 0 ? CPU_COUNT_S(size, set) : 0;
    CPU_FREE(set);
    if (count > 0) return static_cast<std::size_t>(count);
  }
#endif
  return std::max(1u, std::thread::hardware_concurrency());
}

}  // namespace ptconv
