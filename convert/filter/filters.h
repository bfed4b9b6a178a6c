// The filters a run's options ask for, made from the rows of one table in
// the rows' order.
#pragma once

#include <memory>
#include <vector>

#include "convert/filter/point_filter.h"
#include "convert/run_options.h"

namespace ptconv {

// The filters `options` ask for: --classes, --returns and --intensity, which
// read what a LAS record says of its point and are made only for points
// that carry it (`las_attributes`), then --z-range and --clip.
std::vector<std::unique_ptr<PointFilter>> MakeFilters(const PointOptions& options, bool las_attributes);

}  // namespace ptconv
