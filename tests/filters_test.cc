/*
 * Tests MakeFilters, which turns PointOptions into filters, each paired with its row of the filter
 * table, and the Keeps test of each filter on points at and just past its limits. The second
 * argument of MakeFilters decides whether the class, return and intensity filters may be made:
 * with false only the z-range and clip filters appear. Names checks that rows and filters line up
 * one for one and reduces a result to its row names, so the tests can compare the kinds made and
 * their order.
 */
#include "convert/filter/filters.h"

#include <gtest/gtest.h>

#include <string_view>
#include <vector>

namespace ptconv {
namespace {

// The equal-size check comes first, so a row without a filter, or the reverse, fails even when the
// names happen to match.
std::vector<std::string_view> Names(const MadeFilters& filters) {
  EXPECT_EQ(filters.rows.size(), filters.filters.size());
  std::vector<std::string_view> names;
  for (const FilterRow* row : filters.rows) names.push_back(row->outside);
  return names;
}

TEST(MakeFilters, MakesWhatTheOptionsAskForInTheTablesOrder) {
  PointOptions options;
  // Options left at their defaults ask for nothing, so no filter is made.
  EXPECT_TRUE(MakeFilters(options, true).filters.empty());
  options.clip = {{0, 0, 1, 1}};
  EXPECT_EQ(Names(MakeFilters(options, true)), std::vector<std::string_view>{"outside --clip"});
  options.z_range = {{0, 1}};
  options.intensity = {{0, 1}};
  options.returns = ReturnRule::kFirst;
  options.classes = std::bitset<256>().set(2);
  // The order follows the table, not the order the options were set in: clip, set first here,
  // comes last.
  EXPECT_EQ(Names(MakeFilters(options, true)),
            (std::vector<std::string_view>{"outside --classes", "outside --returns", "outside --intensity",
                                           "outside --z-range", "outside --clip"}));
  // Points that carry nothing of a LAS record are filtered by where they lie alone.
  EXPECT_EQ(Names(MakeFilters(options, false)),
            (std::vector<std::string_view>{"outside --z-range", "outside --clip"}));
}

TEST(MakeFilters, EachKeepsItsRangeWithTheEdges) {
  PointOptions options;
  options.z_range = {{10, 20}};
  options.clip = {{-1, -2, 1, 2}};
  const MadeFilters filters = MakeFilters(options, false);
  // With false only the z-range and clip filters are made, in table order, so index 0 is the z
  // range and index 1 the clip.
  const PointFilter& z_range = *filters.filters[0];
  const PointFilter& clip = *filters.filters[1];
  struct Case {
    SourcePoint point;
    bool in_z_range, in_clip;
  };
  // Each value past an edge is the adjacent double, for example 1.0000000000000002 just above 1
  // and 9.999999999999998 just below 10, so limits are kept inclusive with no tolerance either
  // way.
  const Case cases[] = {
      {{0, 0, 10, 0, {}, 1}, true, true},  // edges are kept
      {{1, 2, 20, 0, {}, 1}, true, true},
      {{-1, -2, 15, 0, {}, 1}, true, true},
      {{1.0000000000000002, 0, 9.999999999999998, 0, {}, 1}, false, false},
      {{0, -2.0000000000000004, 20.000000000000004, 0, {}, 1}, false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(z_range.Keeps(c.point), c.in_z_range) << c.point.z;
    EXPECT_EQ(clip.Keeps(c.point), c.in_clip) << c.point.x << " " << c.point.y;
  }
}

TEST(MakeFilters, KeepsTheClassesReturnsAndIntensitiesAsked) {
  // Each call sets one option alone, so exactly one filter is made and front() is it.
  const auto filter = [](auto ask) {
    PointOptions options;
    ask(options);
    MadeFilters made = MakeFilters(options, true);
    return std::move(made.filters.front());
  };
  const auto classes = filter([](PointOptions& o) { o.classes = std::bitset<256>().set(2).set(9).set(255); });
  const auto first = filter([](PointOptions& o) { o.returns = ReturnRule::kFirst; });
  const auto last = filter([](PointOptions& o) { o.returns = ReturnRule::kLast; });
  const auto single = filter([](PointOptions& o) { o.returns = ReturnRule::kSingle; });
  const auto intensity = filter([](PointOptions& o) { o.intensity = {{100, 200}}; });
  struct Case {
    PointAttributes attributes;  // intensity, class, return number, number of returns
    bool of_classes, first, last, single, in_intensity;
  };
  // A worked row: {200, 9, 1, 3} has class 9, which was asked for. Return 1 of 3 is first but
  // neither last nor single. Intensity 200 is the upper edge and is kept.
  const Case cases[] = {
      {{100, 2, 1, 1}, true, true, true, true, true},
      {{200, 9, 1, 3}, true, true, false, false, true},
      {{99, 255, 3, 3}, true, false, true, false, false},
      {{201, 3, 2, 3}, false, false, false, false, false},
      {{0, 0, 15, 15}, false, false, true, false, false},
      {{65535, 1, 0, 0}, false, false, true, false, false},  // return 0 of 0: its number is its count
  };
  for (const Case& c : cases) {
    const SourcePoint point{0, 0, 0, 0, c.attributes, 1};
    EXPECT_EQ(classes->Keeps(point), c.of_classes) << int{c.attributes.classification};
    EXPECT_EQ(first->Keeps(point), c.first) << int{c.attributes.return_number};
    EXPECT_EQ(last->Keeps(point), c.last) << int{c.attributes.return_number};
    EXPECT_EQ(single->Keeps(point), c.single) << int{c.attributes.number_of_returns};
    EXPECT_EQ(intensity->Keeps(point), c.in_intensity) << c.attributes.intensity;
  }
}

}  // namespace
}  // namespace ptconv
