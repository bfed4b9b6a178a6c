// The layered chunked compressor of LAZ (LASzip's compressor 3), of point
// formats 6 to 8: a chunk is its first record as it is, then the number of
// its points, the size of each layer, and the layers, each an arithmetic-
// coded stream of one field (or a few) of every other record; each scanner
// channel's points are predicted from that channel's points before.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "convert/read/laz_points.h"

namespace ptconv {

// Which of 6 histories of the coordinates' steps a point's number of
// returns n and return number r (each 0 to 15) select: returns numbered as
// the LAS format has them get their own, with the first and last of up to
// five returns set apart.
std::uint8_t LazStepHistory(unsigned n, unsigned r);

// Which fields a layered decoder gives.
enum class LayeredFields {
  kAll,
  // Only the colour, right, and what decides it (the coordinates X and Y
  // and the returns, whose layer selects the models of the colour; none
  // where the colour does not change within the chunk): the other layers
  // are not decoded, and the other fields are left as the chunk's points
  // before had them.
  kColour,
};

// A decoder of records of `format` (6 to 8) with `extra_bytes` bytes beyond
// the format's, coded with the items of version 3 (POINT14, then RGB14 for
// format 7 or RGBNIR14 for 8, then BYTE14 for the extra bytes). Its
// Overrun() also counts a chunk whose layers' sizes reach past its end, or
// whose count and sizes do. Throws std::bad_alloc only.
std::unique_ptr<LazPointDecoder> MakeLayeredDecoder(int format, std::size_t extra_bytes, LayeredFields fields);

}  // namespace ptconv
