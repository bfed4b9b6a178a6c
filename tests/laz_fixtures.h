// The LAZ files that both the program's reader and the independent decoder
// of the test command read (tests/laz_reference/): each point format the
// reader takes, in chunks of a few points, of varying size, with the chunk
// table after the chunks, its offset at the file's end, or none.
#pragma once

#include <cstdint>
#include <string>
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
  return fixtures;
}

}  // namespace ptconv::testing
