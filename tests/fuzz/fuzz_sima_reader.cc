// The SIMA reader on any bytes, read to the end in small chunks, in file
// reads of varying size and small blocks: every point is finite, in its
// line's order, and the same as a reading in one call of a whole file gives;
// a call that fails appends nothing.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "convert/read/sima_reader.h"
#include "memory_files.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

struct Reading {
  std::vector<ptconv::SourcePoint> points;
  ptconv::PointReader::Result last;
  std::uint64_t records;
  std::string error;
  std::vector<std::string> summary;
};

Reading ReadAll(const std::string& contents, std::size_t max, std::size_t read_chunk, std::size_t block) {
  ptconv::testing::Faults faults;
  faults.read_chunk = read_chunk;
  ptconv::testing::MemoryInputFile file(contents, faults);
  const std::unique_ptr<ptconv::PointReader> reader = ptconv::detail::MakeSimaReader(file, block);
  Reading reading{};
  for (;;) {
    const std::size_t before = reading.points.size();
    reading.last = reader->Read(reading.points, max);
    const std::size_t appended = reading.points.size() - before;
    if (reading.last != ptconv::PointReader::Result::kPoints) {
      Check(appended == 0);
      break;
    }
    Check(appended > 0 && appended <= max);
  }
  reading.records = reader->Records();
  reading.error = reader->Error();
  reading.summary = reader->Skipped().lines;
  const std::vector<std::string> others = reader->SummaryLines();
  reading.summary.insert(reading.summary.end(), others.begin(), others.end());
  std::uint64_t last_record = 0;
  for (const ptconv::SourcePoint& p : reading.points) {
    Check(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z));
    Check(p.colour == ptconv::kNoColour);
    Check(p.record > last_record && p.record <= reading.records);
    last_record = p.record;
  }
  Check(reading.last != ptconv::PointReader::Result::kReadFailed);
  Check((reading.last == ptconv::PointReader::Result::kBadFormat) == (reading.error.rfind("SIMA: line ", 0) == 0));
  return reading;
}

bool SamePoints(const std::vector<ptconv::SourcePoint>& a, const std::vector<ptconv::SourcePoint>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i].x != b[i].x || a[i].y != b[i].y || a[i].z != b[i].z || a[i].record != b[i].record) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string contents(reinterpret_cast<const char*>(data) + 1, size - 1);
  const Reading chunked = ReadAll(contents, 1 + data[0] % 5, 1 + data[0] / 5 % 13, 16 + data[0] % 3);
  const Reading whole = ReadAll(contents, std::numeric_limits<std::size_t>::max(), contents.size() + 1, 8192);
  // A failing call appends nothing: read in one call, the failure leaves no point.
  if (whole.last == ptconv::PointReader::Result::kEnd) {
    Check(SamePoints(chunked.points, whole.points));
  } else {
    Check(whole.points.empty());
  }
  Check(chunked.last == whole.last && chunked.records == whole.records && chunked.error == whole.error &&
        chunked.summary == whole.summary);
  return 0;
}
