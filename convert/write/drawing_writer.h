// What writes a drawing file: its header, each point's lines with what a
// change of colour takes, what goes between two batches of points composed
// apart, and its trailer. Each kind of output is one writer and a row of the
// output table (output_kinds.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace ptconv {

// No point before: the first point of a batch, or of the file.
inline constexpr std::int32_t kNoPointBefore = -1;

class DrawingWriter {
 public:
  virtual ~DrawingWriter() = default;

  // The bytes that start the file, and those that end it.
  virtual std::string_view Header() const = 0;
  virtual std::string_view Trailer() const = 0;

  // The most bytes Point writes.
  virtual std::size_t MaxPointBytes() const = 0;
  // Writes the lines of the point (x, y, z) of `colour` (0x00BBGGRR), scaled
  // and in the drawing's axes, at `out` and returns their end; the values
  // come apart, in registers, as this is called for every point. `before` is
  // the colour of the point before it in its batch, or kNoPointBefore for a
  // batch's first, whose join with the batch before is left to Join: `join_at`
  // is set to where Join's bytes go. What a change of colour takes is counted
  // in `colour_lines`. Never throws.
  virtual char* Point(char* out, double x, double y, double z, std::int32_t colour, std::int32_t before, char*& join_at,
                      std::uint64_t& colour_lines) const = 0;

  // The most bytes Join writes.
  virtual std::size_t MaxJoinBytes() const = 0;
  // What goes at the join_at of a batch whose first point's colour is
  // `first`, after a batch whose last point's colour was `before`
  // (kNoPointBefore for the file's first batch); returns its end, counting
  // as Point does. Never throws.
  virtual char* Join(char* out, std::int32_t before, std::int32_t first, std::uint64_t& colour_lines) const = 0;
};

}  // namespace ptconv
