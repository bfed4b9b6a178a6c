#include "convert/filter/thinning.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <tuple>
#include <utility>

namespace ptconv {
namespace detail {

double CellIndex(double coordinate, double cell) {
  const double quotient = coordinate / cell;
  const double nearest = std::nearbyint(quotient);
  // The quotient of two doubles that stand for decimals carries at most
  // three roundings (each operand's and the division's): 4 units in the
  // last place of the quotient cover them.
  const bool on_border = std::fabs(quotient - nearest) <= std::fabs(nearest) * 0x1p-51;
  // + 0.0 makes -0.0 the cell 0, so that both have one key.
  return (on_border ? nearest : std::floor(quotient)) + 0.0;
}

}  // namespace detail

namespace {

// The low bits of a whole number held as a double are zeros: every bit of
// both indices is mixed into the low bits, which pick the slot.
std::size_t Hash(double i, double j) {
  std::uint64_t mixed = std::bit_cast<std::uint64_t>(i) ^ std::rotl(std::bit_cast<std::uint64_t>(j), 32);
  mixed = (mixed ^ (mixed >> 30)) * 0xBF58476D1CE4E5B9u;
  mixed = (mixed ^ (mixed >> 27)) * 0x94D049BB133111EBu;
  return static_cast<std::size_t>(mixed ^ (mixed >> 31));
}

// The first free slot of `table` from the one `hash` picks.
std::size_t FreeSlot(const std::vector<std::uint32_t>& table, std::size_t hash) {
  const std::size_t mask = table.size() - 1;
  std::size_t slot = hash & mask;
  while (table[slot] != 0) slot = (slot + 1) & mask;
  return slot;
}

}  // namespace

CellKey KeyOf(double x, double y, double cell) {
  const double i = detail::CellIndex(x, cell), j = detail::CellIndex(y, cell);
  return {i, j, Hash(i, j)};
}

GridThinning::GridThinning(double cell, KeepRule keep) : cell_(cell), keep_(keep), table_(1024, 0) {}

std::uint32_t GridThinning::Find(const CellKey& key) {
  if (last_ != 0) {
    const Cell& last = CellAt(last_ - 1);
    if (last.i == key.i && last.j == key.j) return last_ - 1;
  }
  const std::size_t mask = table_.size() - 1;
  std::size_t slot = key.hash & mask;
  for (; table_[slot] != 0; slot = (slot + 1) & mask) {
    const Cell& cell = CellAt(table_[slot] - 1);
    if (cell.i == key.i && cell.j == key.j) return (last_ = table_[slot]) - 1;
  }
  if (cells_ == std::numeric_limits<std::uint32_t>::max())
    throw std::length_error("more cells than thinning can number");
  // The memory first: a cell is counted once it has its place and its slot,
  // so that where memory runs out, the grid stays as it was.
  const std::uint32_t number = cells_;
  if ((number >> kBlockBits) == blocks_.size()) {
    blocks_.push_back(std::make_unique_for_overwrite<Cell[]>(std::size_t{1} << kBlockBits));
  }
  // At most half full, so that a search ends soon.
  if (2 * (std::size_t{number} + 1) > table_.size()) {
    Grow();
    slot = FreeSlot(table_, key.hash);
  }
  CellAt(number) = {key.i, key.j, 0, 0, 0, 0, std::numeric_limits<double>::infinity(), 0, {}};
  table_[slot] = number + 1;
  cells_ = number + 1;
  return (last_ = number + 1) - 1;
}

void GridThinning::Grow() {
  std::vector<std::uint32_t> table(2 * table_.size(), 0);
  for (std::uint32_t number = 0; number < cells_; ++number) {
    const Cell& cell = CellAt(number);
    table[FreeSlot(table, Hash(cell.i, cell.j))] = number + 1;
  }
  table_ = std::move(table);
}

void GridThinning::Add(std::span<const SourcePoint> points, std::span<const CellKey> keys, const PointNames* names) {
  // What a point needs is fetched from memory some points ahead, its slot
  // first, then its cell: a cloud of millions of cells would otherwise wait
  // for memory at every point.
  constexpr std::size_t kAhead = 16;
  // Room for the points of the median rule beforehand, so that where memory
  // runs out no cell is left without its point: to the next power of two,
  // the room the list would have grown to point by point.
  if (keep_ == KeepRule::kMedian && median_points_.capacity() - median_points_.size() < points.size()) {
    median_points_.reserve(std::bit_ceil(median_points_.size() + points.size()));
  }
  MakeRoomForNames(points.size(), names);
  for (std::size_t k = 0; k < points.size(); ++k) {
    if (k + 2 * kAhead < points.size()) __builtin_prefetch(&table_[keys[k + 2 * kAhead].hash & (table_.size() - 1)]);
    if (k + kAhead < points.size()) {
      if (const std::uint32_t ahead = Slot(keys[k + kAhead]); ahead != 0) __builtin_prefetch(&CellAt(ahead - 1));
    }
    const std::uint32_t number = Find(keys[k]);
    Keep(CellAt(number), number, points[k], names != nullptr ? names->Name(k) : std::string_view());
  }
}

void GridThinning::MakeRoomForNames(std::size_t count, const PointNames* names) {
  if (names != nullptr && !names_) StartNames();
  if (names_) ReserveNames(count, names != nullptr ? names->Bytes() : 0);
}

void GridThinning::StartNames() {
  if (keep_ == KeepRule::kMedian) {
    if (median_points_.size() > std::numeric_limits<std::uint32_t>::max())
      throw std::length_error("more points than thinning can name");
    median_names_.Reserve(median_points_.size(), 0);
    for (MedianEntry& entry : median_points_) {
      entry.name = static_cast<std::uint32_t>(median_names_.Size());
      median_names_.Add({});
    }
  } else {
    cell_names_.resize(cells_, NameAt{0, 0});
  }
  names_ = true;
}

void GridThinning::ReserveNames(std::size_t points, std::size_t bytes) {
  if (keep_ == KeepRule::kMedian) {
    if (median_names_.Size() + points > std::numeric_limits<std::uint32_t>::max())
      throw std::length_error("more points than thinning can name");
    median_names_.Reserve(points, bytes);
    return;
  }
  if (cell_names_.capacity() - cell_names_.size() < points) {
    cell_names_.reserve(std::bit_ceil(cell_names_.size() + points));
  }
  // Once the names of replaced points outweigh the kept ones, the kept ones
  // are copied apart, so that the names take no more than about twice theirs.
  if (replaced_bytes_ > name_bytes_.size() - replaced_bytes_) {
    std::vector<char> kept;
    kept.reserve(std::bit_ceil(name_bytes_.size() - replaced_bytes_ + bytes));
    for (NameAt& name : cell_names_) {
      const std::size_t at = kept.size();
      kept.insert(kept.end(), name_bytes_.begin() + static_cast<std::ptrdiff_t>(name.at),
                  name_bytes_.begin() + static_cast<std::ptrdiff_t>(name.at + name.length));
      name.at = at;
    }
    name_bytes_ = std::move(kept);
    replaced_bytes_ = 0;
  } else if (name_bytes_.capacity() - name_bytes_.size() < bytes) {
    name_bytes_.reserve(std::bit_ceil(name_bytes_.size() + bytes));
  }
}

void GridThinning::KeepName(std::uint32_t number, std::string_view name) {
  const NameAt kept{name_bytes_.size(), name.size()};
  if (number == cell_names_.size()) {
    cell_names_.push_back(kept);
  } else {
    replaced_bytes_ += cell_names_[number].length;
    cell_names_[number] = kept;
  }
  name_bytes_.insert(name_bytes_.end(), name.begin(), name.end());
}

void GridThinning::Keep(Cell& cell, std::uint32_t number, const SourcePoint& point, std::string_view name) {
  double score = 0;
  switch (keep_) {
    case KeepRule::kCentre: {
      const double dx = point.x - (cell.i + 0.5) * cell_, dy = point.y - (cell.j + 0.5) * cell_;
      score = dx * dx + dy * dy;
      break;
    }
    case KeepRule::kLowest: score = point.z; break;
    case KeepRule::kHighest: score = -point.z; break;
    case KeepRule::kFirst: break;
    case KeepRule::kMedian:
      if (names_) {
        median_points_.push_back({number, static_cast<std::uint32_t>(median_names_.Size()), point});
        median_names_.Add(name);
      } else {
        median_points_.push_back({number, 0, point});
      }
      return;
  }
  // A new cell takes its first point whatever the score: a distance beyond
  // the double range is no reason to keep nothing.
  if (cell.record == 0 || score < cell.score) {
    cell = {cell.i, cell.j, point.x, point.y, point.z, point.record, score, point.colour, point.attributes};
    if (names_) KeepName(number, name);
  }
}

void GridThinning::Finish() {
  table_ = {};
  last_ = 0;
  if (keep_ != KeepRule::kMedian) return;
  // Each cell's points by Z, the file's order among equal ones; records
  // grow with the file, so they give its order.
  std::sort(median_points_.begin(), median_points_.end(), [](const MedianEntry& a, const MedianEntry& b) {
    return std::tie(a.cell, a.point.z, a.point.record) < std::tie(b.cell, b.point.z, b.point.record);
  });
  // The median of each cell moves to the cell's place: cells are numbered
  // in order and each has a point, so a cell's place is never after its points.
  for (std::size_t begin = 0; begin < median_points_.size();) {
    std::size_t end = begin;
    while (end < median_points_.size() && median_points_[end].cell == median_points_[begin].cell) ++end;
    std::size_t middle = begin + (end - begin - 1) / 2;
    // Of equal Z values, the first in the file.
    while (middle > begin && median_points_[middle - 1].point.z == median_points_[middle].point.z) --middle;
    median_points_[median_points_[begin].cell] = median_points_[middle];
    begin = end;
  }
  median_points_.resize(cells_);
  median_points_.shrink_to_fit();
  blocks_.clear();
}

void GridThinning::AppendKept(std::size_t first, std::size_t count, std::vector<SourcePoint>& points,
                              PointNames* names) const {
  const std::size_t end = std::min<std::size_t>(cells_, first + count);
  const bool named = names_ && names != nullptr;
  for (std::size_t number = first; number < end; ++number) {
    if (keep_ == KeepRule::kMedian) {
      const MedianEntry& entry = median_points_[number];
      points.push_back(entry.point);
      if (named) names->Add(median_names_.Name(entry.name));
    } else {
      const Cell& cell = CellAt(static_cast<std::uint32_t>(number));
      points.push_back({cell.x, cell.y, cell.z, cell.colour, cell.attributes, cell.record});
      if (named) names->Add({name_bytes_.data() + cell_names_[number].at, cell_names_[number].length});
    }
  }
}

}  // namespace ptconv
