/*
 * Composes each point's command lines directly into the buffer being filled and keeps a running
 * count of the bytes used in it. When a point's worst case no longer fits, HandOver gives the
 * filled buffer to the background writer and switches composing to the other buffer. Finish passes
 * on the last, partly filled buffer. WriteHeader adds its lines wherever the filling buffer
 * stands, so it belongs before the first point.
 */
#include "convert/command_writer.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "convert/text_rules.h"

namespace ptconv {
namespace {

// A point's lines never need more: three lines of at most four numbers each.
constexpr std::size_t kMaxPointBytes = 512;

char* Put(char* out, std::string_view text) {
  std::memcpy(out, text.data(), text.size());
  return out + text.size();
}

}  // namespace

// The buffer size is at least 1024 bytes, twice kMaxPointBytes, so an emptied buffer always has
// room for one point. The radius text is formatted once here and copied onto every circle line.
CommandWriter::CommandWriter(OutputFile& file, double radius, std::size_t buffer_size)
    : buffer_size_(std::max(buffer_size, 2 * kMaxPointBytes)),
      buffers_{std::make_unique_for_overwrite<char[]>(buffer_size_), std::make_unique_for_overwrite<char[]>(buffer_size_)},
      radius_(FormatFixed(3, radius)),
      writer_(file) {}

void CommandWriter::WriteHeader() {
  char* const buffer = buffers_[filling_].get();
  char* out = Put(buffer + used_, "cn0 2.5 2.5 0 5\r\ncc0\r\n");
  used_ = static_cast<std::size_t>(out - buffer);
}

bool CommandWriter::WritePoint(double x, double y, double z, std::optional<std::int32_t> new_colour) {
  // With fewer than 512 bytes left, the buffer is handed over first. For example, a 1 MiB buffer
  // with 1048100 bytes used has 476 left. If that write fails, the point is not written and false
  // is returned.
  if (buffer_size_ - used_ < kMaxPointBytes && !HandOver()) return false;
  char* const buffer = buffers_[filling_].get();
  char* out = buffer + used_;
  out = Put(out, "c2 ");
  // The X Y text is kept so the circle line can copy the same characters without formatting them
  // again.
  const char* const xy = out;
  out = FormatFixed(out, 6, x);
  *out++ = ' ';
  out = FormatFixed(out, 6, y);
  const std::string_view xy_text(xy, static_cast<std::size_t>(out - xy));
  out = Put(out, " 10 0 \"");
  // Z is formatted once and then copied after " , ", so both copies on the label line match.
  const char* const z_begin = out;
  out = FormatFixed(out, 6, z);
  const std::string_view z_text(z_begin, static_cast<std::size_t>(out - z_begin));
  out = Put(out, " , ");
  out = Put(out, z_text);
  out = Put(out, "\r\n");
  // The colour line sits between the label line and the circle line, and only appears when the
  // caller passes a new colour.
  if (new_colour) {
    out = Put(out, "lc10 ");
    out = WriteInteger(out, *new_colour);
    out = Put(out, "\r\n");
  }
  out = Put(out, "sc ");
  out = Put(out, xy_text);
  *out++ = ' ';
  out = Put(out, radius_);
  out = Put(out, " 1 0 0 6.28318530717959 100\r\n");
  used_ = static_cast<std::size_t>(out - buffer);
  return true;
}

bool CommandWriter::HandOver() {
  // The buffer is switched and emptied whether or not the write succeeded; the result only reaches
  // WritePoint's caller.
  const bool handed_over = writer_.Write({buffers_[filling_].get(), used_});
  filling_ = 1 - filling_;
  used_ = 0;
  return handed_over;
}

// The bytes of the buffer being filled are passed on here, and none are left behind.
bool CommandWriter::Finish() { return writer_.Finish({buffers_[filling_].get(), used_}); }

}  // namespace ptconv
