// Keeps the points of a rectangle of the plan.
#pragma once

#include <array>

#include "convert/filter/point_filter.h"
#include "convert/option_row.h"
#include "convert/run_options.h"

namespace ptconv {

class ClipFilter final : public PointFilter {
 public:
  // XMIN, YMIN, XMAX, YMAX, edges kept.
  explicit ClipFilter(const std::array<double, 4>& clip) : clip_(clip) {}
  bool Keeps(const SourcePoint& point) const override {
    // Points on the edges are kept. A NaN coordinate fails every comparison, so such a point is
    // dropped.
    return point.x >= clip_[0] && point.y >= clip_[1] && point.x <= clip_[2] && point.y <= clip_[3];
  }

 private:
  std::array<double, 4> clip_;
};

// --clip: XMIN,YMIN,XMAX,YMAX.
inline constexpr OptionRow kClipOption{
    .name = "--clip",
    .value = "XMIN,YMIN,XMAX,YMAX",
    .help = "drop the points outside the rectangle (before thinning)",
    .check = [](std::string_view typed, RunSettings& settings) -> Refusal {
      const std::optional<std::vector<double>> clip = ParseReals(typed);
      // Exactly four numbers are required. Equal minimum and maximum are accepted, which leaves a
      // line or a single point, as in "5,5,5,9".
      if (!clip || clip->size() != 4 || (*clip)[0] > (*clip)[2] || (*clip)[1] > (*clip)[3]) {
        return {.english = "--clip '" + std::string(typed) +
                           "' is not XMIN,YMIN,XMAX,YMAX: four numbers, each minimum not above its maximum"};
      }
      // The four numbers are stored in the order they were typed, which is the order Keeps reads
      // as clip_[0] to clip_[3].
      settings.points.clip = {(*clip)[0], (*clip)[1], (*clip)[2], (*clip)[3]};
      return {};
    },
    .of_points = true};

}  // namespace ptconv
