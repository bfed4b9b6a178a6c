// Grid thinning: one point kept for each square cell of the plan.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "convert/point.h"
#include "convert/run_options.h"

namespace ptconv {

// Where a point lies on the grid: the indices of its cell and their hash.
struct CellKey {
  double i, j;  // whole numbers held as doubles (any coordinate has one)
  std::size_t hash;
};

// The key of the cell that holds (x, y), with cells of side `cell`; its
// indices are not finite where the quotient lies beyond the double range.
CellKey KeyOf(double x, double y, double cell);

// Points go in in the file's order and come out one a cell, in the order in
// which the file first reached the cells; the kept point is one of the
// points given, unchanged. Cell (i, j) covers [i·cell, (i+1)·cell) in X and
// [j·cell, (j+1)·cell) in Y, laid from the origin, so that runs over
// neighbouring areas agree at their border.
//
// Memory: about 80 bytes for each occupied cell (64 for the cell, up to 16
// for the table that finds it); the median rule holds every point besides,
// 48 bytes each (up to twice that while their list grows). Names, once
// given, take 16 bytes more a cell and its kept point's name (up to about
// twice that as kept points are replaced); with the median rule, 8 bytes
// more a point and its name (up to twice that while their lists grow).
class GridThinning {
 public:
  // `cell` is finite and more than 0.
  GridThinning(double cell, KeepRule keep);

  // The next points of the file, with their keys (KeyOf, which threads may
  // compute beforehand; finite), as many keys as points, and their names,
  // as many as points, or nullptr for points without names. Once names are
  // given, the grid keeps each kept point's name with it (the points before
  // had empty names). Records are more than 0. Throws std::bad_alloc, and
  // std::length_error beyond 2^32 - 1 cells (or, with names and the median
  // rule, points); the points before the one it failed at are in then, the
  // others not, and the grid takes more points, finishes and gives its
  // points as if those had not been given.
  void Add(std::span<const SourcePoint> points, std::span<const CellKey> keys, const PointNames* names = nullptr);
  // Room for the names of the next `count` points to Add, `names` (as many,
  // or nullptr for points without names), so that Add takes no memory for
  // names: what Add makes first where it was not made. Throws
  // std::bad_alloc, and std::length_error as Add; the grid is then as it was
  // before, its room for names aside.
  void MakeRoomForNames(std::size_t count, const PointNames* names);

  // Ends the adding: from here on the kept points can be taken, one a cell.
  void Finish();
  // Appends the kept points from the `first` on, at most `count` of them,
  // to `points`: the cell the file reached first gives the first point.
  // Where the grid keeps names (KeepsNames), their names go to `names`, one
  // a point, unless it is nullptr.
  void AppendKept(std::size_t first, std::size_t count, std::vector<SourcePoint>& points,
                  PointNames* names = nullptr) const;
  // Whether names were given, and so are kept.
  bool KeepsNames() const { return names_; }

  std::size_t Cells() const { return cells_; }
  // The points it holds: one a cell, and with the median rule, until
  // Finish, every point added.
  std::size_t HeldPoints() const { return keep_ == KeepRule::kMedian ? median_points_.size() : cells_; }

 private:
  struct alignas(64) Cell {
    double i, j;           // its indices, whole numbers held as doubles (any coordinate has one)
    double x, y, z;        // the point kept so far
    std::uint64_t record;  // 0 until the cell keeps a point
    double score;          // what the keep rule compares: the lower wins, the first on a tie
    std::int32_t colour;
    PointAttributes attributes;
  };  // a cache line
  static_assert(sizeof(Cell) == 64);
  std::uint32_t Find(const CellKey& key);  // the number of the cell of `key`, taken if new
  Cell& CellAt(std::uint32_t number) { return blocks_[number >> kBlockBits][number & kBlockMask]; }
  const Cell& CellAt(std::uint32_t number) const { return blocks_[number >> kBlockBits][number & kBlockMask]; }
  std::uint32_t Slot(const CellKey& key) const { return table_[key.hash & (table_.size() - 1)]; }
  void Keep(Cell& cell, std::uint32_t number, const SourcePoint& point, std::string_view name);
  void StartNames();
  // Room for the names of `points` points of `bytes` bytes, so that keeping
  // them takes no memory.
  void ReserveNames(std::size_t points, std::size_t bytes);
  void KeepName(std::uint32_t number, std::string_view name);
  void Grow();

  // Cells in blocks, so that growing moves none: numbered in the order the
  // file first reached them.
  static constexpr std::uint32_t kBlockBits = 16;
  static constexpr std::uint32_t kBlockMask = (1u << kBlockBits) - 1;
  std::vector<std::unique_ptr<Cell[]>> blocks_;
  std::uint32_t cells_ = 0;
  double cell_;
  KeepRule keep_;
  std::vector<std::uint32_t> table_;  // open addressing: a cell's number + 1, 0 when free
  std::uint32_t last_ = 0;            // the last point's cell + 1: a file tends to stay in a cell
  struct MedianEntry {
    std::uint32_t cell;
    std::uint32_t name;  // with names, the point's in median_names_
    SourcePoint point;
  };
  std::vector<MedianEntry> median_points_;  // after Finish, the kept ones first, one a cell

  bool names_ = false;
  // With names and the median rule: every point's, in the order given.
  PointNames median_names_;
  // With names and another rule: each cell's kept point's name, at `at` in
  // `name_bytes_`, which also holds those of the points replaced since it
  // was last compacted (`replaced_bytes_` of them).
  struct NameAt {
    std::size_t at, length;
  };
  std::vector<NameAt> cell_names_;
  std::vector<char> name_bytes_;
  std::size_t replaced_bytes_ = 0;
};

namespace detail {
// The index i of the cell [i·cell, (i+1)·cell) that holds `coordinate`. A
// coordinate within rounding of a border (0.3 for a cell of 0.1, whose
// quotient as doubles is 2.9999999999999996) lies on it, as its decimal text
// says; it belongs to the cell above.
double CellIndex(double coordinate, double cell);
}  // namespace detail

}  // namespace ptconv
