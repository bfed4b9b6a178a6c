// Grid thinning: one point kept for each square cell of the plan.
#pragma once

#include <cstddef>
#include <cstdint>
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
// Memory: kBytesPerCell for each occupied cell, with the table that finds
// them; the median rule holds every point besides (kBytesPerMedianPoint).
class GridThinning {
 public:
  static constexpr std::size_t kBytesPerCell = 80;
  static constexpr std::size_t kBytesPerMedianPoint = 48;

  // `cell` is finite and more than 0.
  GridThinning(double cell, KeepRule keep);

  void Add(const SourcePoint& point);

  // The kept points; once, after the last Add.
  std::vector<SourcePoint> TakeKept();

  std::size_t Cells() const { return cells_.size(); }

 private:
  struct Cell {
    double i, j;        // its indices, integers held as doubles (any coordinate has one)
    SourcePoint kept;   // the point kept so far (for the median rule: its first)
    double score;       // what the keep rule compares: the lower wins, the first on a tie
  };
  std::uint32_t CellOf(const SourcePoint& point);
  void Grow();

  double cell_;
  KeepRule keep_;
  std::vector<Cell> cells_;           // in the order first reached
  std::vector<std::uint32_t> table_;  // open addressing: index + 1 into cells_, 0 for free
  std::uint32_t last_ = 0;            // the cell of the last point + 1: a file tends to stay in a cell
  double last_i_ = 0, last_j_ = 0;
  struct MedianEntry {
    std::uint32_t cell;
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
