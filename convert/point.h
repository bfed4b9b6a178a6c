// A point of the file, as readers give it and filters and thinning take it.
#pragma once

#include <cstdint>

namespace ptconv {

// What a LAS record says of its point besides where it lies and its colour;
// all 0 for a point of a kind that says none of it. Four bytes, so that a
// point takes no more room than without them.
struct PointAttributes {
  std::uint16_t intensity;
  std::uint8_t classification;         // 0 .. 255 (0 .. 31 in point formats 0 to 5)
  std::uint8_t return_number : 4;      // 1 for the first; 0 .. 15 (0 .. 7 in formats 0 to 5)
  std::uint8_t number_of_returns : 4;  // of its pulse; 0 .. 15 (0 .. 7 in formats 0 to 5)
};

// A point as the file holds it: in the file's units and axis order.
struct SourcePoint {
  double x, y, z;       // finite
  std::int32_t colour;  // 0x00BBGGRR, or kNoColour for the run's default colour
  PointAttributes attributes;
  std::uint64_t record;  // its record in the file, from 1: its point, or its line for a text format
};

// The median rule of thinning holds every point: the attributes take the
// room the record's alignment left.
static_assert(sizeof(SourcePoint) == 40);

inline constexpr std::int32_t kNoColour = -1;

}  // namespace ptconv
