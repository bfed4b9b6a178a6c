// Colour values as the drawing commands carry them.
#pragma once

#include <cstdint>

namespace ptconv {

// A colour value: red in the low byte, then green, then blue (0x00BBGGRR),
// 0 .. 16777215.
using ColourValue = std::int32_t;

struct Rgb {
  int red = 0, green = 0, blue = 0;  // each 0 .. 255
  friend bool operator==(const Rgb&, const Rgb&) = default;
};

inline constexpr ColourValue Pack(Rgb rgb) { return rgb.red + rgb.green * 256 + rgb.blue * 65536; }

// The colour of points that have none of their own, unless chosen: red.
inline constexpr ColourValue kDefaultColour = Pack({255, 0, 0});

}  // namespace ptconv
