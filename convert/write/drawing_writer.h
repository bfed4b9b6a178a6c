// What writes a drawing file: its header, each point's lines with what a
// change of colour takes, what goes between two batches of points composed
// apart, and its trailer. Each kind of output is one writer and a row of the
// output table (output_kinds.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string_view>

namespace ptconv {

// No point before: the first point of a batch, or of the file.
inline constexpr std::int32_t kNoPointBefore = -1;

// The numbers of a run's points lie below this (PointTally::serial): each
// batch's are numbered on from the most points the batches before it could
// draw (Batch::first_serial), which are no more than a line of text a byte
// (a block of 4096 lines holds as many line ends, a smaller one 64 KiB), a
// record each, and the points kept. Reaching it would take 4 PiB of text or
// 2^52 records, whose DXF would take more than a zettabyte.
inline constexpr std::uint64_t kSerialsBelow = std::uint64_t{1} << 52;

// What the writing of a batch's points counts.
struct PointTally {
  std::uint64_t colour_lines = 0;  // what changes of colour took
  // The number of the batch's next point, for a writer that numbers what
  // must be unique in the file (DXF handles): such a writer counts it on by
  // one a point; unique among every batch's, below kSerialsBelow.
  std::uint64_t serial = 0;
};

class DrawingWriter {
 public:
  virtual ~DrawingWriter() = default;

  // The bytes that start the file, and those that end it.
  virtual std::string_view Header() const = 0;
  virtual std::string_view Trailer() const = 0;
  // What the statuses call the file ("DXF R12"); empty for the
  // drawing-command file, whose statuses name none, as they always have.
  virtual std::string_view Format() const = 0;

  // The greatest X of a point, and Y of a named point, for which every
  // number Point and Name work out from them (a label's place beside its
  // point) lies within the double range; the point's numbers themselves lie
  // within it. A run stops at a point beyond these, as at a coordinate
  // beyond the range, for Point and Name never fail.
  virtual double GreatestX() const { return std::numeric_limits<double>::max(); }
  virtual double GreatestNamedY() const { return std::numeric_limits<double>::max(); }

  // The most bytes Point writes.
  virtual std::size_t MaxPointBytes() const = 0;
  // Writes the lines of the point (x, y, z) of `colour` (0x00BBGGRR), scaled
  // and in the drawing's axes, at `out` and returns their end; the values
  // come apart, in registers, as this is called for every point. `before` is
  // the colour of the point before it in its batch, or kNoPointBefore for a
  // batch's first, whose join with the batch before is left to Join: `join_at`
  // is set to where Join's bytes go. What a change of colour takes is counted
  // in `tally`. Never throws.
  virtual char* Point(char* out, double x, double y, double z, std::int32_t colour, std::int32_t before, char*& join_at,
                      PointTally& tally) const = 0;

  // Whether it writes points' names (Name): a run reads none for a writer
  // that does not.
  virtual bool WritesNames() const { return false; }
  // The most bytes Name writes for a name of `length` bytes.
  virtual std::size_t MaxNameBytes(std::size_t length) const {
    static_cast<void>(length);
    return 0;
  }
  // Writes the name of the point that Point wrote last with `tally`, at
  // (x, y) as Point had it, of `colour`: `name` is bytes in code page 932,
  // not empty. Writes at `out` and returns the end. Called only where
  // WritesNames, right after that point's lines. Never throws.
  virtual char* Name(char* out, double x, double y, std::int32_t colour, std::string_view name,
                     const PointTally& tally) const {
    static_cast<void>(x);
    static_cast<void>(y);
    static_cast<void>(colour);
    static_cast<void>(name);
    static_cast<void>(tally);
    return out;
  }

  // The most bytes Join writes.
  virtual std::size_t MaxJoinBytes() const = 0;
  // What goes at the join_at of a batch whose first point's colour is
  // `first`, after a batch whose last point's colour was `before`
  // (kNoPointBefore for the file's first batch); returns its end, counting
  // as Point does. Never throws.
  virtual char* Join(char* out, std::int32_t before, std::int32_t first, std::uint64_t& colour_lines) const = 0;
};

// Puts `text` at `out` and returns its end.
inline char* Put(char* out, std::string_view text) {
  std::memcpy(out, text.data(), text.size());
  return out + text.size();
}

// Puts `length` bytes (at most kBytes) from `text`, which `out` may overlap,
// by copying kBytes: a copy of a fixed size takes no call to the library,
// and the bytes past `length` are overwritten by what follows them. Both
// `text` and `out` need kBytes of room.
template <std::size_t kBytes>
char* PutCopy(char* out, const char* text, std::size_t length) {
  char bytes[kBytes];
  std::memcpy(bytes, text, kBytes);
  std::memcpy(out, bytes, kBytes);
  return out + length;
}

}  // namespace ptconv
