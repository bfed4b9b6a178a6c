// The LAZ files of the tests: those of items of version 2 that both the
// program's reader and the independent decoder of the test command read
// (tests/laz_reference/), each point format the reader takes, in chunks of
// a few points, of varying size, with the chunk table after the chunks, its
// offset at the file's end, or none; and those of version 1 and of mixed
// versions, which that decoder does not read.
#pragma once

#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "laz_writer.h"

namespace ptconv::testing {

struct LazFixture {
  std::string name;
  LazFile file;
};

// Points along a scanner's lines: small steps, a jump now and then, and
// coordinates at the ends of their range; colours of 8 and 16 bits.
inline std::vector<LasPoint> ScannedPoints(std::size_t count, bool sixteen_bit) {
  std::vector<LasPoint> points;
  std::int32_t x = 1'000'000, y = -2'000'000, z = 35'000;
  for (std::size_t i = 0; i < count; ++i) {
    const auto n = static_cast<std::int32_t>(i);
    x += i % 300 == 299 ? -89'000 : 297 + n % 5;
    y += i % 300 == 299 ? 1'250 : (n % 2 ? 3 : -4);
    z += (n * 7919) % 61 - 30;
    LasPoint point{x, y, z, 0, 0, 0};
    if (i % 1000 == 500) point = {2147483647, -2147483647 - 1, -2147483647 - 1, 0, 0, 0};
    const auto shade = static_cast<std::uint16_t>(i / 40 % 256);
    point.red = shade;
    point.green = static_cast<std::uint16_t>(i % 17 == 0 ? 255 - shade : shade);
    point.blue = static_cast<std::uint16_t>(i % 5 == 0 ? shade / 2 : shade);
    if (sixteen_bit) {
      point.red = static_cast<std::uint16_t>(point.red * 257);
      point.green = static_cast<std::uint16_t>(point.green * 256 + i % 3);
      point.blue = static_cast<std::uint16_t>(point.blue * 256 + 255);
    }
    points.push_back(point);
  }
  return points;
}

inline LazFile LazOf(int minor, int format, std::size_t extra_bytes, std::size_t count) {
  LazFile file;
  file.las.minor = minor;
  file.las.format = format;
  const std::size_t length = kLasRecordSizes[static_cast<std::size_t>(format)] + extra_bytes;
  file.las.record_length = static_cast<std::uint16_t>(length);
  file.records = LazRecords(format, length, ScannedPoints(count, format == 3 || format == 8));
  if (format >= 6) file.compressor = 3;
  return file;
}

// Sets the GPS times of `records`, at `at` (20 for formats 1 and 3, 22 for
// 6 to 8), to run through each way
// the format codes a time after another, as changes of the 64 bits of its
// double: none, small ones, multiples of the change before up to and beyond
// the greatest coded, some far below it, four of either in a row, back in
// time, changes whose multiples overflow 32 bits, and jumps that 32 bits
// do not hold.
inline void SetGpsTimeChanges(std::vector<std::string>& records, std::size_t at = 20) {
  constexpr std::int64_t kFar = std::int64_t{1} << 40;
  const std::vector<std::int64_t> changes = {
      0,      kFar,   -kFar,  1000,   1003,   997,        0,          2000,        2000,          5000, 9000,
      20000,  100000, 600000, 600000, 600000, 600000,     600000,     10,          11,            9,    12,
      10,     -50,    10,     450,    4500,   0,          kFar,       0x40000000,  0x7FFFFFFF,
      -0x7FFFFFFF,    -0x80000000LL,  1,
  };
  std::int64_t time;
  const double start = 123456.789;
  std::memcpy(&time, &start, sizeof time);
  for (std::size_t i = 0; i < records.size(); ++i) {
    time += changes[i % changes.size()];
    std::memcpy(records[i].data() + at, &time, sizeof time);
  }
}

// Sets the first 20 bytes of `records` at random: the coordinates jump by
// powers of two up to 2^31, up and down, each of X, Y and Z by its own, so
// that their differences take most numbers of bits together; each other
// field changes or not at random, so that any of them may change alone.
inline void SetRandomChanges(std::vector<std::string>& records) {
  std::minstd_rand random(1);
  const auto jump = [&random] {
    const auto chosen = static_cast<std::uint32_t>(random());
    const std::uint32_t size = std::uint32_t{1} << (chosen % 32);
    return chosen / 32 % 2 == 0 ? size : 0u - size;
  };
  std::uint32_t x = 0, y = 0, z = 0;
  std::string fields(8, '\0');  // intensity, flags, class, scan angle, user data, source
  for (std::string& record : records) {
    x += jump(), y += jump(), z += jump();
    for (const auto& [at, value] : {std::pair{0, x}, std::pair{4, y}, std::pair{8, z}}) {
      std::memcpy(record.data() + at, &value, sizeof value);
    }
    const auto changes = static_cast<std::uint32_t>(random());
    for (const std::size_t at : {12, 14, 15, 16, 17, 18}) {
      if (changes >> at & 1) fields[at - 12] = static_cast<char>(random());
    }
    fields[1] = fields[0];  // the intensity's two bytes change together
    fields[7] = fields[6];  // and the source's
    record.replace(12, 8, fields);
  }
}

inline std::vector<LazFixture> LazFixtures() {
  std::vector<LazFixture> fixtures;
  for (int format = 0; format <= 3; ++format) {
    const std::string name = "format" + std::to_string(format);
    fixtures.push_back({name, LazOf(2, format, 0, 3000)});
    LazFixture small{name + "_chunks_of_7_extra_bytes", LazOf(2, format, 3, 100)};
    small.file.chunk_size = 7;
    fixtures.push_back(small);
  }
  LazFixture variable{"variable_chunks", LazOf(4, 3, 2, 1200)};
  variable.file.chunk_size = kLazVariableChunks;
  variable.file.chunk_points = {1, 500, 2, 690, 7};
  fixtures.push_back(variable);
  LazFixture at_end{"table_offset_at_end", LazOf(3, 1, 0, 2500)};
  at_end.file.chunk_size = 1000;
  at_end.file.table = LazFile::Table::kOffsetAtEnd;
  fixtures.push_back(at_end);
  LazFixture no_table{"no_chunk_table", LazOf(2, 2, 0, 2500)};
  no_table.file.chunk_size = 1000;
  no_table.file.table = LazFile::Table::kNone;
  fixtures.push_back(no_table);
  LazFixture one_point{"one_point", LazOf(2, 3, 1, 1)};
  fixtures.push_back(one_point);
  // The layered compressor's formats.
  for (int format = 6; format <= 8; ++format) {
    const std::string name = "format" + std::to_string(format);
    fixtures.push_back({name, LazOf(4, format, 0, 3000)});
    LazFixture small{name + "_chunks_of_7_extra_bytes", LazOf(4, format, 3, 100)};
    small.file.chunk_size = 7;
    fixtures.push_back(small);
  }
  LazFixture layered_variable{"format7_variable_chunks", LazOf(4, 7, 2, 1200)};
  layered_variable.file.chunk_size = kLazVariableChunks;
  layered_variable.file.chunk_points = {1, 500, 2, 690, 7};
  fixtures.push_back(layered_variable);
  LazFixture layered_untabled{"format6_no_chunk_table", LazOf(4, 6, 1, 2500)};
  layered_untabled.file.chunk_size = 1000;
  layered_untabled.file.table = LazFile::Table::kNone;
  fixtures.push_back(layered_untabled);
  // Fields that do not change within a chunk leave their layers empty.
  LazFixture unchanging{"format8_unchanging_fields", LazOf(4, 8, 2, 600)};
  unchanging.file.chunk_size = 250;
  for (std::string& record : unchanging.file.records) {
    record.replace(12, 2, "\x10\x20");
    record[15] = static_cast<char>((record[15] & 0x30) | 0x45);
    record.replace(16, 6, "\x09\x03\xF0\xFF\x02\x00");
    record.replace(30, 8, "\x01\x02\x03\x04\x05\x06\x07\x08");
    record.replace(38, 2, "ab");
  }
  fixtures.push_back(unchanging);
  // Each way a time is coded, and coordinates that jump by up to 2^31, as
  // pointwise and as layered items.
  LazFixture times{"format1_gps_time_changes", LazOf(2, 1, 0, 400)};
  times.file.chunk_size = 150;
  SetGpsTimeChanges(times.file.records);
  fixtures.push_back(times);
  LazFixture random{"format0_random_changes", LazOf(2, 0, 0, 600)};
  SetRandomChanges(random.file.records);
  fixtures.push_back(random);
  LazFixture layered_times{"format7_gps_time_changes", LazOf(4, 7, 0, 400)};
  layered_times.file.chunk_size = 150;
  SetGpsTimeChanges(layered_times.file.records, 22);
  fixtures.push_back(layered_times);
  // Random returns and flags switch scanner channels at random too.
  LazFixture layered_random{"format8_random_changes", LazOf(4, 8, 2, 600)};
  layered_random.file.chunk_size = 250;
  SetRandomChanges(layered_random.file.records);
  fixtures.push_back(layered_random);
  return fixtures;
}

inline LazFile WithVersions(LazFile file, LazVersions versions) {
  file.versions = versions;
  return file;
}

// Files of the items of version 1, as the first LASzip releases wrote them,
// and of versions mixed.
inline std::vector<LazFixture> LazVersion1Fixtures() {
  constexpr LazVersions kFirst = {1, 1, 1, 1};
  std::vector<LazFixture> fixtures;
  for (int format = 0; format <= 3; ++format) {
    const std::string name = "version1_format" + std::to_string(format);
    fixtures.push_back({name, WithVersions(LazOf(2, format, 0, 3000), kFirst)});
    LazFixture small{name + "_chunks_of_7_extra_bytes", WithVersions(LazOf(2, format, 3, 100), kFirst)};
    small.file.chunk_size = 7;
    fixtures.push_back(small);
  }
  for (const std::uint32_t chunk_size : {50'000u, 11u}) {
    LazFixture times{"version1_gps_time_changes_chunks_of_" + std::to_string(chunk_size),
                     WithVersions(LazOf(2, 1, 0, 400), kFirst)};
    times.file.chunk_size = chunk_size;
    SetGpsTimeChanges(times.file.records);
    fixtures.push_back(times);
  }
  LazFixture random{"version1_random_changes", WithVersions(LazOf(2, 0, 0, 600), kFirst)};
  SetRandomChanges(random.file.records);
  fixtures.push_back(random);
  LazFixture pointwise{"version1_one_chunk_compressor", WithVersions(LazOf(2, 1, 2, 1500), kFirst)};
  pointwise.file.compressor = 1;
  fixtures.push_back(pointwise);
  LazFixture untabled{"version1_no_chunk_table", WithVersions(LazOf(2, 3, 0, 250), kFirst)};
  untabled.file.chunk_size = 100;
  untabled.file.table = LazFile::Table::kNone;
  fixtures.push_back(untabled);
  for (const LazVersions mixed : {LazVersions{1, 2, 1, 2}, LazVersions{2, 1, 2, 1}}) {
    LazFixture file{"mixed_versions_point" + std::to_string(mixed.point), WithVersions(LazOf(3, 3, 2, 700), mixed)};
    file.file.chunk_size = 300;
    SetGpsTimeChanges(file.file.records);
    fixtures.push_back(file);
  }
  fixtures.push_back({"version1_one_point", WithVersions(LazOf(2, 3, 1, 1), kFirst)});
  return fixtures;
}

}  // namespace ptconv::testing
