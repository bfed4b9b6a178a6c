// Writes the drawing-command file: two header lines, then for each point a
// label line, a colour line when the colour changes, and a circle line. Lines
// are composed in place in one of two large buffers; while one fills, the
// other is being written.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "convert/background_writer.h"
#include "platform/files.h"

namespace ptconv {

class CommandWriter {
 public:
  // `radius` is written on every circle line, with 3 decimals.
  CommandWriter(OutputFile& file, double radius, std::size_t buffer_size = std::size_t{1} << 20);

  // "cn0 2.5 2.5 0 5" and "cc0".
  void WriteHeader();

  // The label line "c2 X Y 10 0 \"Z , Z", then "lc10 colour" when a new
  // colour is given, then "sc X Y R 1 0 0 6.28318530717959 100"; coordinates
  // with 6 decimals, every line ending in CR LF.
  bool WritePoint(double x, double y, double z, std::optional<std::int32_t> new_colour);

  // Writes what is left and waits until all is written; false when any
  // write failed.
  bool Finish();

 private:
  bool HandOver();

  std::size_t buffer_size_;
  std::unique_ptr<char[]> buffers_[2];
  int filling_ = 0;  // the buffer being composed
  std::size_t used_ = 0;
  std::string radius_;
  BackgroundWriter writer_;
};

}  // namespace ptconv
