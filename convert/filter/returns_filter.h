// Keeps the LAS points that are the first, the last or the single return of
// their pulse.
#pragma once

#include "convert/filter/point_filter.h"
#include "convert/run_options.h"

namespace ptconv {

class ReturnsFilter final : public PointFilter {
 public:
  explicit ReturnsFilter(ReturnRule rule) : rule_(rule) {}
  bool Keeps(const SourcePoint& point) const override {
    const PointAttributes& a = point.attributes;
    switch (rule_) {
      case ReturnRule::kFirst: return a.return_number == 1;
      case ReturnRule::kLast: return a.return_number == a.number_of_returns;
      case ReturnRule::kSingle: return a.number_of_returns == 1;
    }
    return false;
  }

 private:
  ReturnRule rule_;
};

}  // namespace ptconv
