// The input of the tests that need a run of some length, and the size of its
// drawing commands.
#pragma once

#include <cstddef>
#include <string>

namespace ptconv::testing {

// `count` lines of the point "1 2 3", then `last`.
inline std::string RepeatedPoints(int count, const std::string& last = "") {
  std::string points;
  for (int i = 0; i < count; ++i) points += "1 2 3\r\n";
  return points + last;
}

// The bytes that RepeatedPoints(count) converts to with the radius 1 and the
// scale 1: the file's first two lines (22), the label (48), colour line (10)
// and circle (55) of the first point, and a label and a circle for each
// further point.
inline std::size_t RepeatedPointsOutputSize(int count) {
  return 22 + 48 + 10 + 55 + static_cast<std::size_t>(count - 1) * (48 + 55);
}

}  // namespace ptconv::testing
