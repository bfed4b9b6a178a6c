// Keeps the LAS points whose intensity lies in a range.
#pragma once

#include <array>
#include <cstdint>

#include "convert/filter/point_filter.h"

namespace ptconv {

class IntensityFilter final : public PointFilter {
 public:
  // MIN, MAX, both kept.
  explicit IntensityFilter(const std::array<std::uint16_t, 2>& range) : range_(range) {}
  bool Keeps(const SourcePoint& point) const override {
    return point.attributes.intensity >= range_[0] && point.attributes.intensity <= range_[1];
  }

 private:
  std::array<std::uint16_t, 2> range_;
};

}  // namespace ptconv
