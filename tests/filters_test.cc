#include "convert/filter/filters.h"

#include <gtest/gtest.h>

#include <string_view>
#include <vector>

namespace ptconv {
namespace {

std::vector<std::string_view> Names(const std::vector<std::unique_ptr<PointFilter>>& filters) {
  std::vector<std::string_view> names;
  for (const std::unique_ptr<PointFilter>& filter : filters) names.push_back(filter->Dropped());
  return names;
}

TEST(MakeFilters, MakesWhatTheOptionsAskForInTheTablesOrder) {
  PointOptions options;
  EXPECT_TRUE(MakeFilters(options).empty());
  options.clip = {{0, 0, 1, 1}};
  EXPECT_EQ(Names(MakeFilters(options)), std::vector<std::string_view>{"outside --clip"});
  options.z_range = {{0, 1}};
  EXPECT_EQ(Names(MakeFilters(options)), (std::vector<std::string_view>{"outside --z-range", "outside --clip"}));
}

TEST(MakeFilters, EachKeepsItsRangeWithTheEdges) {
  PointOptions options;
  options.z_range = {{10, 20}};
  options.clip = {{-1, -2, 1, 2}};
  const std::vector<std::unique_ptr<PointFilter>> filters = MakeFilters(options);
  const PointFilter& z_range = *filters[0];
  const PointFilter& clip = *filters[1];
  struct Case {
    SourcePoint point;
    bool in_z_range, in_clip;
  };
  const Case cases[] = {
      {{0, 0, 10, 0, 1}, true, true},  // edges are kept
      {{1, 2, 20, 0, 1}, true, true},
      {{-1, -2, 15, 0, 1}, true, true},
      {{1.0000000000000002, 0, 9.999999999999998, 0, 1}, false, false},
      {{0, -2.0000000000000004, 20.000000000000004, 0, 1}, false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(z_range.Keeps(c.point), c.in_z_range) << c.point.z;
    EXPECT_EQ(clip.Keeps(c.point), c.in_clip) << c.point.x << " " << c.point.y;
  }
}

}  // namespace
}  // namespace ptconv
