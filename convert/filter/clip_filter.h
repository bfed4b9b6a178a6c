// Keeps the points of a rectangle of the plan.
#pragma once

#include <array>

#include "convert/filter/point_filter.h"

namespace ptconv {

class ClipFilter final : public PointFilter {
 public:
  // XMIN, YMIN, XMAX, YMAX, edges kept.
  explicit ClipFilter(const std::array<double, 4>& clip) : clip_(clip) {}
  bool Keeps(const SourcePoint& point) const override {
    return point.x >= clip_[0] && point.y >= clip_[1] && point.x <= clip_[2] && point.y <= clip_[3];
  }

 private:
  std::array<double, 4> clip_;
};

}  // namespace ptconv
