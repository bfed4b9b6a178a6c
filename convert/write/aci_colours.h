// The AutoCAD Color Index (ACI) of DXF: its 255 colours, made from the
// palette's structure, and the index nearest to a colour.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "convert/colour.h"

namespace ptconv {

// The colour of ACI `index` (1..255): 1 to 6 the hues red, yellow, green,
// cyan, blue and magenta, 7 white, 8 and 9 a dark and a light grey (128 and
// 192); 10 to 249 24 hues 15° apart from red on, 10 shades each: the value
// (the largest component) 100 %, 80 %, 60 %, 50 % and 30 % of 255, each at
// full and then at half saturation; 250 to 255 greys from 20 % to 100 % of 255
// in steps of 16 %. Components are rounded down.
Rgb AciColour(int index);

// Finds the ACI colour nearest to any colour at the cost of a few distances:
// the colour cube is cut into cells, each listing the indexes that can be
// the nearest to a colour in it.
class NearestAci {
 public:
  NearestAci();

  // The index 1..255 whose colour lies nearest to `colour` (0x00BBGGRR) by
  // the Euclidean distance of red, green and blue; of equally near ones, the
  // least (pure red, green, blue and white are 1, 3, 5 and 7).
  int Of(ColourValue colour) const;

 private:
  static constexpr int kCellBits = 5;  // a cell is 32 levels of each component wide
  static constexpr int kCellsAlong = 256 >> kCellBits;
  struct Candidate {
    std::uint8_t red, green, blue, index;
  };
  // The candidates of cell c, least index first: candidates_[begin_[c]] up
  // to candidates_[begin_[c + 1]].
  std::vector<Candidate> candidates_;
  std::array<std::uint32_t, kCellsAlong * kCellsAlong * kCellsAlong + 1> begin_{};
};

}  // namespace ptconv
