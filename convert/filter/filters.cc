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

constexpr FilterRow kFilters[] = {
    {true,
     [](const PointOptions& options) -> std::unique_ptr<PointFilter> {
       if (!options.classes) return nullptr;
       return std::make_unique<ClassFilter>(*options.classes);
     }},
    {true,
     [](const PointOptions& options) -> std::unique_ptr<PointFilter> {
       if (!options.returns) return nullptr;
       return std::make_unique<ReturnsFilter>(*options.returns);
     }},
    {true,
     [](const PointOptions& options) -> std::unique_ptr<PointFilter> {
       if (!options.intensity) return nullptr;
       return std::make_unique<IntensityFilter>(*options.intensity);
     }},
    {false,
     [](const PointOptions& options) -> std::unique_ptr<PointFilter> {
       if (!options.z_range) return nullptr;
       return std::make_unique<ZRangeFilter>(*options.z_range);
     }},
    {false,
     [](const PointOptions& options) -> std::unique_ptr<PointFilter> {
       if (!options.clip) return nullptr;
       return std::make_unique<ClipFilter>(*options.clip);
     }},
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
