#include "system/processors.h"

#include "system/posix/processors.h"

#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <initializer_list>
#include <string_view>
#include <thread>

namespace ptconv {
namespace detail {
namespace {

// The text of `rest` up to the first `separator`, which it takes off with
// it: pieces are read one after another, with nothing to hold them.
std::string_view TakePiece(std::string_view& rest, char separator) {
  const std::size_t end = std::min(rest.find(separator), rest.size());
  const std::string_view piece = rest.substr(0, end);
  rest.remove_prefix(std::min(end + 1, rest.size()));
  return piece;
}

// Whether `list`, of pieces between `separator`s, holds `wanted`.
bool Holds(std::string_view list, char separator, std::string_view wanted) {
  while (!list.empty()) {
    if (TakePiece(list, separator) == wanted) return true;
  }
  return false;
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

// A control group hierarchy that holds the CPU controller: where it is
// mounted, which group of it is the mount's root, and whether it is of
// version 2.
struct Hierarchy {
  std::string_view mount_point;
  std::string_view root;
  bool unified = false;
};

// The hierarchy that a line of mountinfo mounts, "ID PARENT MAJOR:MINOR ROOT
// MOUNT-POINT OPTIONS [OPTIONAL...] - TYPE SOURCE SUPER-OPTIONS", where it
// is cgroup2, or cgroup of version 1 with "cpu" among its options.
std::optional<Hierarchy> CpuHierarchy(std::string_view line) {
  const std::size_t dash = line.find(" - ");
  if (dash == std::string_view::npos) return std::nullopt;
  std::string_view source = line.substr(dash + 3);
  const std::string_view type = TakePiece(source, ' ');
  TakePiece(source, ' ');
  const std::string_view options = TakePiece(source, ' ');
  const bool unified = type == "cgroup2";
  if (!unified && (type != "cgroup" || !Holds(options, ',', "cpu"))) return std::nullopt;
  for (int field = 0; field < 3; ++field) TakePiece(line, ' ');
  const std::string_view root = TakePiece(line, ' ');
  const std::string_view mount_point = TakePiece(line, ' ');
  if (mount_point.empty()) return std::nullopt;
  return Hierarchy{mount_point, root, unified};
}

// The process's group in a hierarchy, from /proc/self/cgroup's lines
// "ID:CONTROLLERS:PATH" (of version 2: "0::PATH").
std::optional<std::string_view> GroupIn(std::string_view cgroups, bool unified) {
  while (!cgroups.empty()) {
    std::string_view line = TakePiece(cgroups, '\n');
    const std::string_view id = TakePiece(line, ':');
    const std::string_view controllers = TakePiece(line, ':');
    if (unified ? id == "0" && controllers.empty() : Holds(controllers, ',', "cpu")) return line;
  }
  return std::nullopt;
}

// A path of pieces, in a room of its own.
class Path {
 public:
  // False where the pieces do not fit.
  bool Join(std::initializer_list<std::string_view> pieces) {
    length_ = 0;
    for (const std::string_view piece : pieces) {
      if (piece.size() >= room_.size() - length_) return false;
      std::copy(piece.begin(), piece.end(), room_.data() + length_);
      length_ += piece.size();
    }
    room_[length_] = '\0';
    return true;
  }
  const char* Text() const { return room_.data(); }

 private:
  std::array<char, 4096> room_{};
  std::size_t length_ = 0;
};

// The quota of the group `below` of `hierarchy` or of a group above it,
// whichever allows fewest processors.
std::optional<std::size_t> FewestBelow(const Hierarchy& hierarchy, std::string_view below, const ReadFileInto& read) {
  std::optional<std::size_t> fewest;
  Path path;
  std::array<char, 64> quota_room{}, period_room{};
  for (;;) {
    std::optional<std::size_t> processors;
    if (hierarchy.unified) {
      if (path.Join({hierarchy.mount_point, below, "/cpu.max"})) {
        if (const std::optional<std::string_view> limit = read(path.Text(), quota_room)) {
          std::string_view period = *limit;
          const std::string_view quota = TakePiece(period, ' ');
          processors = ProcessorsOf(ParseWhole(quota), ParseWhole(period));
        }
      }
    } else if (path.Join({hierarchy.mount_point, below, "/cpu.cfs_quota_us"})) {
      const std::optional<std::string_view> quota = read(path.Text(), quota_room);
      if (quota && path.Join({hierarchy.mount_point, below, "/cpu.cfs_period_us"})) {
        if (const std::optional<std::string_view> period = read(path.Text(), period_room)) {
          processors = ProcessorsOf(ParseWhole(*quota), ParseWhole(*period));
        }
      }
    }
    if (processors && (!fewest || *processors < *fewest)) fewest = processors;
    if (below.empty()) return fewest;
    const std::size_t parent = below.rfind('/');
    below = below.substr(0, parent == std::string_view::npos ? 0 : parent);
  }
}

}  // namespace

std::optional<std::size_t> QuotaProcessors(const ReadFileInto& read) {
  std::array<char, 32768> mountinfo_room{};
  std::array<char, 4096> cgroups_room{};
  const std::optional<std::string_view> mountinfo = read("/proc/self/mountinfo", mountinfo_room);
  const std::optional<std::string_view> cgroups = read("/proc/self/cgroup", cgroups_room);
  if (!mountinfo || !cgroups) return std::nullopt;
  std::optional<std::size_t> fewest;
  for (std::string_view lines = *mountinfo; !lines.empty();) {
    const std::optional<Hierarchy> hierarchy = CpuHierarchy(TakePiece(lines, '\n'));
    if (!hierarchy) continue;
    const std::optional<std::string_view> group = GroupIn(*cgroups, hierarchy->unified);
    if (!group) continue;
    // A group below the mount's root is found within it; another (a group
    // namespace's) is the mount's root itself.
    const std::string_view root = hierarchy->root == "/" ? std::string_view() : hierarchy->root;
    const bool within = group->starts_with(root) && (group->size() == root.size() || (*group)[root.size()] == '/');
    std::string_view below = within ? group->substr(root.size()) : std::string_view();
    while (!below.empty() && below.back() == '/') below.remove_suffix(1);
    const std::optional<std::size_t> processors = FewestBelow(*hierarchy, below, read);
    if (processors && (!fewest || *processors < *fewest)) fewest = processors;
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
  const std::optional<std::size_t> quota =
      detail::QuotaProcessors([](const char* path, std::span<char> room) -> std::optional<std::string_view> {
        const int file = open(path, O_RDONLY | O_CLOEXEC);
        if (file < 0) return std::nullopt;
        std::size_t length = 0;
        ssize_t got = 0;
        while (length < room.size() && (got = read(file, room.data() + length, room.size() - length)) > 0) {
          length += static_cast<std::size_t>(got);
        }
        close(file);
        if (got < 0) return std::nullopt;
        return std::string_view(room.data(), length);
      });
  return quota ? std::clamp(*quota, std::size_t{1}, usable) : usable;
}

}  // namespace ptconv
