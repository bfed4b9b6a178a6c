/*
 * Writes one point as drawing-command text into a buffer the caller provides, and returns the
 * position after the text. The buffer must have room for all of it. Each point gets a "c2" line
 * with its X, Y and Z as text, an optional "lc10" colour line, then an "sc" line at the same X and
 * Y with the radius fixed at construction.
 */
#include "convert/point_lines.h"

#include <cstring>

#include "convert/text_rules.h"

namespace ptconv {
namespace {

char* Put(char* out, std::string_view text) {
  std::memcpy(out, text.data(), text.size());
  return out + text.size();
}

}  // namespace

char* WriteColourLine(char* out, std::int32_t colour) {
  out = Put(out, "lc10 ");
  out = WriteInteger(out, colour);
  return Put(out, "\r\n");
}

// The radius is formatted once, to 3 decimals, and copied into every point's "sc" line.
PointLines::PointLines(double radius) : radius_(FormatFixed(3, radius)) {}

char* PointLines::Write(char* out, double x, double y, double z, bool colour_line, std::int32_t colour,
                        char*& colour_at) const {
  out = Put(out, "c2 ");
  // The X Y text is kept so that the "sc" line repeats the very same digits without formatting
  // them again.
  const char* const xy = out;
  out = FormatFixed(out, 6, x);
  *out++ = ' ';
  out = FormatFixed(out, 6, y);
  const std::string_view xy_text(xy, static_cast<std::size_t>(out - xy));
  out = Put(out, " 10 0 \"");
  const char* const z_begin = out;
  out = FormatFixed(out, 6, z);
  const std::string_view z_text(z_begin, static_cast<std::size_t>(out - z_begin));
  out = Put(out, " , ");
  // The Z text appears twice, separated by " , ".
  out = Put(out, z_text);
  out = Put(out, "\r\n");
  // Set even when no colour line follows: it marks where one goes, right after the "c2" line.
  colour_at = out;
  if (colour_line) out = WriteColourLine(out, colour);
  out = Put(out, "sc ");
  out = Put(out, xy_text);
  *out++ = ' ';
  out = Put(out, radius_);
  return Put(out, " 1 0 0 6.28318530717959 100\r\n");
}

}  // namespace ptconv
