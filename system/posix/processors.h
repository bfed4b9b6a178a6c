// What the POSIX count of processors reads, apart, so that tests can hand it
// the files of any machine.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>

namespace ptconv::detail {

// The text of the file at a path, or nothing where it cannot be read.
using ReadWholeFile = std::function<std::optional<std::string>(const std::string& path)>;

// How many processors the CPU quota of the process's control group allows
// (a container's `--cpus`, systemd's CPUQuota): the quota over its period,
// rounded up, of the group or of any group above it, whichever is smallest;
// nothing where no group sets one. Control groups of version 2 (cpu.max:
// "QUOTA PERIOD" or "max PERIOD") and of version 1 (cpu.cfs_quota_us, -1
// for none, over cpu.cfs_period_us) are found where /proc/self/mountinfo
// says they are mounted, the process's group by /proc/self/cgroup; every
// file is read through `read`.
std::optional<std::size_t> QuotaProcessors(const ReadWholeFile& read);

}  // namespace ptconv::detail
