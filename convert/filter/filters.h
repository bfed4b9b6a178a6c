// The filters a run's options ask for, made from the rows of one table in
// the rows' order.
#pragma once

#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "convert/filter/point_filter.h"
#include "convert/run_options.h"

namespace ptconv {

// A filter of the table, which a run's summary counts by its row.
struct FilterRow {
  // What the points it drops lie outside of, as the summary says it
  // ("outside --z-range").
  std::string_view outside;
  // It reads what a LAS record says of its point (PointAttributes), which
  // only the points of some kinds carry (InputKind::las_attributes).
  bool las_attributes;
  // The filter, where `options` ask for it; nullptr where they do not.
  std::unique_ptr<PointFilter> (*make)(const PointOptions& options);
};

// The rows of the table, in the order a point goes through their filters.
std::span<const FilterRow> FilterRows();

// The filters a run's options ask for, and the row of each (kept apart, so
// that a point goes through the filters alone).
struct MadeFilters {
  std::vector<std::unique_ptr<PointFilter>> filters;
  std::vector<const FilterRow*> rows;  // rows[i] is the row of filters[i]
};

// The filters `options` ask for, in the table's order; of those that read
// what a LAS record says of its point, only for points that carry it
// (`las_attributes`).
MadeFilters MakeFilters(const PointOptions& options, bool las_attributes);

}  // namespace ptconv
