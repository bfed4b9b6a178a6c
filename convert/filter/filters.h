// The filters a run's options ask for, made from the rows of one table in
// the rows' order.
#pragma once

#include <memory>
#include <span>
#include <vector>

#include "convert/filter/point_filter.h"
#include "convert/option_row.h"
#include "convert/run_options.h"

namespace ptconv {

// A filter: its options, and how it is made from what they settled.
struct FilterRow {
  // It reads what a LAS record says of its point (PointAttributes): it is
  // made only for points that carry it, and its options mean something
  // only to the kinds of input whose points do.
  bool las_attributes;
  std::span<const OptionRow* const> options;
  // The filter the settings ask for; null where they ask for none.
  std::unique_ptr<PointFilter> (*make)(const PointOptions& options, const StageValues& values);
};

// The program's filters, in the order they drop points: --classes,
// --returns and --intensity, then --z-range and --clip.
std::span<const FilterRow> Filters();

// The filters of `rows` that `options` and `values` ask for, in the rows'
// order; those that read what a LAS record says of its point only for
// points that carry it (`las_attributes`).
std::vector<std::unique_ptr<PointFilter>> MakeFilters(const PointOptions& options, bool las_attributes,
                                                      const StageValues& values = {},
                                                      std::span<const FilterRow> rows = Filters());

}  // namespace ptconv
