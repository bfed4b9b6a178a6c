// Readings of a LAS or LAZ file by the LAS reader, point by point and as the
// run reads it (records, or chunks, read on one thread and decoded apart),
// for the tests of the reader, which check that both give the same.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "convert/read/las_reader.h"
#include "memory_files.h"

namespace ptconv::testing {

// x, y, z, colour, record: a point as the tests compare it, bit for bit.
using Point = std::tuple<double, double, double, std::int32_t, std::uint64_t>;
// Intensity, class, return number and number of returns.
using Attributes = std::tuple<int, int, int, int>;

struct Reading {
  PointReader::Result result = PointReader::Result::kPoints;  // that of the last call
  std::vector<Point> points;
  std::vector<Attributes> attributes;
  std::uint64_t records = 0;
  std::string error;
  std::vector<std::string> summary;
};

inline void Append(const std::vector<SourcePoint>& points, Reading& reading) {
  for (const SourcePoint& p : points) {
    reading.points.emplace_back(p.x, p.y, p.z, p.colour, p.record);
    const PointAttributes& a = p.attributes;
    reading.attributes.emplace_back(a.intensity, a.classification, a.return_number, a.number_of_returns);
  }
}

inline void Finish(const PointReader& reader, Reading& reading) {
  reading.records = reader.Records();
  reading.error = reader.Error();
  reading.summary = reader.SummaryLines();
}

inline Reading ReadPoints(const std::string& bytes, const Faults& faults, std::size_t max) {
  MemoryInputFile file(bytes, faults);
  const std::unique_ptr<PointReader> reader = MakeLasReader(file);
  Reading reading;
  std::vector<SourcePoint> points;
  while ((reading.result = reader->Read(points, max)) == PointReader::Result::kPoints) {
    if (points.empty() || points.size() > max) {
      ADD_FAILURE() << "a read gave " << points.size() << " points, at most " << max << " asked for";
      break;
    }
    Append(points, reading);
    points.clear();
  }
  Finish(*reader, reading);
  return reading;
}

// What the records are: a call of ReadRecords gives at most about as many
// bytes as asked for, or, compressed, perhaps a whole chunk.
enum class Stored { kPlain, kCompressed };

// The same file read as the run reads it; a damage its decoding finds ends
// the reading with kBadFormat.
inline Reading ReadRecords(const std::string& bytes, const Faults& faults, std::size_t max_bytes, Stored stored) {
  MemoryInputFile file(bytes, faults);
  const std::unique_ptr<PointReader> reader = MakeLasReader(file);
  Reading reading;
  std::vector<char> records;
  std::vector<SourcePoint> points;
  while ((reading.result = reader->ReadRecords(records, max_bytes, SIZE_MAX)) == PointReader::Result::kPoints) {
    const std::optional<std::string> wrong =
        reader->Decoder()->Decode(records, reading.points.size() + 1, points, nullptr, {});
    if (stored == Stored::kPlain && (points.empty() || (points.size() > 1 && records.size() > max_bytes))) {
      ADD_FAILURE() << "a read gave " << records.size() << " bytes, at most " << max_bytes << " asked for";
      break;
    }
    Append(points, reading);
    records.clear();
    points.clear();
    if (wrong) {
      reading.result = PointReader::Result::kBadFormat;
      reading.error = *wrong;
      return reading;
    }
  }
  Finish(*reader, reading);
  return reading;
}

// The file read point by point (at most `max` a call), checked against its
// reading as the run reads it in whole records of at most about as many
// bytes a call (never a multiple of a record's size), which must give the
// same; records read and the summary count once all was read, as a
// compressed file's chunks count as they are read.
inline Reading ReadAll(const std::string& bytes, const Faults& faults = {}, std::size_t max = 1000,
                       Stored stored = Stored::kPlain) {
  Reading reading = ReadPoints(bytes, faults, max);
  const std::size_t max_bytes = max > (std::size_t{1} << 20) ? max : max * 21 + 13;
  const Reading in_records = ReadRecords(bytes, faults, max_bytes, stored);
  EXPECT_EQ(in_records.result, reading.result) << in_records.error;
  EXPECT_TRUE(in_records.points == reading.points) << "in records of at most " << max_bytes << " bytes";
  EXPECT_TRUE(in_records.attributes == reading.attributes) << "in records of at most " << max_bytes << " bytes";
  EXPECT_EQ(in_records.error, reading.error);
  if (stored == Stored::kPlain || reading.result == PointReader::Result::kEnd) {
    EXPECT_EQ(in_records.records, reading.records);
    EXPECT_EQ(in_records.summary, reading.summary);
  }
  return reading;
}

}  // namespace ptconv::testing
