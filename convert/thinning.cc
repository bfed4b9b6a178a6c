#include "convert/thinning.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <tuple>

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

}  // namespace

GridThinning::GridThinning(double cell, KeepRule keep) : cell_(cell), keep_(keep), table_(1024, Cell{}) {}

GridThinning::Key GridThinning::KeyOf(const SourcePoint& point) const {
  const double i = detail::CellIndex(point.x, cell_), j = detail::CellIndex(point.y, cell_);
  return {i, j, Hash(i, j)};
}

GridThinning::Cell& GridThinning::Find(const Key& key) {
  if (last_ && last_->i == key.i && last_->j == key.j) return *last_;
  const std::size_t mask = table_.size() - 1;
  std::size_t slot = key.hash & mask;
  while (table_[slot].order != 0 && (table_[slot].i != key.i || table_[slot].j != key.j)) slot = (slot + 1) & mask;
  if (table_[slot].order == 0) {
    // At most 70 % full, so that a search ends soon.
    if (10 * (cells_ + 1) > 7 * table_.size()) {
      Grow();
      return Find(key);
    }
    table_[slot] = {key.i, key.j, 0, 0, 0, 0, std::numeric_limits<double>::infinity(), 0,
                    static_cast<std::uint32_t>(++cells_)};
  }
  last_ = &table_[slot];
  return *last_;
}

void GridThinning::Grow() {
  std::vector<Cell> table(2 * table_.size(), Cell{});
  const std::size_t mask = table.size() - 1;
  for (const Cell& cell : table_) {
    if (cell.order == 0) continue;
    std::size_t slot = Hash(cell.i, cell.j) & mask;
    while (table[slot].order != 0) slot = (slot + 1) & mask;
    table[slot] = cell;
  }
  table_ = std::move(table);
  last_ = nullptr;
}

void GridThinning::Add(std::span<const SourcePoint> points) {
  keys_.resize(points.size());
  for (std::size_t k = 0; k < points.size(); ++k) keys_[k] = KeyOf(points[k]);
  // A cell's slot is fetched from memory some points ahead: a cloud of
  // millions of cells would otherwise wait for memory at every point.
  constexpr std::size_t kAhead = 8;
  for (std::size_t k = 0; k < points.size(); ++k) {
    if (k + kAhead < points.size()) __builtin_prefetch(&table_[keys_[k + kAhead].hash & (table_.size() - 1)]);
    Keep(Find(keys_[k]), points[k]);
  }
}

void GridThinning::Keep(Cell& cell, const SourcePoint& point) {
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
      median_points_.push_back({cell.order, point});
      return;
  }
  if (score < cell.score) {
    cell.score = score;
    cell.x = point.x;
    cell.y = point.y;
    cell.z = point.z;
    cell.record = point.record;
    cell.colour = point.colour;
  }
}

std::vector<SourcePoint> GridThinning::TakeKept() {
  std::vector<SourcePoint> kept;
  if (keep_ != KeepRule::kMedian) {
    kept.resize(cells_);
    for (const Cell& cell : table_) {
      if (cell.order != 0) kept[cell.order - 1] = {cell.x, cell.y, cell.z, cell.colour, cell.record};
    }
  } else {
    // Each cell's points by Z, the file's order among equal ones; records
    // grow with the file, so they give its order.
    std::sort(median_points_.begin(), median_points_.end(), [](const MedianEntry& a, const MedianEntry& b) {
      return std::tie(a.order, a.point.z, a.point.record) < std::tie(b.order, b.point.z, b.point.record);
    });
    kept.reserve(cells_);
    for (std::size_t begin = 0; begin < median_points_.size();) {
      std::size_t end = begin;
      while (end < median_points_.size() && median_points_[end].order == median_points_[begin].order) ++end;
      std::size_t middle = begin + (end - begin - 1) / 2;
      // Of equal Z values, the first in the file.
      while (middle > begin && median_points_[middle - 1].point.z == median_points_[middle].point.z) --middle;
      kept.push_back(median_points_[middle].point);
      begin = end;
    }
    median_points_ = {};
  }
  table_ = {};
  last_ = nullptr;
  return kept;
}

}  // namespace ptconv
