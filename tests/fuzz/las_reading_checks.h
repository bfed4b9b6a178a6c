// What the fuzz targets of the LAS reader check of a reading: it ends, every
// point is finite and numbered in order, no call gives more than asked for,
// and a refusal says that it is the LAS reader's.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "convert/read/point_reader.h"

namespace ptconv::testing {

inline void Check(bool condition) {
  if (!condition) std::abort();
}

// Checks the points given so far from `given` on.
inline void CheckPoints(const std::vector<SourcePoint>& points, std::uint64_t& given) {
  for (const SourcePoint& point : points) {
    Check(std::isfinite(point.x) && std::isfinite(point.y) && std::isfinite(point.z));
    Check(point.colour == kNoColour || (point.colour >= 0 && point.colour <= 0xFFFFFF));
    Check(point.record == ++given);
  }
}

inline void CheckEnd(const PointReader& reader, PointReader::Result result) {
  if (result == PointReader::Result::kBadFormat) Check(reader.Error().starts_with("LAS: "));
  if (result == PointReader::Result::kEnd) Check(!reader.SummaryLines().empty());
}

// Reads `reader` to its end, at most `max` points a call.
inline void CheckPointByPoint(PointReader& reader, std::size_t max) {
  std::vector<SourcePoint> points;
  std::uint64_t given = 0;
  PointReader::Result result;
  while ((result = reader.Read(points, max)) == PointReader::Result::kPoints) {
    Check(!points.empty() && points.size() <= max);
    CheckPoints(points, given);
    Check(reader.Records() == given);
    points.clear();
  }
  Check(points.empty() && reader.Records() == given);
  CheckEnd(reader, result);
}

// Reads `reader` as the run does, at most about `max_bytes` a call, each
// call's records decoded apart.
inline void CheckInRecords(PointReader& reader, std::size_t max_bytes) {
  std::vector<char> records;
  std::vector<SourcePoint> points;
  std::uint64_t given = 0;
  PointReader::Result result;
  while ((result = reader.ReadRecords(records, max_bytes, SIZE_MAX)) == PointReader::Result::kPoints) {
    const std::optional<std::string> wrong = reader.Decoder()->Decode(records, given + 1, points, nullptr, {});
    CheckPoints(points, given);
    Check(given <= reader.Records());
    records.clear();
    points.clear();
    if (wrong) {
      Check(wrong->starts_with("LAS: "));
      return;
    }
  }
  CheckEnd(reader, result);
}

}  // namespace ptconv::testing
