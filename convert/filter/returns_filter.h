// Keeps the LAS points that are the first, the last or the single return of
// their pulse.
#pragma once

#include "convert/filter/point_filter.h"
#include "convert/option_row.h"
#include "convert/run_options.h"

namespace ptconv {

class ReturnsFilter final : public PointFilter {
 public:
  explicit ReturnsFilter(ReturnRule rule) : rule_(rule) {}
  // The point's return number and return count come from its LAS attributes.
  bool Keeps(const SourcePoint& point) const override {
    const PointAttributes& a = point.attributes;
    switch (rule_) {
      case ReturnRule::kFirst: return a.return_number == 1;
      // A point that is 1 of 1 counts as first, last and single, so each rule keeps it.
      case ReturnRule::kLast: return a.return_number == a.number_of_returns;
      case ReturnRule::kSingle: return a.number_of_returns == 1;
    }
    // Only a rule value outside the three cases reaches here, and the point is then dropped.
    return false;
  }

 private:
  ReturnRule rule_;
};

// --returns: first, last or single.
inline constexpr OptionRow kReturnsOption{
    .name = "--returns",
    .value = "RULE",
    .help =
        "LAS files: keep the first, last or single returns of\n"
        "each pulse: first, last, single",
    .check = [](std::string_view typed, RunSettings& settings) -> Refusal {
      constexpr std::pair<std::string_view, ReturnRule> kRules[] = {
          {"first", ReturnRule::kFirst}, {"last", ReturnRule::kLast}, {"single", ReturnRule::kSingle}};
      // The typed word must match one of the names exactly, so "First" or "first " is refused.
      for (const auto& [name, rule] : kRules) {
        if (typed == name) {
          // A later --returns replaces the rule an earlier one stored.
          settings.points.returns = rule;
          return {};
        }
      }
      return {.english = "--returns '" + std::string(typed) + "' is none of first, last, single"};
    },
    .of_points = true};

}  // namespace ptconv
