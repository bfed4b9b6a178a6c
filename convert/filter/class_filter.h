// Keeps the LAS points of some classes.
#pragma once

#include <bitset>

#include "convert/filter/point_filter.h"
#include "convert/option_row.h"
#include "convert/run_options.h"

namespace ptconv {

class ClassFilter final : public PointFilter {
 public:
  // The classes kept, by code.
  explicit ClassFilter(const std::bitset<256>& classes) : classes_(classes) {}
  // The point's classification code indexes the set of 256 codes built by --classes.
  bool Keeps(const SourcePoint& point) const override { return classes_[point.attributes.classification]; }

 private:
  std::bitset<256> classes_;
};

// --classes: codes and ranges of them from 0 to 255 ("2,9", "3-5").
inline constexpr OptionRow kClassesOption{
    .name = "--classes",
    .value = "LIST",
    .help =
        "LAS files: keep the points of these classes, codes and\n"
        "ranges from 0 to 255 (2 for ground, 2,9 with water,\n"
        "3-5 for vegetation)",
    .check = [](std::string_view typed, RunSettings& settings) -> Refusal {
      // Starting from no codes, the set collects the codes of every item in the list. A code that
      // appears more than once is simply set again.
      std::bitset<256> classes;
      for (const std::string_view item : SplitCommas(typed)) {
        // With no dash, `dash` is the item's length, so `last` is the same as `first`. For "3-5",
        // dash is 1, first is 3 and last is 5, which sets 3, 4 and 5.
        const std::size_t dash = std::min(item.find('-'), item.size());
        const std::optional<int> first = ParseBounded(item.substr(0, dash), 255);
        const std::optional<int> last = dash == item.size() ? first : ParseBounded(item.substr(dash + 1), 255);
        // A range such as "5-3", whose first code is above its last, is refused like an item that
        // fails to parse. Nothing is stored when any item is refused.
        if (!first || !last || *first > *last) {
          return {.english = "--classes '" + std::string(typed) +
                             "' is not a list of classes from 0 to 255 and ranges of them, such as 2,9 or 3-5"};
        }
        for (int code = *first; code <= *last; ++code) classes.set(static_cast<std::size_t>(code));
      }
      // The whole set replaces any classes an earlier --classes stored.
      settings.points.classes = classes;
      return {};
    },
    .of_points = true};

}  // namespace ptconv
