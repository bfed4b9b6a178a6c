// The LAS reader on any bytes, fed in reads of varying size and asked for
// varying numbers of points: it ends, every point is finite and numbered in
// order, no call gives more than asked for, and a refusal says what is wrong.
#include <cstdint>
#include <string>

#include "convert/read/las_reader.h"
#include "las_reading_checks.h"
#include "memory_files.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string file(reinterpret_cast<const char*>(data) + 1, size - 1);
  ptconv::testing::Faults faults;
  faults.read_chunk = data[0] & 0x80 ? std::size_t{1} << 20 : 1 + data[0] % 23;
  faults.fail_rewind = (data[0] & 0x40) != 0;
  ptconv::testing::MemoryInputFile input(file, faults);
  const std::unique_ptr<ptconv::PointReader> reader = ptconv::MakeLasReader(input);
  ptconv::testing::CheckPointByPoint(*reader, 1 + data[0] % 5);
  return 0;
}
