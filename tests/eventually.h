// A wait for an event of another program: the test waits for the event
// itself, not for a pause in which it hopes the event came.
#pragma once

#include <chrono>
#include <functional>
#include <thread>

namespace ptconv::testing {

// Whether `event` comes within a limit that no machine needs, however slow
// or loaded; the caller fails the test when it does not.
inline bool Eventually(const std::function<bool()>& event) {
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!event()) {
    if (std::chrono::steady_clock::now() > limit) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

}  // namespace ptconv::testing
