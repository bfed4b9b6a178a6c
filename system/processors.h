// The processors the program may run on.
#pragma once

#include <cstddef>

namespace ptconv {

// How many processors this process may run on: those of its affinity (set
// by taskset, a container's CPU set or a Windows job), which may be fewer
// than the machine has, and on Linux no more than its control group's CPU
// quota allows (detail::QuotaProcessors); at least 1. Never throws.
std::size_t UsableProcessors();

}  // namespace ptconv
