/*
 * Holds the one table of filters, where each row pairs a summary text, whether it reads LAS
 * attributes, its options and a maker. MakeFilters walks the rows in order and skips LAS rows for
 * inputs without those attributes. It keeps each made filter and its row side by side, so a point
 * meets the filters in table order.
 */
#include "convert/filter/filters.h"

#include "convert/filter/class_filter.h"
#include "convert/filter/clip_filter.h"
#include "convert/filter/intensity_filter.h"
#include "convert/filter/returns_filter.h"
#include "convert/filter/z_range_filter.h"

namespace ptconv {
namespace {

// The filter `Filter` of the option `option`, where it is given.
template <auto option, typename Filter>
std::unique_ptr<PointFilter> MakeOf(const PointOptions& options, const StageValues&) {
  // `option` points to a member of PointOptions. When that member holds nothing, the option was
  // not given and no filter is made.
  const auto& given = options.*option;
  if (!given) return nullptr;
  return std::make_unique<Filter>(*given);
}

constexpr const OptionRow* kClassesOptions[] = {&kClassesOption};
constexpr const OptionRow* kReturnsOptions[] = {&kReturnsOption};
constexpr const OptionRow* kIntensityOptions[] = {&kIntensityOption};
constexpr const OptionRow* kZRangeOptions[] = {&kZRangeOption};
constexpr const OptionRow* kClipOptions[] = {&kClipOption};

// The row order is the order a point goes through the filters: first the three LAS-attribute
// filters, then --z-range and --clip.
constexpr FilterRow kFilters[] = {
    {"outside --classes", true, kClassesOptions, MakeOf<&PointOptions::classes, ClassFilter>},
    {"outside --returns", true, kReturnsOptions, MakeOf<&PointOptions::returns, ReturnsFilter>},
    {"outside --intensity", true, kIntensityOptions, MakeOf<&PointOptions::intensity, IntensityFilter>},
    {"outside --z-range", false, kZRangeOptions, MakeOf<&PointOptions::z_range, ZRangeFilter>},
    {"outside --clip", false, kClipOptions, MakeOf<&PointOptions::clip, ClipFilter>},
};

}  // namespace

std::span<const FilterRow> FilterRows() { return kFilters; }

MadeFilters MakeFilters(const PointOptions& options, bool las_attributes, const StageValues& values,
                        std::span<const FilterRow> rows) {
  MadeFilters made;
  for (const FilterRow& row : rows) {
    // A LAS row never makes a filter for an input without LAS attributes, even if its option was
    // set.
    if (row.las_attributes && !las_attributes) continue;
    if (std::unique_ptr<PointFilter> filter = row.make(options, values)) {
      made.filters.push_back(std::move(filter));
      // The row is pushed with its filter, which keeps rows[i] matched to filters[i] for the
      // summary's counts.
      made.rows.push_back(&row);
    }
  }
  return made;
}

}  // namespace ptconv
