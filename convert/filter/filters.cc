#include "convert/filter/filters.h"

#include "convert/filter/clip_filter.h"
#include "convert/filter/z_range_filter.h"

namespace ptconv {
namespace {

// A filter each: made when the options ask for it, nothing otherwise.
using MakeFilter = std::unique_ptr<PointFilter> (*)(const PointOptions& options);

constexpr MakeFilter kFilters[] = {
    [](const PointOptions& options) -> std::unique_ptr<PointFilter> {
      if (!options.z_range) return nullptr;
      return std::make_unique<ZRangeFilter>(*options.z_range);
    },
    [](const PointOptions& options) -> std::unique_ptr<PointFilter> {
      if (!options.clip) return nullptr;
      return std::make_unique<ClipFilter>(*options.clip);
    },
};

}  // namespace

std::vector<std::unique_ptr<PointFilter>> MakeFilters(const PointOptions& options) {
  std::vector<std::unique_ptr<PointFilter>> filters;
  for (const MakeFilter make : kFilters) {
    if (std::unique_ptr<PointFilter> filter = make(options)) filters.push_back(std::move(filter));
  }
  return filters;
}

}  // namespace ptconv
