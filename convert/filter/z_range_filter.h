// Keeps the points whose Z lies in a range.
#pragma once

#include <array>

#include "convert/filter/point_filter.h"

namespace ptconv {

class ZRangeFilter final : public PointFilter {
 public:
  // MIN, MAX, both kept.
  explicit ZRangeFilter(const std::array<double, 2>& range) : range_(range) {}
  bool Keeps(const SourcePoint& point) const override { return point.z >= range_[0] && point.z <= range_[1]; }

 private:
  std::array<double, 2> range_;
};

}  // namespace ptconv
