// Writes the drawing-command file: two header lines, then for each point a
// label line, a colour line when the colour changes, and a circle line. Lines
// are composed in place in one large buffer and reach the file in blocks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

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

  // Hands what the buffer holds to the file.
  bool Flush();

 private:
  OutputFile& file_;
  std::vector<char> buffer_;
  std::size_t used_ = 0;
  std::string radius_;
};

}  // namespace ptconv
