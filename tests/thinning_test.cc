#include "convert/filter/thinning.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <new>
#include <span>
#include <vector>

#include "allocation_failures.h"

namespace ptconv {
namespace {

TEST(CellIndex, PutsAPointOnABorderInTheCellAboveAsItsDecimalsSay) {
  struct Case {
    double coordinate, cell, index;
  };
  const std::vector<Case> cases = {
      {0, 1, 0},
      {-0.0, 1, 0},
      {0.999, 1, 0},
      {1, 1, 1},
      {-1, 1, -1},
      {-0.5, 1, -1},
      {-1e-300, 1, -1},
      {0.3, 0.1, 3},  // 0.3 / 0.1 is 2.9999999999999996 as doubles
      {0.29999999999999, 0.1, 2},
      {-0.3, 0.1, -3},
      {-0.05, 0.1, -1},
      {0.7, 0.1, 7},  // 7.000000000000001 as doubles
      {123456.789, 0.001, 123456789},
      {-45678.9, 0.3, -152263},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(detail::CellIndex(c.coordinate, c.cell), c.index) << c.coordinate << " / " << c.cell;
  }
}

// Points of one cell of 1 with their records; the cell's centre is (0.5, 0.5).
std::vector<SourcePoint> OneCell(const std::vector<std::array<double, 3>>& xyz) {
  std::vector<SourcePoint> points;
  for (const auto& [x, y, z] : xyz) {
    points.push_back({x, y, z, static_cast<std::int32_t>(points.size()), {}, points.size() + 1});
  }
  return points;
}

// Adds `points` with their keys, as the run does.
void AddAll(GridThinning& thinning, const std::vector<SourcePoint>& points, double cell) {
  std::vector<CellKey> keys;
  for (const SourcePoint& point : points) keys.push_back(KeyOf(point.x, point.y, cell));
  thinning.Add(points, keys);
}

std::vector<SourcePoint> Kept(GridThinning& thinning) {
  thinning.Finish();
  std::vector<SourcePoint> kept;
  // In two parts, as a run takes them.
  thinning.AppendKept(0, 2, kept);
  thinning.AppendKept(2, thinning.Cells(), kept);
  return kept;
}

std::vector<std::uint64_t> KeptRecords(const std::vector<SourcePoint>& points, KeepRule keep, double cell = 1) {
  GridThinning thinning(cell, keep);
  AddAll(thinning, points, cell);
  std::vector<std::uint64_t> records;
  for (const SourcePoint& kept : Kept(thinning)) records.push_back(kept.record);
  return records;
}

TEST(GridThinning, KeepsThePointEachRuleNamesTiesGoingToTheFirst) {
  const std::vector<SourcePoint> points = OneCell({{0.1, 0.1, 5}, {0.6, 0.4, 2}, {0.4, 0.6, 9}, {0.9, 0.9, 2}, {0.5, 0.2, 7}});
  struct Case {
    KeepRule keep;
    std::uint64_t record;
  };
  const std::vector<Case> cases = {
      {KeepRule::kCentre, 2},   // 2 and 3 are as near the centre: the first wins
      {KeepRule::kLowest, 2},   // 2 and 4 are as low
      {KeepRule::kHighest, 3},
      {KeepRule::kMedian, 1},   // Z 2 2 5 7 9: the middle is 5
      {KeepRule::kFirst, 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(KeptRecords(points, c.keep), std::vector<std::uint64_t>{c.record}) << static_cast<int>(c.keep);
  }
}

TEST(GridThinning, KeepsARealPointWhereTheDistanceToTheCentreIsBeyondTheDoubleRange) {
  // The centre of a cell of 1e200 lies at 5e199: the square of the distance is infinite.
  EXPECT_EQ(KeptRecords(OneCell({{5, 5, 7}, {6, 6, 8}}), KeepRule::kCentre, 1e200), std::vector<std::uint64_t>{1});
}

TEST(GridThinning, TakesTheLowerMiddleOfAnEvenCountAndTheFirstOfEqualMedians) {
  struct Case {
    std::vector<std::array<double, 3>> xyz;
    std::uint64_t record;
  };
  const std::vector<Case> cases = {
      {{{0, 0, 3}}, 1},
      {{{0, 0, 4}, {0, 0, 1}}, 2},
      {{{0, 0, 4}, {0, 0, 1}, {0, 0, 3}, {0, 0, 2}}, 4},  // Z 1 2 3 4: 2 is the lower middle
      {{{0, 0, 3}, {0, 0, 5}, {0, 0, 5}, {0, 0, 5}}, 2},  // the middle 5s: the first in the file
      {{{0, 0, -1}, {0, 0, -3}, {0, 0, -2}}, 3},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(KeptRecords(OneCell(c.xyz), KeepRule::kMedian), std::vector<std::uint64_t>{c.record});
  }
}

TEST(GridThinning, GivesTheCellsInTheOrderTheFileFirstReachedThem) {
  // Cells (1, 0), (-1, -1), (1, 0) again, (0, 5), (-1, -1) again; 1 lies on
  // the border of the cells 0 and 1, and belongs to 1.
  const std::vector<SourcePoint> points = OneCell({{1.5, 0.5, 0}, {-0.5, -0.5, 0}, {1, 0, 0}, {0, 5, 0}, {-1, -1, 0}});
  GridThinning thinning(1, KeepRule::kFirst);
  AddAll(thinning, points, 1);
  EXPECT_EQ(thinning.Cells(), 3u);
  EXPECT_EQ(KeptRecords(points, KeepRule::kFirst), (std::vector<std::uint64_t>{1, 2, 4}));
  EXPECT_EQ(KeptRecords(points, KeepRule::kMedian), (std::vector<std::uint64_t>{1, 2, 4}));
}

TEST(GridThinning, KeepsTheWholePointOfEveryCellWhenCellsOutnumberItsFirstTable) {
  std::vector<SourcePoint> points;
  for (int i = 0; i < 5000; ++i) {
    const PointAttributes attributes{static_cast<std::uint16_t>(i), static_cast<std::uint8_t>(i % 256),
                                     static_cast<std::uint8_t>(i % 8), static_cast<std::uint8_t>(15 - i % 8)};
    points.push_back(
        {i * 0.5 - 1000, -i * 0.25, static_cast<double>(i % 7), i, attributes, static_cast<std::uint64_t>(i + 1)});
  }
  GridThinning thinning(0.5, KeepRule::kHighest);
  AddAll(thinning, points, 0.5);
  EXPECT_EQ(thinning.Cells(), points.size());
  const std::vector<SourcePoint> kept = Kept(thinning);
  ASSERT_EQ(kept.size(), points.size());
  for (std::size_t i = 0; i < kept.size(); ++i) {
    EXPECT_EQ(kept[i].x, points[i].x);
    EXPECT_EQ(kept[i].y, points[i].y);
    EXPECT_EQ(kept[i].z, points[i].z);
    EXPECT_EQ(kept[i].colour, points[i].colour);
    EXPECT_EQ(kept[i].attributes.intensity, points[i].attributes.intensity);
    EXPECT_EQ(kept[i].attributes.classification, points[i].attributes.classification);
    EXPECT_EQ(kept[i].attributes.return_number, points[i].attributes.return_number);
    EXPECT_EQ(kept[i].attributes.number_of_returns, points[i].attributes.number_of_returns);
  }
}

// Names given from some point on: the kept point's name comes with it, an
// empty one for a point given before; a cell whose kept point is replaced a
// thousand times, by names of 40 bytes, keeps the last one's.
TEST(GridThinning, KeepsTheNameOfEachKeptPoint) {
  struct Case {
    KeepRule keep;
    std::vector<std::string> names;  // of cells (0, 0), (5, 0), (9, 0)
  };
  const std::string last = "name-999" + std::string(32, '.');
  const std::string c_name = "c";
  const std::vector<Case> cases = {
      {KeepRule::kCentre, {last, "", "c"}},
      {KeepRule::kLowest, {last, "", "c"}},
      {KeepRule::kMedian, {"name-499" + std::string(32, '.'), "", "c"}},  // Z 8.001 .. 8.999, 10
      {KeepRule::kFirst, {"", "", "c"}},
  };
  PointNames names_of_c;
  names_of_c.Add(c_name);
  for (const Case& c : cases) {
    GridThinning thinning(1, c.keep);
    AddAll(thinning, {{0.9, 0.9, 10, 0, {}, 1}, {5.5, 0.5, 10, 0, {}, 2}}, 1);
    // Each one nearer the centre and lower than the one before.
    for (int batch = 0; batch < 10; ++batch) {
      std::vector<SourcePoint> points;
      std::vector<CellKey> keys;
      PointNames names;
      for (int k = batch * 100; k < (batch + 1) * 100; ++k) {
        points.push_back({0.5 + (1000 - k) * 1e-4, 0.5, 9 - k * 0.001, 0, {}, static_cast<std::uint64_t>(k + 3)});
        keys.push_back(KeyOf(points.back().x, points.back().y, 1));
        const std::string name = "name-" + std::to_string(k);
        names.Add(name + std::string(40 - name.size(), '.'));
      }
      thinning.Add(points, keys, &names);
    }
    const std::vector<SourcePoint> cell_c = {{9.5, 0.5, 1, 0, {}, 1003}};
    thinning.Add(cell_c, std::vector<CellKey>{KeyOf(9.5, 0.5, 1)}, &names_of_c);
    thinning.Finish();
    std::vector<SourcePoint> kept;
    PointNames names;
    thinning.AppendKept(0, 2, kept, &names);
    thinning.AppendKept(2, thinning.Cells(), kept, &names);
    ASSERT_EQ(names.Size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(names.Name(i), c.names[i]) << static_cast<int>(c.keep) << " " << i;
  }
}

TEST(GridThinning, StaysWholeWhereMemoryRunsOutAndTakesThePointsAfterTheLastItHolds) {
  // A cell each: with every allocation failed in turn, the points the grid
  // holds then and those added after give back every point, in order.
  std::vector<SourcePoint> points;
  std::vector<CellKey> keys;
  for (int i = 0; i < 70'000; ++i) {
    points.push_back({i + 0.5, 0.5, static_cast<double>(i % 7), i, {}, static_cast<std::uint64_t>(i + 1)});
    keys.push_back(KeyOf(points.back().x, points.back().y, 1));
  }
  struct Case {
    KeepRule keep;
    std::size_t count;  // of the points
    bool names;
  };
  const std::vector<Case> cases = {
      // Several tables and two blocks of cells, the second block and a
      // larger table taken for one cell.
      {KeepRule::kCentre, points.size(), false},
      // The room for the points grows besides.
      {KeepRule::kMedian, 6000, false},
      // And the room for their names.
      {KeepRule::kCentre, 6000, true},
      {KeepRule::kMedian, 6000, true},
  };
  const auto name_of = [](std::size_t point) { return std::to_string(point) + "n"; };
  for (const Case& c : cases) {
    const std::span<const SourcePoint> given = std::span(points).first(c.count);
    // In batches, as a run adds them, from `first` on.
    const auto add_from = [&](GridThinning& thinning, std::size_t first) {
      for (; first < given.size(); first += 4096) {
        const std::size_t count = std::min<std::size_t>(4096, given.size() - first);
        PointNames names;
        for (std::size_t point = first; c.names && point < first + count; ++point) names.Add(name_of(point));
        thinning.Add(given.subspan(first, count), std::span(keys).subspan(first, count), c.names ? &names : nullptr);
      }
    };
    for (std::size_t granted = 0;; ++granted) {
      GridThinning thinning(1, c.keep);
      bool failed = false;
      try {
        const testing::AllocationsLeft left(granted);
        add_from(thinning, 0);
      } catch (const std::bad_alloc&) {
        failed = true;
      }
      EXPECT_EQ(thinning.HeldPoints(), thinning.Cells()) << granted;
      add_from(thinning, thinning.Cells());
      thinning.Finish();
      std::vector<SourcePoint> kept;
      PointNames names;
      thinning.AppendKept(0, given.size(), kept, &names);
      ASSERT_EQ(kept.size(), given.size()) << static_cast<int>(c.keep) << ", " << granted;
      ASSERT_EQ(names.Size(), c.names ? given.size() : 0u);
      for (std::size_t point = 0; point < names.Size(); ++point) {
        ASSERT_EQ(names.Name(point), name_of(point)) << static_cast<int>(c.keep) << ", " << granted;
      }
      EXPECT_TRUE(std::equal(kept.begin(), kept.end(), given.begin(), [](const SourcePoint& a, const SourcePoint& b) {
        return a.x == b.x && a.y == b.y && a.z == b.z && a.colour == b.colour && a.record == b.record;
      })) << static_cast<int>(c.keep) << ", " << granted;
      if (!failed) break;
    }
  }
}

}  // namespace
}  // namespace ptconv
