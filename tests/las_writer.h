// Writes LAS files for the tests of the LAS reader, from the format's
// published layout: any version 1.0 to 1.4, any point format 0 to 10, and
// the header fields that a test sets to what a file should not hold.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace ptconv::testing {

struct LasPoint {
  std::int32_t x = 0, y = 0, z = 0;
  std::uint16_t red = 0, green = 0, blue = 0;  // written where the format has them
  std::uint16_t intensity = 0;
  // Written into their bits of the format (formats 0 to 5: 3-bit returns and
  // a 5-bit class), beside the filler the reader passes over.
  std::uint8_t classification = 1;
  std::uint8_t return_number = 1, number_of_returns = 1;
};

struct LasFile {
  int major = 1, minor = 2;
  int format = 0;
  std::optional<int> format_id;                // the byte written; else `format`
  std::optional<std::uint16_t> header_size;    // else the version's
  std::optional<std::uint16_t> record_length;  // else the format's; longer records get filler
  std::optional<std::uint32_t> point_offset;   // else just after the header and `vlrs`
  std::string vlrs;                            // the bytes between the header and the points
  std::array<double, 3> scale{0.001, 0.01, 0.0001};
  std::array<double, 3> offset{500000, 4000000, 100};
  std::vector<LasPoint> points;
  std::optional<std::uint32_t> legacy_count;   // else the count, where it fits the format
  std::optional<std::uint64_t> count;          // 1.4's 64-bit count; else the count
  std::uint64_t waveform_start = 0;            // 1.3 and 1.4
  std::uint64_t evlr_start = 0;                // 1.4
  std::uint32_t evlr_count = 0;
  std::string after_points;
};

// Each format's record size, and where its red, green and blue begin (0: none).
inline constexpr std::array<std::size_t, 11> kLasRecordSizes = {20, 28, 26, 34, 57, 63, 30, 36, 38, 59, 67};
inline constexpr std::array<std::size_t, 11> kLasRgbOffsets = {0, 0, 20, 28, 0, 28, 0, 30, 30, 0, 30};

namespace detail {

template <typename T>
void Put(std::string& bytes, std::size_t at, T value) {
  std::memcpy(bytes.data() + at, &value, sizeof value);
}

}  // namespace detail

inline std::string WriteLas(const LasFile& file) {
  using detail::Put;
  const std::size_t fields = file.minor >= 4 ? 375 : file.minor == 3 ? 235 : 227;
  const std::uint16_t header_size = file.header_size.value_or(static_cast<std::uint16_t>(fields));
  std::string bytes(std::max<std::size_t>(fields, header_size), '\0');
  bytes.replace(0, 4, "LASF");
  Put<std::uint16_t>(bytes, 4, 7);  // the file source, and in 1.0 a reserved field
  bytes[24] = static_cast<char>(file.major);
  bytes[25] = static_cast<char>(file.minor);
  bytes.replace(26, 8, "ptconv  ");
  bytes.replace(58, 12, "ptconv tests");
  Put<std::uint16_t>(bytes, 90, 100);
  Put<std::uint16_t>(bytes, 92, 2024);
  Put<std::uint16_t>(bytes, 94, header_size);
  const auto points_start = static_cast<std::uint32_t>(bytes.size() + file.vlrs.size());
  Put<std::uint32_t>(bytes, 96, file.point_offset.value_or(points_start));
  Put<std::uint32_t>(bytes, 100, file.vlrs.empty() ? 0 : 1);
  bytes[104] = static_cast<char>(file.format_id.value_or(file.format));
  const std::size_t size = kLasRecordSizes[static_cast<std::size_t>(file.format)];
  const std::uint16_t length = file.record_length.value_or(static_cast<std::uint16_t>(size));
  Put<std::uint16_t>(bytes, 105, length);
  const std::uint64_t count = file.count.value_or(file.points.size());
  const bool legacy_fits = !(file.minor >= 4 && file.format >= 6) && count <= 0xFFFFFFFF;
  Put<std::uint32_t>(bytes, 107, file.legacy_count.value_or(legacy_fits ? static_cast<std::uint32_t>(count) : 0));
  for (std::size_t axis = 0; axis < 3; ++axis) {
    Put<double>(bytes, 131 + 8 * axis, file.scale[axis]);
    Put<double>(bytes, 155 + 8 * axis, file.offset[axis]);
  }
  if (file.minor >= 3) Put<std::uint64_t>(bytes, 227, file.waveform_start);
  if (file.minor >= 4) {
    Put<std::uint64_t>(bytes, 235, file.evlr_start);
    Put<std::uint32_t>(bytes, 243, file.evlr_count);
    Put<std::uint64_t>(bytes, 247, count);
  }
  bytes += file.vlrs;

  const std::size_t rgb = kLasRgbOffsets[static_cast<std::size_t>(file.format)];
  for (const LasPoint& point : file.points) {
    // The fields the reader passes over hold bytes of their own.
    std::string record(length, '\0');
    for (std::size_t i = 0; i < record.size(); ++i) record[i] = static_cast<char>(0xA5 ^ i);
    Put(record, 0, point.x);
    Put(record, 4, point.y);
    Put(record, 8, point.z);
    Put(record, 12, point.intensity);
    if (file.format >= 6) {
      record[14] = static_cast<char>(point.return_number | point.number_of_returns << 4);
      record[16] = static_cast<char>(point.classification);
    } else {
      // The scan direction and edge bits, and the class's flag bits, keep their filler.
      record[14] = static_cast<char>((record[14] & 0xC0) | point.return_number | point.number_of_returns << 3);
      record[15] = static_cast<char>((record[15] & 0xE0) | point.classification);
    }
    if (rgb != 0) {
      Put(record, rgb, point.red);
      Put(record, rgb + 2, point.green);
      Put(record, rgb + 4, point.blue);
    }
    bytes += record;
  }
  return bytes + file.after_points;
}

}  // namespace ptconv::testing
