// Grid thinning: one point kept for each square cell of the plan.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "convert/point_reader.h"
#include "convert/run.h"

namespace ptconv {

// Points go in in the file's order and come out one a cell, in the order in
// which the file first reached the cells; the kept point is one of the
// points given, unchanged. Cell (i, j) covers [i·cell, (i+1)·cell) in X and
// [j·cell, (j+1)·cell) in Y, laid from the origin, so that runs over
// neighbouring areas agree at their border.
//
// Memory: at most kBytesPerCell for each occupied cell (a table of cells
// kept between 35 % and 70 % full); the median rule holds every point
// besides, kBytesPerMedianPoint each.
class GridThinning {
 public:
  static constexpr std::size_t kBytesPerCell = 160;
  static constexpr std::size_t kBytesPerMedianPoint = 48;

  // `cell` is finite and more than 0.
  GridThinning(double cell, KeepRule keep);

  // The points, in the file's order.
  void Add(std::span<const SourcePoint> points);

  // The kept points; once, after the last Add.
  std::vector<SourcePoint> TakeKept();

  std::size_t Cells() const { return cells_; }

 private:
  // A slot of the table: a cell, or free.
  struct Cell {
    double i, j;        // its indices, whole numbers held as doubles (any coordinate has one)
    double x, y, z;     // the point kept so far
    std::uint64_t record;
    double score;       // what the keep rule compares: the lower wins, the first on a tie
    std::int32_t colour;
    std::uint32_t order;  // 1 for the cell the file reached first, 2 for the next...; 0: free
  };  // a cache line
  struct Key {
    double i, j;
    std::size_t hash;
  };
  Key KeyOf(const SourcePoint& point) const;
  Cell& Find(const Key& key);  // the cell of `key`, taken if new
  void Keep(Cell& cell, const SourcePoint& point);
  void Grow();

  double cell_;
  KeepRule keep_;
  std::vector<Cell> table_;  // open addressing, a power of 2 long
  std::size_t cells_ = 0;
  std::vector<Key> keys_;    // of the points being added
  Cell* last_ = nullptr;     // the cell of the last point: a file tends to stay in a cell
  struct MedianEntry {
    std::uint32_t order;  // of the cell
    SourcePoint point;
  };
  std::vector<MedianEntry> median_points_;
};

namespace detail {
// The index i of the cell [i·cell, (i+1)·cell) that holds `coordinate`. A
// coordinate within rounding of a border (0.3 for a cell of 0.1, whose
// quotient as doubles is 2.9999999999999996) lies on it, as its decimal text
// says; it belongs to the cell above.
double CellIndex(double coordinate, double cell);
}  // namespace detail

}  // namespace ptconv
