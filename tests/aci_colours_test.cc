#include "convert/write/aci_colours.h"

#include <gtest/gtest.h>

#include <limits>
#include <random>
#include <vector>

namespace ptconv {
namespace {

TEST(AciColour, FollowsThePalettesHuesAndValueSteps) {
  struct Row {
    int index;
    Rgb colour;
  };
  const Row rows[] = {
      {1, {255, 0, 0}},      {2, {255, 255, 0}},     {3, {0, 255, 0}},      {4, {0, 255, 255}},
      {5, {0, 0, 255}},      {6, {255, 0, 255}},     {7, {255, 255, 255}},  {8, {128, 128, 128}},
      {9, {192, 192, 192}},
      // Red: the value at 100, 80, 60, 50 and 30 %, full and half saturated.
      {10, {255, 0, 0}},     {11, {255, 127, 127}},  {12, {204, 0, 0}},     {13, {204, 102, 102}},
      {14, {153, 0, 0}},     {15, {153, 76, 76}},    {16, {127, 0, 0}},     {17, {127, 63, 63}},
      {18, {76, 0, 0}},      {19, {76, 38, 38}},
      // 15° on: green a quarter of the way up, rounded down.
      {20, {255, 63, 0}},    {21, {255, 159, 127}},  {25, {153, 95, 76}},   {29, {76, 47, 38}},
      {30, {255, 127, 0}},   {33, {204, 153, 102}},  {40, {255, 191, 0}},   {43, {204, 178, 102}},
      {45, {153, 133, 76}},  {49, {76, 66, 38}},     {50, {255, 255, 0}},   {90, {0, 255, 0}},
      {170, {0, 0, 255}},    {249, {76, 38, 47}},
      // The greys, 20 % to 100 % in steps of 16 %.
      {250, {51, 51, 51}},   {251, {91, 91, 91}},    {252, {132, 132, 132}}, {253, {173, 173, 173}},
      {254, {214, 214, 214}}, {255, {255, 255, 255}},
  };
  for (const Row& row : rows) EXPECT_EQ(AciColour(row.index), row.colour) << row.index;
}

TEST(NearestAci, TakesTheNearestColourAndOfEquallyNearOnesTheLeastIndex) {
  struct Row {
    Rgb colour;
    int index;
  };
  const Row rows[] = {
      // 10, 90, 170 and 255 are pure red, green, blue and white too.
      {{255, 0, 0}, 1},       {{0, 255, 0}, 3},      {{0, 0, 255}, 5},      {{255, 255, 255}, 7},
      {{255, 255, 0}, 2},     {{0, 255, 255}, 4},    {{255, 0, 255}, 6},
      {{127, 127, 127}, 8},   // 8 is 128, not half of 255 rounded down
      {{200, 200, 200}, 9},   {{51, 51, 51}, 250},   {{64, 64, 64}, 250},
      {{255, 128, 0}, 30},    {{128, 0, 0}, 16},     {{0, 0, 128}, 176},    {{100, 149, 237}, 153},
      // No ACI colour is black (7 shows black on a white background): the
      // darkest red, green and blue (76 of 255) lie nearer than the darkest
      // grey (51, 51, 51), and red's index is the least.
      {{0, 0, 0}, 18},
      // A grey that dark lies nearer to the darkest brownish red (76, 19, 0)
      // than to any grey.
      {{10, 10, 10}, 28},
      // The pale shades are half saturated: a pink of a quarter lies nearer
      // to a light grey (214, 214, 214).
      {{255, 192, 203}, 254},
  };
  const NearestAci nearest;
  for (const Row& row : rows) {
    EXPECT_EQ(nearest.Of(Pack(row.colour)), row.index) << row.colour.red << "," << row.colour.green << ","
                                                          << row.colour.blue;
  }
}

TEST(NearestAci, FindsWhatASearchOfEveryIndexFinds) {
  // The levels at either side of each cell's borders and between them, and
  // colours at random.
  std::vector<int> levels;
  for (int cell = 0; cell < 256; cell += 16) levels.insert(levels.end(), {cell, cell + 7, cell + 15});
  std::vector<Rgb> colours;
  for (const int red : levels) {
    for (const int green : levels) {
      for (const int blue : levels) colours.push_back({red, green, blue});
    }
  }
  std::mt19937 random(24);
  std::uniform_int_distribution<int> level(0, 255);
  for (int i = 0; i < 20000; ++i) colours.push_back({level(random), level(random), level(random)});
  const NearestAci nearest;
  for (const Rgb& colour : colours) {
    int searched = 0;
    int least = std::numeric_limits<int>::max();
    for (int index = 1; index <= 255; ++index) {
      const Rgb c = AciColour(index);
      const int distance = (c.red - colour.red) * (c.red - colour.red) +
                           (c.green - colour.green) * (c.green - colour.green) +
                           (c.blue - colour.blue) * (c.blue - colour.blue);
      if (distance < least) {
        least = distance;
        searched = index;
      }
    }
    ASSERT_EQ(nearest.Of(Pack(colour)), searched) << colour.red << "," << colour.green << "," << colour.blue;
  }
}

}  // namespace
}  // namespace ptconv
