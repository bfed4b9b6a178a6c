// A filter drops points before thinning; each kind is a file of its own and
// a row of the filter table (filters.cc), which names it in the summary.
#pragma once

#include "convert/point.h"

namespace ptconv {

class PointFilter {
 public:
  virtual ~PointFilter() = default;
  // Whether `point` (in the file's units, the drawing's axes) is kept.
  virtual bool Keeps(const SourcePoint& point) const = 0;
};

}  // namespace ptconv
