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
std::unique_ptr<PointFilter> MakeOf(const PointOptions& options) {
  const auto& given = options.*option;
  if (!given) return nullptr;
  return std::make_unique<Filter>(*given);
}

constexpr FilterRow kFilters[] = {
    {"outside --classes", true, MakeOf<&PointOptions::classes, ClassFilter>},
    {"outside --returns", true, MakeOf<&PointOptions::returns, ReturnsFilter>},
    {"outside --intensity", true, MakeOf<&PointOptions::intensity, IntensityFilter>},
    {"outside --z-range", false, MakeOf<&PointOptions::z_range, ZRangeFilter>},
    {"outside --clip", false, MakeOf<&PointOptions::clip, ClipFilter>},
};

}  // namespace

std::span<const FilterRow> FilterRows() { return kFilters; }

MadeFilters MakeFilters(const PointOptions& options, bool las_attributes) {
  MadeFilters made;
  for (const FilterRow& row : kFilters) {
    if (row.las_attributes && !las_attributes) continue;
    if (std::unique_ptr<PointFilter> filter = row.make(options)) {
      made.filters.push_back(std::move(filter));
      made.rows.push_back(&row);
    }
  }
  return made;
}

}  // namespace ptconv
