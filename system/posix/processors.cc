#include "system/processors.h"

#include "system/posix/processors.h"

#include <sched.h>

#include <algorithm>
#include <charconv>
#include <fstream>
#include <new>
#include <sstream>
#include <string_view>
#include <thread>
#include <vector>

namespace ptconv {
namespace detail {
namespace {

std::vector<std::string_view> Split(std::string_view text, char separator) {
  std::vector<std::string_view> pieces;
  for (std::size_t start = 0;;) {
    const std::size_t end = text.find(separator, start);
    pieces.push_back(text.substr(start, end - start));
    if (end == std::string_view::npos) return pieces;
    start = end + 1;
  }
}

std::optional<long long> ParseWhole(std::string_view text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.remove_suffix(1);
  long long value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// The processors a quota over a period takes, rounded up; nothing for no
// quota (-1 or "max") or a text that is none.
std::optional<std::size_t> ProcessorsOf(std::optional<long long> quota, std::optional<long long> period) {
  if (!quota || !period || *quota <= 0 || *period <= 0) return std::nullopt;
  return static_cast<std::size_t>((*quota + *period - 1) / *period);
}

// A control group hierarchy: where it is mounted, which group of it is the
// mount's root, and whether it is of version 2.
struct Hierarchy {
  std::string mount_point;
  std::string root;
  bool unified = false;
};

// The hierarchies that hold the CPU controller: cgroup2, and cgroup of
// version 1 with "cpu" among its options.
std::vector<Hierarchy> CpuHierarchies(std::string_view mountinfo) {
  std::vector<Hierarchy> found;
  for (const std::string_view line : Split(mountinfo, '\n')) {
    const std::size_t dash = line.find(" - ");
    if (dash == std::string_view::npos) continue;
    const std::vector<std::string_view> mount = Split(line.substr(0, dash), ' ');
    const std::vector<std::string_view> source = Split(line.substr(dash + 3), ' ');
    if (mount.size() < 5 || source.size() < 3) continue;
    const bool unified = source[0] == "cgroup2";
    if (!unified && source[0] != "cgroup") continue;
    if (!unified) {
      const std::vector<std::string_view> options = Split(source[2], ',');
      if (std::find(options.begin(), options.end(), "cpu") == options.end()) continue;
    }
    found.push_back({std::string(mount[4]), std::string(mount[3]), unified});
  }
  return found;
}

// The process's group in a hierarchy, from /proc/self/cgroup's lines
// "ID:CONTROLLERS:PATH" (of version 2: "0::PATH").
std::optional<std::string> GroupIn(std::string_view cgroups, bool unified) {
  for (const std::string_view line : Split(cgroups, '\n')) {
    const std::size_t first = line.find(':');
    const std::size_t second = first == std::string_view::npos ? first : line.find(':', first + 1);
    if (second == std::string_view::npos) continue;
    const std::vector<std::string_view> controllers = Split(line.substr(first + 1, second - first - 1), ',');
    const bool matches = unified ? line.substr(0, second) == "0:"
                                 : std::find(controllers.begin(), controllers.end(), "cpu") != controllers.end();
    if (matches) return std::string(line.substr(second + 1));
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::size_t> QuotaProcessors(const ReadWholeFile& read) {
  const std::optional<std::string> mountinfo = read("/proc/self/mountinfo");
  const std::optional<std::string> cgroups = read("/proc/self/cgroup");
  if (!mountinfo || !cgroups) return std::nullopt;
  std::optional<std::size_t> fewest;
  for (const Hierarchy& hierarchy : CpuHierarchies(*mountinfo)) {
    std::optional<std::string> group = GroupIn(*cgroups, hierarchy.unified);
    if (!group) continue;
    // A group below the mount's root is found within it; another (a group
    // namespace's) is the mount's root itself.
    const std::string_view root = hierarchy.root == "/" ? std::string_view() : hierarchy.root;
    const bool within = group->rfind(root, 0) == 0 && (group->size() == root.size() || (*group)[root.size()] == '/');
    std::string below = within ? group->substr(root.size()) : std::string();
    while (!below.empty() && below.back() == '/') below.pop_back();
    for (;;) {
      const std::string folder = hierarchy.mount_point + below + "/";
      std::optional<std::size_t> processors;
      if (hierarchy.unified) {
        if (const std::optional<std::string> limit = read(folder + "cpu.max")) {
          const std::vector<std::string_view> values = Split(*limit, ' ');
          if (values.size() == 2) processors = ProcessorsOf(ParseWhole(values[0]), ParseWhole(values[1]));
        }
      } else {
        const std::optional<std::string> quota = read(folder + "cpu.cfs_quota_us");
        const std::optional<std::string> period = read(folder + "cpu.cfs_period_us");
        if (quota && period) processors = ProcessorsOf(ParseWhole(*quota), ParseWhole(*period));
      }
      if (processors && (!fewest || *processors < *fewest)) fewest = processors;
      if (below.empty()) break;
      const std::size_t parent = below.rfind('/');
      below.erase(parent == std::string::npos ? 0 : parent);
    }
  }
  return fewest;
}

}  // namespace detail

std::size_t UsableProcessors() {
  std::size_t usable = std::max(1u, std::thread::hardware_concurrency());
#ifdef __linux__
  // A set as large as the kernel's largest, so that no machine is cut short.
  constexpr int kMostProcessors = 4096;
  cpu_set_t* const set = CPU_ALLOC(kMostProcessors);
  if (set != nullptr) {
    const std::size_t size = CPU_ALLOC_SIZE(kMostProcessors);
    const int count = sched_getaffinity(0, size, set) == 0 ? CPU_COUNT_S(size, set) : 0;
    CPU_FREE(set);
    if (count > 0) usable = static_cast<std::size_t>(count);
  }
#endif
  // Where memory runs out even for the few small files of a quota, the
  // affinity alone counts: a run asks before it can report a failure.
  std::optional<std::size_t> quota;
  try {
    quota = detail::QuotaProcessors([](const std::string& path) {
      std::ifstream file(path, std::ios::binary);
      std::ostringstream text;
      text << file.rdbuf();
      return file ? std::optional<std::string>(text.str()) : std::nullopt;
    });
  } catch (const std::bad_alloc&) {}
  return quota ? std::clamp(*quota, std::size_t{1}, usable) : usable;
}

}  // namespace ptconv
