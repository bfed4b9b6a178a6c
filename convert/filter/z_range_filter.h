// Keeps the points whose Z lies in a range.
#pragma once

#include <array>

#include "convert/filter/point_filter.h"
#include "convert/option_row.h"
#include "convert/run_options.h"

namespace ptconv {

class ZRangeFilter final : public PointFilter {
 public:
  // MIN, MAX, both kept.
  explicit ZRangeFilter(const std::array<double, 2>& range) : range_(range) {}
  // Both ends are inclusive, so a point whose Z equals MIN or MAX is kept.
  bool Keeps(const SourcePoint& point) const override { return point.z >= range_[0] && point.z <= range_[1]; }

 private:
  std::array<double, 2> range_;
};

// --z-range: MIN,MAX.
inline constexpr OptionRow kZRangeOption{
    .name = "--z-range",
    .value = "MIN,MAX",
    .help = "drop the points whose Z lies outside (before thinning)",
    .check = [](std::string_view typed, RunSettings& settings) -> Refusal {
      // ParseReals refuses the whole text if any item is not a valid finite real, so "5," or "a,7"
      // fail here as well.
      const std::optional<std::vector<double>> range = ParseReals(typed);
      // MIN equal to MAX is taken: the filter then keeps only the points of exactly that Z.
      if (!range || range->size() != 2 || (*range)[0] > (*range)[1]) {
        return {.english = "--z-range '" + std::string(typed) + "' is not MIN,MAX: two numbers, MIN not above MAX"};
      }
      settings.points.z_range = {(*range)[0], (*range)[1]};
      return {};
    },
    .of_points = true};

}  // namespace ptconv
