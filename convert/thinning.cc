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

std::size_t Slot(double i, double j, std::size_t mask) {
  std::uint64_t mixed = std::bit_cast<std::uint64_t>(i) * 0x9E3779B97F4A7C15u ^
                        std::bit_cast<std::uint64_t>(j) * 0xC2B2AE3D27D4EB4Fu;
  mixed ^= mixed >> 29;
  return static_cast<std::size_t>(mixed) & mask;
}

}  // namespace

GridThinning::GridThinning(double cell, KeepRule keep) : cell_(cell), keep_(keep), table_(1024, 0) {}

std::uint32_t GridThinning::CellOf(const SourcePoint& point) {
  const double i = detail::CellIndex(point.x, cell_), j = detail::CellIndex(point.y, cell_);
  if (last_ != 0 && i == last_i_ && j == last_j_) return last_ - 1;
  const std::size_t mask = table_.size() - 1;
  std::size_t slot = Slot(i, j, mask);
  while (table_[slot] != 0 && (cells_[table_[slot] - 1].i != i || cells_[table_[slot] - 1].j != j)) {
    slot = (slot + 1) & mask;
  }
  std::uint32_t found = table_[slot];
  if (found == 0) {
    cells_.push_back({i, j, point, std::numeric_limits<double>::infinity()});
    found = table_[slot] = static_cast<std::uint32_t>(cells_.size());
    // At most half full, so that a search ends soon.
    if (2 * cells_.size() > table_.size()) Grow();
  }
  last_i_ = i;
  last_j_ = j;
  last_ = found;
  return found - 1;
}

void GridThinning::Grow() {
  std::vector<std::uint32_t> table(2 * table_.size(), 0);
  const std::size_t mask = table.size() - 1;
  for (std::size_t index = 0; index < cells_.size(); ++index) {
    std::size_t slot = Slot(cells_[index].i, cells_[index].j, mask);
    while (table[slot] != 0) slot = (slot + 1) & mask;
    table[slot] = static_cast<std::uint32_t>(index + 1);
  }
  table_ = std::move(table);
}

void GridThinning::Add(const SourcePoint& point) {
  const std::uint32_t index = CellOf(point);
  Cell& cell = cells_[index];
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
      median_points_.push_back({index, point});
      return;
  }
  if (score < cell.score) {
    cell.score = score;
    cell.kept = point;
  }
}

std::vector<SourcePoint> GridThinning::TakeKept() {
  std::vector<SourcePoint> kept;
  kept.reserve(cells_.size());
  if (keep_ != KeepRule::kMedian) {
    for (const Cell& cell : cells_) kept.push_back(cell.kept);
  } else {
    // Each cell's points by Z, the file's order among equal ones; records
    // grow with the file, so they give its order.
    std::sort(median_points_.begin(), median_points_.end(), [](const MedianEntry& a, const MedianEntry& b) {
      return std::tie(a.cell, a.point.z, a.point.record) < std::tie(b.cell, b.point.z, b.point.record);
    });
    for (std::size_t begin = 0; begin < median_points_.size();) {
      std::size_t end = begin;
      while (end < median_points_.size() && median_points_[end].cell == median_points_[begin].cell) ++end;
      std::size_t middle = begin + (end - begin - 1) / 2;
      // Of equal Z values, the first in the file.
      while (middle > begin && median_points_[middle - 1].point.z == median_points_[middle].point.z) --middle;
      kept.push_back(median_points_[middle].point);
      begin = end;
    }
    median_points_ = {};
  }
  cells_ = {};
  table_ = {};
  last_ = 0;
  return kept;
}

}  // namespace ptconv
