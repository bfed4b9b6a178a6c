// The filters a run's options ask for, made from the rows of one table in
// the rows' order.
#pragma once

#include <memory>
#include <vector>

#include "convert/filter/point_filter.h"
#include "convert/run_options.h"

namespace ptconv {

// The filters `options` ask for: --z-range, then --clip.
std::vector<std::unique_ptr<PointFilter>> MakeFilters(const PointOptions& options);

}  // namespace ptconv
