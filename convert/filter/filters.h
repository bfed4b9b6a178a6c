// The filters a run's options ask for, made from the rows of one table in
// the rows' order.
#pragma once

#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "convert/filter/point_filter.h"
#include "convert/option_row.h"
#include "convert/run_options.h"

namespace ptconv {

// A filter of the table: its options, how it is made from what they
// settled, and what a run's summary counts it by.
struct FilterRow {
  // What the points it drops lie outside of, as the summary says it
  // ("outside --z-range").
  std::string_view outside;
  // It reads what a LAS record says of its point (PointAttributes): it is
  // made only for points that carry it (InputKind::las_attributes), and its
  // options mean something only to the kinds of input whose points do.
  bool las_attributes;
  std::span<const OptionRow* const> options;
  // The filter the settings ask for; nullptr where they ask for none.
  std::unique_ptr<PointFilter> (*make)(const PointOptions& options, const StageValues& values);
};

// The program's filters, in the order a point goes through them:
// --classes, --returns and --intensity, then --z-range and --clip.
std::span<const FilterRow> FilterRows();

// The filters a run's settings ask for, and the row of each (kept apart, so
// that a point goes through the filters alone).
struct MadeFilters {
  std::vector<std::unique_ptr<PointFilter>> filters;
  std::vector<const FilterRow*> rows;  // rows[i] is the row of filters[i]
};

// The filters of `rows` that `options` and `values` ask for, in the rows'
// order; of those that read what a LAS record says of its point, only for
// points that carry it (`las_attributes`).
MadeFilters MakeFilters(const PointOptions& options, bool las_attributes, const StageValues& values = {},
                        std::span<const FilterRow> rows = FilterRows());

}  // namespace ptconv
