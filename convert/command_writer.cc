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

CommandWriter::CommandWriter(OutputFile& file, double radius, std::size_t buffer_size)
    : buffers_{std::vector<char>(std::max(buffer_size, 2 * kMaxPointBytes)),
               std::vector<char>(std::max(buffer_size, 2 * kMaxPointBytes))},
      radius_(FormatFixed(3, radius)),
      writer_(file) {}

void CommandWriter::WriteHeader() {
  std::vector<char>& buffer = buffers_[filling_];
  char* out = Put(buffer.data() + used_, "cn0 2.5 2.5 0 5\r\ncc0\r\n");
  used_ = static_cast<std::size_t>(out - buffer.data());
}

bool CommandWriter::WritePoint(double x, double y, double z, std::optional<std::int32_t> new_colour) {
  if (buffers_[filling_].size() - used_ < kMaxPointBytes && !HandOver()) return false;
  std::vector<char>& buffer = buffers_[filling_];
  char* out = buffer.data() + used_;
  out = Put(out, "c2 ");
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
  out = Put(out, z_text);
  out = Put(out, "\r\n");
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
  used_ = static_cast<std::size_t>(out - buffer.data());
  return true;
}

bool CommandWriter::HandOver() {
  const bool handed_over = used_ == 0 || writer_.Write({buffers_[filling_].data(), used_});
  filling_ = 1 - filling_;
  used_ = 0;
  return handed_over;
}

bool CommandWriter::Finish() { return HandOver() && writer_.Wait(); }

}  // namespace ptconv
