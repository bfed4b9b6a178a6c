#include "convert/write/aci_colours.h"

#include <algorithm>
#include <limits>

namespace ptconv {
namespace {

// A component of the colour of value v tenths and saturation s halves, k
// quarters of the way from its least (k = 0) to its largest (k = 4):
// 255 · V · (1 − S · (1 − k/4)), rounded down, in whole numbers.
int Component(int v, int s, int k) { return 255 * v * (8 - s * (4 - k)) / 80; }

// The colour of hue h (in steps of 15°, 0 red), value v tenths and
// saturation s halves: in each sixth of the hue circle one component is the
// largest, one the least and one moves between them by quarters.
Rgb HueColour(int h, int v, int s) {
  const int sixth = h / 4, q = h % 4;
  struct Quarters {
    int red, green, blue;
  };
  const Quarters quarters[] = {{4, q, 0}, {4 - q, 4, 0}, {0, 4, q}, {0, 4 - q, 4}, {q, 0, 4}, {4, 0, 4 - q}};
  const Quarters& k = quarters[sixth];
  return {Component(v, s, k.red), Component(v, s, k.green), Component(v, s, k.blue)};
}

Rgb Grey(int level) { return {level, level, level}; }

int Squared(int value) { return value * value; }

// The least and the greatest squared distance, along one component, from
// `level` to the levels low..high.
int LeastSquared(int level, int low, int high) {
  return level < low ? Squared(low - level) : level > high ? Squared(level - high) : 0;
}
int GreatestSquared(int level, int low, int high) { return Squared(std::max(level - low, high - level)); }

}  // namespace

Rgb AciColour(int index) {
  if (index <= 6) return HueColour((index - 1) * 4, 10, 2);
  if (index == 7) return Grey(255);
  if (index == 8) return Grey(128);
  if (index == 9) return Grey(192);
  if (index <= 249) {
    // Shades 0 and 1 at 100 % of the value, 2 and 3 at 80 %, ...; even ones
    // at full saturation, odd ones at half.
    constexpr int kTenths[] = {10, 8, 6, 5, 3};
    const int shade = index % 10;
    return HueColour(index / 10 - 1, kTenths[shade / 2], shade % 2 == 0 ? 2 : 1);
  }
  return Grey(255 * (20 + 16 * (index - 250)) / 100);
}

NearestAci::NearestAci() {
  for (int index = 1; index <= 255; ++index) palette_[static_cast<std::size_t>(index)] = AciColour(index);
  constexpr int kWidth = 1 << kCellBits;
  std::size_t cell = 0;
  for (int red = 0; red < 256; red += kWidth) {
    for (int green = 0; green < 256; green += kWidth) {
      for (int blue = 0; blue < 256; blue += kWidth) {
        // An index is a candidate unless another one lies nearer to every
        // colour of the cell than it lies to any.
        const auto distance = [&](const Rgb& c, int (*along)(int, int, int)) {
          return along(c.red, red, red + kWidth - 1) + along(c.green, green, green + kWidth - 1) +
                 along(c.blue, blue, blue + kWidth - 1);
        };
        int bound = std::numeric_limits<int>::max();
        for (int index = 1; index <= 255; ++index) {
          bound = std::min(bound, distance(palette_[static_cast<std::size_t>(index)], GreatestSquared));
        }
        begin_[cell] = static_cast<std::uint32_t>(candidates_.size());
        for (int index = 1; index <= 255; ++index) {
          if (distance(palette_[static_cast<std::size_t>(index)], LeastSquared) <= bound) {
            candidates_.push_back(static_cast<std::uint8_t>(index));
          }
        }
        ++cell;
      }
    }
  }
  begin_[cell] = static_cast<std::uint32_t>(candidates_.size());
}

int NearestAci::Of(ColourValue colour) const {
  const int red = colour & 0xFF, green = (colour >> 8) & 0xFF, blue = (colour >> 16) & 0xFF;
  const std::size_t cell = static_cast<std::size_t>(
      ((red >> kCellBits) * kCellsAlong + (green >> kCellBits)) * kCellsAlong + (blue >> kCellBits));
  int nearest = 0;
  int least = std::numeric_limits<int>::max();
  for (std::uint32_t i = begin_[cell]; i < begin_[cell + 1]; ++i) {
    const int index = candidates_[i];
    const Rgb& c = palette_[static_cast<std::size_t>(index)];
    const int distance = Squared(c.red - red) + Squared(c.green - green) + Squared(c.blue - blue);
    if (distance < least) {
      least = distance;
      nearest = index;
    }
  }
  return nearest;
}

}  // namespace ptconv
