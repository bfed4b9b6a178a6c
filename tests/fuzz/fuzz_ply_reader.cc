// The PLY reader, fed any bytes in reads of varying size and called for few
// points at a time, comes to an end on every input: the points it gives are
// finite and numbered in order, and a refusal says that it is the PLY reader's.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "convert/read/ply_reader.h"
#include "memory_files.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string file(reinterpret_cast<const char*>(data) + 1, size - 1);
  ptconv::testing::Faults faults;
  faults.read_chunk = 1 + data[0] % 17;
  faults.fail_rewind = (data[0] & 0x80) != 0;
  ptconv::testing::MemoryInputFile input(file, faults);
  const auto reader = ptconv::detail::MakePlyReader(input, 16 + data[0] % 5 * 13);
  const std::size_t max = 1 + data[0] % 7;
  std::vector<ptconv::SourcePoint> points;
  std::uint64_t next_record = 1;
  using Result = ptconv::PointReader::Result;
  for (;;) {
    points.clear();
    const Result result = reader->Read(points, max);
    if (points.size() > max || (result == Result::kPoints) == points.empty()) std::abort();
    for (const ptconv::SourcePoint& point : points) {
      if (!std::isfinite(point.x) || !std::isfinite(point.y) || !std::isfinite(point.z)) std::abort();
      if (point.record != next_record++) std::abort();
      if (point.colour != ptconv::kNoColour && (point.colour < 0 || point.colour > 0xFFFFFF)) std::abort();
    }
    if (reader->Records() != next_record - 1) std::abort();
    if (result == Result::kPoints) continue;
    if (result == Result::kBadFormat && reader->Error().rfind("PLY: ", 0) != 0) std::abort();
    break;
  }
  reader->SummaryLines();
  return 0;
}
