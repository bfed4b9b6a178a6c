#include "convert/write/command_writer.h"

#include <gtest/gtest.h>

#include <string>

namespace ptconv {
namespace {

// The lines of a point after one of colour `before`, with "<join>" where the
// join with the batch before goes for a batch's first point.
// A point: x, y, z and colour.
struct Drawn {
  double x, y, z;
  std::int32_t colour;
};

std::string Lines(const CommandWriter& writer, Drawn point, std::int32_t before,
                  std::uint64_t* colour_lines = nullptr) {
  char text[kMaxPointBytes];
  char* join_at = nullptr;
  PointTally counted;
  const char* const end = writer.Point(text, point.x, point.y, point.z, point.colour, before, join_at, counted);
  if (colour_lines) *colour_lines = counted.colour_lines;
  std::string result(static_cast<const char*>(text), end);
  return join_at ? result.insert(static_cast<std::size_t>(join_at - text), "<join>") : result;
}

std::string Join(const CommandWriter& writer, std::int32_t before, std::int32_t first) {
  char text[kMaxColourLineBytes];
  std::uint64_t colour_lines = 0;
  const std::string join(text, writer.Join(text, before, first, colour_lines));
  EXPECT_EQ(colour_lines, join.empty() ? 0u : 1u);
  return join;
}

TEST(CommandWriter, WritesTheLinesOfAPointExactly) {
  const CommandWriter writer(0.5, 6);
  EXPECT_EQ(writer.Header(), "cn0 2.5 2.5 0 5\r\ncc0\r\n");
  EXPECT_EQ(writer.Trailer(), "");
  std::uint64_t colour_lines = 0;
  EXPECT_EQ(Lines(writer, {3, 4, 6, 255}, 0, &colour_lines),
            "c2 3.000000 4.000000 10 0 \"6.000000 , 6.000000\r\n"
            "lc10 255\r\n"
            "sc 3.000000 4.000000 0.500 1 0 0 6.28318530717959 100\r\n");
  EXPECT_EQ(colour_lines, 1u);
  EXPECT_EQ(Lines(writer, {-1.25, 1e18, -0.0000001, 0}, 0, &colour_lines),
            "c2 -1.250000 1E18 10 0 \"0.000000 , 0.000000\r\n"
            "sc -1.250000 1E18 0.500 1 0 0 6.28318530717959 100\r\n");
  EXPECT_EQ(colour_lines, 0u);
  // A batch's first point leaves its colour line to the join.
  EXPECT_EQ(Lines(writer, {3, 4, 6, 255}, kNoPointBefore, &colour_lines),
            "c2 3.000000 4.000000 10 0 \"6.000000 , 6.000000\r\n"
            "<join>"
            "sc 3.000000 4.000000 0.500 1 0 0 6.28318530717959 100\r\n");
  EXPECT_EQ(colour_lines, 0u);
}

// The label's decimals change its two Z texts and nothing else: X and Y
// keep 6 decimals, the radius 3.
TEST(CommandWriter, WritesTheLabelsZTextsWithTheirDecimals) {
  struct Case {
    int decimals;
    std::string z;
  };
  const Case cases[] = {{0, "12"}, {1, "12.3"}, {2, "12.35"}, {3, "12.345"}, {6, "12.345000"}};
  for (const Case& c : cases) {
    const CommandWriter writer(0.5, c.decimals);
    EXPECT_EQ(Lines(writer, {3.25, -0.0000004, 12.345, 255}, 0),
              "c2 3.250000 0.000000 10 0 \"" + c.z + " , " + c.z + "\r\n"
              "lc10 255\r\n"
              "sc 3.250000 0.000000 0.500 1 0 0 6.28318530717959 100\r\n") << c.decimals;
  }
  EXPECT_EQ(Lines(CommandWriter(1, 0), {1, 2, -0.5, 0}, 0),
            "c2 1.000000 2.000000 10 0 \"-1 , -1\r\nsc 1.000000 2.000000 1.000 1 0 0 6.28318530717959 100\r\n");
}

TEST(CommandWriter, JoinsABatchWithAColourLineWhenTheColourChanges) {
  const CommandWriter writer(1, 6);
  EXPECT_EQ(Join(writer, kNoPointBefore, 255), "lc10 255\r\n");  // the file's first point
  EXPECT_EQ(Join(writer, 255, 255), "");
  EXPECT_EQ(Join(writer, 255, 16777215), "lc10 16777215\r\n");
  EXPECT_EQ(sizeof "lc10 16777215\r\n" - 1, kMaxColourLineBytes);
  EXPECT_EQ(writer.MaxJoinBytes(), kMaxColourLineBytes);
}

TEST(CommandWriter, NeverNeedsMoreThanItsLongest) {
  const CommandWriter writer(-1.7976931348623157e308, 6);
  const std::string longest = Lines(writer, {-1.7976931348623157e308, -123456789012345678.0, -4.9e-324, 16777215}, 0);
  EXPECT_LE(longest.size(), writer.MaxPointBytes());
}

}  // namespace
}  // namespace ptconv
