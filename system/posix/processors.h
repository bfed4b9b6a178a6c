// What the POSIX count of processors reads, apart, so that tests can hand it
// the files of any machine.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <span>
#include <string_view>

namespace ptconv::detail {

// Reads the file at `path` into `room` and returns what it read (no more
// than `room` holds), or nothing where the file cannot be read.
using ReadFileInto = std::function<std::optional<std::string_view>(const char* path, std::span<char> room)>;

// How many processors the CPU quota of the process's control group allows
// (a container's `--cpus`, systemd's CPUQuota): the quota over its period,
// rounded up, of the group or of any group above it, whichever is smallest;
// nothing where no group sets one. Control groups of version 2 (cpu.max:
// "QUOTA PERIOD" or "max PERIOD") and of version 1 (cpu.cfs_quota_us, -1
// for none, over cpu.cfs_period_us) are found where /proc/self/mountinfo
// says they are mounted, the process's group by /proc/self/cgroup; every
// file is read through `read`, and nothing is allocated, as a run asks for
// this each time it starts its threads. Mounts past the first 32 KiB of
// mountinfo, and paths of 4 KiB and more, are not looked at.
std::optional<std::size_t> QuotaProcessors(const ReadFileInto& read);

}  // namespace ptconv::detail
