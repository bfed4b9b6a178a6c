#include "system/processors.h"

#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#else
#include <sched.h>
#endif

#include <algorithm>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <thread>

#ifndef _WIN32
#include "system/posix/processors.h"
#endif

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

#ifndef _WIN32
// The mounts of a machine with both versions of control groups, as Debian
// lays them out: version 2 at /sys/fs/cgroup, the cpu controller of version
// 1 at /sys/fs/cgroup/cpu (root "/"), or within a container at /cpu (its
// root the container's group).
constexpr std::string_view kMounts =
    "31 22 0:28 / /sys/fs/cgroup rw,relatime - cgroup2 cgroup2 rw\n"
    "35 31 0:32 / /sys/fs/cgroup/memory rw,relatime - cgroup cgroup rw,memory\n";
constexpr std::string_view kVersion1Mounts =
    "32 31 0:29 / /sys/fs/cgroup/cpu rw,relatime - cgroup cgroup rw,cpu,cpuacct\n"
    "33 31 0:30 /docker/c1 /cpu rw,relatime - cgroup cgroup rw,cpu,cpuacct\n";

TEST(QuotaProcessors, TakesTheSmallestQuotaOfTheGroupAndThoseAbove) {
  struct Case {
    std::map<std::string, std::string> files;
    std::optional<std::size_t> processors;
  };
  const std::string mounts(kMounts), version1(kVersion1Mounts);
  const Case cases[] = {
      {{{"/proc/self/mountinfo", mounts}, {"/proc/self/cgroup", "0::/a/b\n"}}, std::nullopt},  // no cpu.max
      {{{"/proc/self/mountinfo", mounts},
        {"/proc/self/cgroup", "0::/a/b\n"},
        {"/sys/fs/cgroup/a/b/cpu.max", "max 100000\n"}},
       std::nullopt},
      {{{"/proc/self/mountinfo", mounts},
        {"/proc/self/cgroup", "0::/a/b\n"},
        {"/sys/fs/cgroup/a/b/cpu.max", "150000 100000\n"}},
       2},  // 1.5 rounded up
      {{{"/proc/self/mountinfo", mounts},
        {"/proc/self/cgroup", "0::/a/b\n"},
        {"/sys/fs/cgroup/a/b/cpu.max", "400000 100000\n"},
        {"/sys/fs/cgroup/a/cpu.max", "200000 100000\n"}},
       2},  // the group above allows fewer
      {{{"/proc/self/mountinfo", mounts},
        {"/proc/self/cgroup", "0::/\n"},
        {"/sys/fs/cgroup/cpu.max", "50000 100000\n"}},
       1},  // a group namespace: the group is the mount's root
      {{{"/proc/self/mountinfo", mounts},
        {"/proc/self/cgroup", "0::/a\n"},
        {"/sys/fs/cgroup/a/cpu.max", "many 100000\n"}},
       std::nullopt},
      {{{"/proc/self/mountinfo", version1 + mounts},
        {"/proc/self/cgroup", "4:memory:/x\n2:cpu,cpuacct:/x\n0::/\n"},
        {"/sys/fs/cgroup/cpu/x/cpu.cfs_quota_us", "300000\n"},
        {"/sys/fs/cgroup/cpu/x/cpu.cfs_period_us", "100000\n"},
        {"/sys/fs/cgroup/cpu/cpu.cfs_quota_us", "-1\n"},
        {"/sys/fs/cgroup/cpu/cpu.cfs_period_us", "100000\n"}},
       3},
      {{{"/proc/self/mountinfo", version1},
        {"/proc/self/cgroup", "2:cpu,cpuacct:/docker/c1/job\n"},
        {"/cpu/job/cpu.cfs_quota_us", "100000\n"},
        {"/cpu/job/cpu.cfs_period_us", "100000\n"}},
       1},  // within the mount's root
      {{{"/proc/self/mountinfo", version1},
        {"/proc/self/cgroup", "2:cpu,cpuacct:/docker/c10\n"},
        {"/cpu/cpu.cfs_quota_us", "700000\n"},
        {"/cpu/cpu.cfs_period_us", "100000\n"}},
       7},  // not within /docker/c1, so the mount's root
      {{{"/proc/self/cgroup", "0::/\n"}}, std::nullopt},  // no mountinfo
  };
  for (const Case& test : cases) {
    const auto read = [&](const char* path, std::span<char> room) -> std::optional<std::string_view> {
      const auto file = test.files.find(path);
      if (file == test.files.end()) return std::nullopt;
      const std::size_t length = std::min(file->second.size(), room.size());
      std::copy_n(file->second.data(), length, room.data());
      return std::string_view(room.data(), length);
    };
    EXPECT_EQ(detail::QuotaProcessors(read), test.processors) << test.files.at("/proc/self/cgroup");
  }
}
#endif

}  // namespace
}  // namespace ptconv
