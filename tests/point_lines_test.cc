/*
 * Checks the exact text PointLines writes for one point: the fixed header, the three lines per
 * point with the colour line optional, the standalone colour line, and that the widest values
 * still fit in kMaxPointBytes.
 */
#include "convert/write/point_lines.h"

#include <gtest/gtest.h>

#include <string>

namespace ptconv {
namespace {

// The lines, with "<colour>" where the colour line begins or would begin.
std::string Lines(const PointLines& lines, double x, double y, double z, bool colour_line, int colour = 0) {
  // Write returns the end of the text and sets colour_at to where the colour line starts, or would
  // start when colour_line is false.
  char text[kMaxPointBytes];
  char* colour_at = nullptr;
  const char* const end = lines.Write(text, x, y, z, colour_line, colour, colour_at);
  std::string result(static_cast<const char*>(text), end);
  // Inserting a marker at colour_at shows the colour line's position in the expected strings, even
  // when that line is left out.
  return result.insert(static_cast<std::size_t>(colour_at - text), "<colour>");
}

TEST(PointLines, WritesTheLinesOfAPointExactly) {
  const PointLines lines(0.5);
  EXPECT_EQ(kHeaderLines, "cn0 2.5 2.5 0 5\r\ncc0\r\n");
  EXPECT_EQ(Lines(lines, 3, 4, 6, true, 255),
            "c2 3.000000 4.000000 10 0 \"6.000000 , 6.000000\r\n"
            "<colour>lc10 255\r\n"
            "sc 3.000000 4.000000 0.500 1 0 0 6.28318530717959 100\r\n");
  // With no colour line the marker sits between the two lines; -0.0000001 prints as 0.000000 at
  // six places, and 1e18 comes out in E form.
  EXPECT_EQ(Lines(lines, -1.25, 1e18, -0.0000001, false),
            "c2 -1.250000 1E18 10 0 \"0.000000 , 0.000000\r\n"
            "<colour>"
            "sc -1.250000 1E18 0.500 1 0 0 6.28318530717959 100\r\n");
  char colour[kMaxColourLineBytes];
  EXPECT_EQ(std::string(colour, WriteColourLine(colour, 16777215)), "lc10 16777215\r\n");
  // 16777215 is the widest colour, so its line fills kMaxColourLineBytes exactly, with no slack.
  EXPECT_EQ(sizeof "lc10 16777215\r\n" - 1, kMaxColourLineBytes);
}

TEST(PointLines, NeverNeedsMoreThanItsLongest) {
  // The widest numbers come from the most negative double, an 18-digit negative, the smallest
  // subnormal and the widest colour; the first also serves as the radius.
  const PointLines lines(-1.7976931348623157e308);
  const std::string longest = Lines(lines, -1.7976931348623157e308, -123456789012345678.0, -4.9e-324,
                                    true, 16777215);
  EXPECT_LE(longest.size(), kMaxPointBytes);
}

}  // namespace
}  // namespace ptconv
