// Keeps the LAS points whose intensity lies in a range.
#pragma once

#include <array>
#include <cstdint>

#include "convert/filter/point_filter.h"
#include "convert/option_row.h"
#include "convert/run_options.h"

namespace ptconv {

class IntensityFilter final : public PointFilter {
 public:
  // MIN, MAX, both kept.
  explicit IntensityFilter(const std::array<std::uint16_t, 2>& range) : range_(range) {}
  bool Keeps(const SourcePoint& point) const override {
    // Both bounds are kept. With the range 100,100, only the intensity 100 passes.
    return point.attributes.intensity >= range_[0] && point.attributes.intensity <= range_[1];
  }

 private:
  std::array<std::uint16_t, 2> range_;
};

// --intensity: MIN,MAX, whole numbers from 0 to 65535.
inline constexpr OptionRow kIntensityOption{
    .name = "--intensity",
    .value = "MIN,MAX",
    .help =
        "LAS files: drop the points whose intensity lies outside\n"
        "(whole numbers from 0 to 65535)",
    .check = [](std::string_view typed, RunSettings& settings) -> Refusal {
      // Exactly two comma-separated items are accepted. A single number gives `most` no value, and
      // a third item also gives `most` no value, so the option is refused.
      const std::vector<std::string_view> bounds = SplitCommas(typed);
      const std::optional<int> least = ParseBounded(bounds[0], 65535);
      const std::optional<int> most = bounds.size() == 2 ? ParseBounded(bounds[1], 65535) : std::nullopt;
      // MIN may equal MAX, but a MIN above MAX, as in "500,100", is refused.
      if (!least || !most || *least > *most) {
        return {.english = "--intensity '" + std::string(typed) +
                           "' is not MIN,MAX: two whole numbers from 0 to 65535, MIN not above MAX"};
      }
      // Each bound was parsed with 65535 as its limit, so it fits the 16-bit cast.
      settings.points.intensity = {static_cast<std::uint16_t>(*least), static_cast<std::uint16_t>(*most)};
      return {};
    },
    .of_points = true};

}  // namespace ptconv
