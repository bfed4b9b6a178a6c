#include "convert/filter/filters.h"

#include "convert/filter/class_filter.h"
#include "convert/filter/clip_filter.h"
#include "convert/filter/intensity_filter.h"
#include "convert/filter/returns_filter.h"
#include "convert/filter/z_range_filter.h"

namespace ptconv {
namespace {

// A filter each: made when the options ask for it, nothing otherwise.
struct FilterRow {
  bool las_attributes;  // it reads what a LAS record says of its point
  std::unique_ptr<PointFilter> (*make)(const PointOptions& options);
};

// The filter `Filter` of the option `option`, where it is given.
template <auto option, typename Filter>
std::unique_ptr<PointFilter> MakeOf(const PointOptions& options) {
  const auto& given = options.*option;
  if (!given) return nullptr;
  return std::make_unique<Filter>(*given);
}

constexpr FilterRow kFilters[] = {
    {true, MakeOf<&PointOptions::classes, ClassFilter>},       {true, MakeOf<&PointOptions::returns, ReturnsFilter>},
    {true, MakeOf<&PointOptions::intensity, IntensityFilter>}, {false, MakeOf<&PointOptions::z_range, ZRangeFilter>},
    {false, MakeOf<&PointOptions::clip, ClipFilter>},
};

}  // namespace

std::vector<std::unique_ptr<PointFilter>> MakeFilters(const PointOptions& options, bool las_attributes) {
  std::vector<std::unique_ptr<PointFilter>> filters;
  for (const FilterRow& row : kFilters) {
    if (row.las_attributes && !las_attributes) continue;
    if (std::unique_ptr<PointFilter> filter = row.make(options)) filters.push_back(std::move(filter));
  }
  return filters;
}

}  // namespace ptconv
