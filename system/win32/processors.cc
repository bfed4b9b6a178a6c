#include "system/processors.h"

#include <windows.h>

#include <algorithm>
#include <bitset>
#include <thread>

namespace ptconv {

std::size_t UsableProcessors() {
  // The mask covers the process's processor group, which is where its
  // threads run unless it asks for others.
  DWORD_PTR process = 0, system = 0;
  if (GetProcessAffinityMask(GetCurrentProcess(), &process, &system) && process != 0) {
    return std::bitset<sizeof(DWORD_PTR) * 8>(process).count();
  }
  return std::max(1u, std::thread::hardware_concurrency());
}

}  // namespace ptconv
