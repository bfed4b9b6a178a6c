#include "system/processors.h"

#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#else
#include <sched.h>
#endif

#include <thread>

namespace ptconv {
namespace {

// The processors allowed, not the machine's: narrowed to one, the count
// follows, and comes back with the rest.
TEST(UsableProcessors, FollowsTheAffinityNotTheMachine) {
  const std::size_t all = UsableProcessors();
  EXPECT_GE(all, 1u);
  EXPECT_LE(all, std::max(1u, std::thread::hardware_concurrency()));
#ifdef _WIN32
  DWORD_PTR process = 0, system = 0;
  ASSERT_TRUE(GetProcessAffinityMask(GetCurrentProcess(), &process, &system));
  const DWORD_PTR lowest = process & (~process + 1);
  if (!SetProcessAffinityMask(GetCurrentProcess(), lowest)) GTEST_SKIP() << "the affinity cannot be set here";
  EXPECT_EQ(UsableProcessors(), 1u);
  ASSERT_TRUE(SetProcessAffinityMask(GetCurrentProcess(), process));
#else
  cpu_set_t before;
  ASSERT_EQ(sched_getaffinity(0, sizeof before, &before), 0);
  int first = 0;
  while (!CPU_ISSET(first, &before)) ++first;
  cpu_set_t one;
  CPU_ZERO(&one);
  CPU_SET(first, &one);
  ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
  EXPECT_EQ(UsableProcessors(), 1u);
  ASSERT_EQ(sched_setaffinity(0, sizeof before, &before), 0);
#endif
  EXPECT_EQ(UsableProcessors(), all);
}

}  // namespace
}  // namespace ptconv
