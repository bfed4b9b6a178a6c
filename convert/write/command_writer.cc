#include "convert/write/command_writer.h"

#include "convert/text_rules.h"

namespace ptconv {
namespace {

// Room for the copies of a coordinate's text, and of X and Y with the blank
// between them.
constexpr std::size_t kCoordinateRoom = 32;
constexpr std::size_t kPlaceRoom = 64;
static_assert(kMaxFixedLength <= kCoordinateRoom && 2 * kMaxFixedLength + 1 <= kPlaceRoom);
// Each of the two lines: fixed texts of under 40 bytes, X and Y, two more
// numbers, each with a copy's room; and the colour line.
static_assert(kMaxPointBytes >= 2 * (40 + kPlaceRoom + 2 * kCoordinateRoom) + kMaxColourLineBytes);

}  // namespace

char* WriteColourLine(char* out, std::int32_t colour) {
  out = Put(out, "lc10 ");
  out = WriteInteger(out, colour);
  return Put(out, "\r\n");
}

CommandWriter::CommandWriter(double radius, int label_decimals) : label_decimals_(label_decimals) {
  static_assert(sizeof radius_ >= kCoordinateRoom);
  radius_length_ = static_cast<std::size_t>(FormatFixed(radius_.data(), 3, radius) - radius_.data());
}

char* CommandWriter::Point(char* out, double x, double y, double z, std::int32_t colour, std::int32_t before,
                           char*& join_at, PointTally& tally) const {
  out = Put(out, "c2 ");
  const char* const xy = out;
  out = FormatFixed(out, 6, x);
  *out++ = ' ';
  out = FormatFixed(out, 6, y);
  const auto xy_length = static_cast<std::size_t>(out - xy);
  out = Put(out, " 10 0 \"");
  const char* const z_text = out;
  out = FormatFixed(out, label_decimals_, z);
  const auto z_length = static_cast<std::size_t>(out - z_text);
  out = Put(out, " , ");
  out = PutCopy<kCoordinateRoom>(out, z_text, z_length);
  out = Put(out, "\r\n");
  if (before == kNoPointBefore) {
    join_at = out;
  } else if (colour != before) {
    ++tally.colour_lines;
    out = WriteColourLine(out, colour);
  }
  out = Put(out, "sc ");
  out = PutCopy<kPlaceRoom>(out, xy, xy_length);
  *out++ = ' ';
  out = PutCopy<kCoordinateRoom>(out, radius_.data(), radius_length_);
  return Put(out, " 1 0 0 6.28318530717959 100\r\n");
}

char* CommandWriter::Join(char* out, std::int32_t before, std::int32_t first, std::uint64_t& colour_lines) const {
  if (first == before) return out;
  ++colour_lines;
  return WriteColourLine(out, first);
}

}  // namespace ptconv
