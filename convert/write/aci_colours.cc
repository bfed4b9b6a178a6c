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
  std::array<Rgb, 256> palette{};  // by index; 0 (by block) is never taken
  for (int index = 1; index <= 255; ++index) palette[static_cast<std::size_t>(index)] = AciColour(index);
  // The least and the greatest squared distance along each component from
  // each index's colour to each band of a cell's levels: by band, by index
  // (0 kept out of reach), so that a cell's sums run over the indexes in a
  // row, as a processor adds several at once.
  constexpr int kWidth = 1 << kCellBits;
  constexpr int kOutOfReach = 1 << 20;
  using Row = std::array<int, 256>;
  std::vector<std::array<Row, kCellsAlong>> least(3), greatest(3);
  for (std::size_t component = 0; component < 3; ++component) {
    for (int band = 0; band < kCellsAlong; ++band) {
      const int low = band * kWidth, high = low + kWidth - 1;
      Row& near = least[component][static_cast<std::size_t>(band)];
      Row& far = greatest[component][static_cast<std::size_t>(band)];
      near[0] = far[0] = kOutOfReach;
      for (std::size_t index = 1; index <= 255; ++index) {
        const Rgb& c = palette[index];
        const int level = component == 0 ? c.red : component == 1 ? c.green : c.blue;
        near[index] = LeastSquared(level, low, high);
        far[index] = GreatestSquared(level, low, high);
      }
    }
  }
  std::size_t cell = 0;
  for (std::size_t red = 0; red < kCellsAlong; ++red) {
    for (std::size_t green = 0; green < kCellsAlong; ++green) {
      for (std::size_t blue = 0; blue < kCellsAlong; ++blue) {
        // An index is a candidate unless another one lies nearer to every
        // colour of the cell than it lies to any.
        const Row &far_red = greatest[0][red], &far_green = greatest[1][green], &far_blue = greatest[2][blue];
        int bound = kOutOfReach;
        for (std::size_t index = 0; index < 256; ++index) {
          bound = std::min(bound, far_red[index] + far_green[index] + far_blue[index]);
        }
        const Row &near_red = least[0][red], &near_green = least[1][green], &near_blue = least[2][blue];
        begin_[cell++] = static_cast<std::uint32_t>(candidates_.size());
        for (std::size_t index = 1; index <= 255; ++index) {
          if (near_red[index] + near_green[index] + near_blue[index] > bound) continue;
          const Rgb& c = palette[index];
          candidates_.push_back({static_cast<std::uint8_t>(c.red), static_cast<std::uint8_t>(c.green),
                                 static_cast<std::uint8_t>(c.blue), static_cast<std::uint8_t>(index)});
        }
      }
    }
  }
  begin_[cell] = static_cast<std::uint32_t>(candidates_.size());
}

int NearestAci::Of(ColourValue colour) const {
  const int red = colour & 0xFF, green = (colour >> 8) & 0xFF, blue = (colour >> 16) & 0xFF;
  const std::size_t cell = static_cast<std::size_t>(
      ((red >> kCellBits) * kCellsAlong + (green >> kCellBits)) * kCellsAlong + (blue >> kCellBits));
  // The distance and the index in one number, the index in its low byte:
  // the least is the nearest, and of equally near ones the least index.
  int least = std::numeric_limits<int>::max();
  for (std::uint32_t i = begin_[cell]; i < begin_[cell + 1]; ++i) {
    const Candidate& c = candidates_[i];
    const int distance = Squared(c.red - red) + Squared(c.green - green) + Squared(c.blue - blue);
    least = std::min(least, distance << 8 | c.index);
  }
  return least & 0xFF;
}

}  // namespace ptconv
