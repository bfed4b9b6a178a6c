// The drawing-command file: two header lines, then for each point a label
// line, a colour line when the colour changes, and a circle line, every line
// ending in CR LF.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "convert/write/drawing_writer.h"

namespace ptconv {

// "cn0 2.5 2.5 0 5" and "cc0".
inline constexpr std::string_view kHeaderLines = "cn0 2.5 2.5 0 5\r\ncc0\r\n";

// What a point's lines take at the most: three lines of at most four numbers.
inline constexpr std::size_t kMaxPointBytes = 512;

// What a colour line takes at the most: "lc10 ", eight digits, CR LF.
inline constexpr std::size_t kMaxColourLineBytes = 15;

// "lc10 colour" with its line end; returns the end of what it wrote.
char* WriteColourLine(char* out, std::int32_t colour);

// The drawing-command file's writer: a colour line goes after the label
// line of every point whose colour differs from the point's before it (the
// file's first point included); there is no trailer.
class CommandWriter final : public DrawingWriter {
 public:
  // `radius` is written on every circle line, with 3 decimals; the label's
  // two Z texts have `label_decimals` (0 .. 6).
  CommandWriter(double radius, int label_decimals);

  std::string_view Header() const override { return kHeaderLines; }
  std::string_view Trailer() const override { return {}; }
  std::string_view Format() const override { return {}; }
  std::size_t MaxPointBytes() const override { return kMaxPointBytes; }
  // The label line "c2 X Y 10 0 \"Z , Z", the colour line when the colour
  // changes, then "sc X Y R 1 0 0 6.28318530717959 100"; X and Y with 6
  // decimals, Z with the label's, X, Y and Z written once each. A batch's
  // first point leaves its colour line to Join, where it would begin.
  char* Point(char* out, double x, double y, double z, std::int32_t colour, std::int32_t before, char*& join_at,
              PointTally& tally) const override;
  std::size_t MaxJoinBytes() const override { return kMaxColourLineBytes; }
  // The first point's colour line when its colour differs from `before`.
  char* Join(char* out, std::int32_t before, std::int32_t first, std::uint64_t& colour_lines) const override;

 private:
  std::array<char, 32> radius_{};  // its text, with room to be copied whole
  std::size_t radius_length_ = 0;
  int label_decimals_;
};

}  // namespace ptconv
