// Keeps the LAS points of some classes.
#pragma once

#include <bitset>

#include "convert/filter/point_filter.h"

namespace ptconv {

class ClassFilter final : public PointFilter {
 public:
  // The classes kept, by code.
  explicit ClassFilter(const std::bitset<256>& classes) : classes_(classes) {}
  bool Keeps(const SourcePoint& point) const override { return classes_[point.attributes.classification]; }

 private:
  std::bitset<256> classes_;
};

}  // namespace ptconv
