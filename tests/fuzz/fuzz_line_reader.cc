// The line reader, fed in reads of varying size, gives exactly the lines of
// the byte-by-byte reference.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "convert/read/line_reader.h"
#include "memory_files.h"
#include "references.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string file(reinterpret_cast<const char*>(data) + 1, size - 1);
  ptconv::testing::Faults faults;
  faults.read_chunk = 1 + data[0] % 17;
  ptconv::testing::MemoryInputFile input(file, faults);
  ptconv::LineReader reader(input, 16 + data[0] % 5);
  std::vector<std::string> lines;
  std::string_view line;
  while (reader.Next(line) == ptconv::LineReader::Result::kLine) lines.emplace_back(line);
  if (lines != ptconv::testing::ReferenceLines(file)) std::abort();
  return 0;
}
