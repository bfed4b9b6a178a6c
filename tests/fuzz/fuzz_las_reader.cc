// The LAS reader on any bytes, fed in reads of varying size and asked for
// varying numbers of points: it ends, every point is finite and numbered in
// order, no call gives more than asked for, and a refusal says what is wrong.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "convert/read/las_reader.h"
#include "memory_files.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string file(reinterpret_cast<const char*>(data) + 1, size - 1);
  ptconv::testing::Faults faults;
  faults.read_chunk = data[0] & 0x80 ? std::size_t{1} << 20 : 1 + data[0] % 23;
  faults.fail_rewind = (data[0] & 0x40) != 0;
  const std::size_t max = 1 + data[0] % 5;
  ptconv::testing::MemoryInputFile input(file, faults);
  const std::unique_ptr<ptconv::PointReader> reader = ptconv::MakeLasReader(input);
  std::vector<ptconv::SourcePoint> points;
  std::uint64_t given = 0;
  using Result = ptconv::PointReader::Result;
  Result result;
  while ((result = reader->Read(points, max)) == Result::kPoints) {
    Check(!points.empty() && points.size() <= max);
    for (const ptconv::SourcePoint& point : points) {
      Check(std::isfinite(point.x) && std::isfinite(point.y) && std::isfinite(point.z));
      Check(point.colour == ptconv::kNoColour || (point.colour >= 0 && point.colour <= 0xFFFFFF));
      Check(point.record == ++given);
    }
    Check(reader->Records() == given);
    points.clear();
  }
  Check(points.empty() && reader->Records() == given);
  if (result == Result::kBadFormat) Check(reader->Error().starts_with("LAS: "));
  if (result == Result::kEnd) Check(reader->SummaryLines().size() == 1);
  return 0;
}
