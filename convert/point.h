// A point of the file, as readers give it and filters and thinning take it.
#pragma once

#include <cstdint>

namespace ptconv {

// A point as the file holds it: in the file's units and axis order.
struct SourcePoint {
  double x, y, z;        // finite
  std::int32_t colour;   // 0x00BBGGRR, or kNoColour for the run's default colour
  std::uint64_t record;  // its record in the file, from 1: its point, or its line for a text format
};

inline constexpr std::int32_t kNoColour = -1;

}  // namespace ptconv
