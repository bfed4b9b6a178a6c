// The lines of the drawing-command file: two header lines, then for each
// point a label line, a colour line when the colour changes, and a circle
// line, every line ending in CR LF.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace ptconv {

// "cn0 2.5 2.5 0 5" and "cc0".
inline constexpr std::string_view kHeaderLines = "cn0 2.5 2.5 0 5\r\ncc0\r\n";

// What a point's lines take at the most: three lines of at most four numbers.
inline constexpr std::size_t kMaxPointBytes = 512;

// What a colour line takes at the most: "lc10 ", eight digits, CR LF.
inline constexpr std::size_t kMaxColourLineBytes = 15;

// "lc10 colour" with its line end; returns the end of what it wrote.
char* WriteColourLine(char* out, std::int32_t colour);

// Composes a point's lines in place, X, Y and Z written once each.
class PointLines {
 public:
  // `radius` is written on every circle line, with 3 decimals.
  explicit PointLines(double radius);

  // The label line "c2 X Y 10 0 \"Z , Z", then the colour line of `colour`
  // when `colour_line`, then "sc X Y R 1 0 0 6.28318530717959 100";
  // coordinates with 6 decimals. Writes at most kMaxPointBytes at `out` and
  // returns the end; `colour_at` is set to where the colour line begins, or
  // would begin.
  char* Write(char* out, double x, double y, double z, bool colour_line, std::int32_t colour,
              char*& colour_at) const;

 private:
  std::array<char, 32> radius_{};  // its text, with room to be copied whole
  std::size_t radius_length_ = 0;
};

}  // namespace ptconv
