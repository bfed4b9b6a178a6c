// The line reader, fed in reads of varying size, gives exactly the lines of
// the byte-by-byte reference, line by line and cut from its blocks.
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
  const std::vector<std::string> reference = ptconv::testing::ReferenceLines(file);

  ptconv::testing::MemoryInputFile input(file, faults);
  ptconv::LineReader reader(input, 16 + data[0] % 5);
  std::vector<std::string> lines;
  std::string_view line;
  while (reader.Next(line) == ptconv::LineReader::Result::kLine) lines.emplace_back(line);
  if (lines != reference) std::abort();

  // Blocks of at most 1 to 64 bytes and 1 to 8 lines, by the first byte.
  ptconv::testing::MemoryInputFile block_input(file, faults);
  ptconv::LineReader block_reader(block_input, 16 + data[0] % 5);
  lines.clear();
  std::vector<char> block;
  bool data_ended = false;
  while (!data_ended && block_reader.NextBlock(block, 1 + data[0] % 64, 1 + data[0] / 64 % 8) ==
                            ptconv::LineReader::Result::kLine) {
    data_ended = !ptconv::CutLines({block.data(), block.size()}, [&](std::string_view cut) {
      lines.emplace_back(cut);
      return true;
    });
    if (ptconv::EndsData({block.data(), block.size()}) != data_ended) std::abort();
    block.clear();
  }
  if (lines != reference) std::abort();
  return 0;
}
