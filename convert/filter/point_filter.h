// A filter drops points before thinning; each kind is a file of its own and
// a row of the filter table (filters.h).
#pragma once

#include <string_view>

#include "convert/point.h"

namespace ptconv {

class PointFilter {
 public:
  virtual ~PointFilter() = default;
  // What the points it drops lie outside of, as the summary says it
  // ("outside --z-range").
  virtual std::string_view Dropped() const = 0;
  // Whether `point` (in the file's units, the drawing's axes) is kept.
  virtual bool Keeps(const SourcePoint& point) const = 0;
};

}  // namespace ptconv
