// The layout of a LAS point record, formats 0 to 10, and how its fields are
// decoded: what every reader of LAS point records takes from a record.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "convert/point.h"

namespace ptconv::las {

// Fields are decoded by copying their bytes, which gives their values only
// where the machine's order of bytes is that of the file.
static_assert(std::endian::native == std::endian::little, "LAS fields are decoded in place as little-endian values");

template <typename T>
T Get(const char* bytes) {
  T value;
  std::memcpy(&value, bytes, sizeof value);
  return value;
}

struct RecordLayout {
  std::size_t size;  // the format's bytes
  std::size_t rgb;   // where red, green and blue begin; 0 for none
};
inline constexpr std::array<RecordLayout, 11> kLayouts = {{
    {20, 0},
    {28, 0},
    {26, 20},
    {34, 28},
    {57, 0},
    {63, 28},
    {30, 0},
    {36, 30},
    {38, 30},
    {59, 0},
    {67, 30},
}};

// Formats 6 to 10 hold the wider return fields and a whole byte of class.
constexpr bool IsExtendedFormat(int format) { return format >= 6; }

// A coordinate from its stored value. The product and the sum are rounded
// each on their own: the build compiles in ISO C++ mode, in which GCC fuses
// no multiply and add into one operation, and the product is a statement of
// its own, so that a compiler that fuses within an expression does not here.
inline double Coordinate(std::int32_t stored, double scale, double offset) {
  const double scaled = static_cast<double>(stored) * scale;
  return scaled + offset;
}

// The intensity, the return number, the number of returns and the class of
// the record at `record`, of a format 0 to 5: the return number in bits 0
// to 2 of byte 14, the number of returns in bits 3 to 5, the class in bits
// 0 to 4 of byte 15 (its bits 5 to 7 are flags, not class).
inline PointAttributes LegacyAttributes(const char* record) {
  const auto returns = static_cast<std::uint8_t>(record[14]);
  const auto classification = static_cast<std::uint8_t>(record[15]);
  return {Get<std::uint16_t>(record + 12), static_cast<std::uint8_t>(classification & 0x1F),
          static_cast<std::uint8_t>(returns & 0x07), static_cast<std::uint8_t>((returns >> 3) & 0x07)};
}

// The same of a record of a format 6 to 10: the return number in bits 0 to
// 3 of byte 14, the number of returns in bits 4 to 7, the class in byte 16.
inline PointAttributes ExtendedAttributes(const char* record) {
  const auto returns = static_cast<std::uint8_t>(record[14]);
  return {Get<std::uint16_t>(record + 12), static_cast<std::uint8_t>(record[16]),
          static_cast<std::uint8_t>(returns & 0x0F), static_cast<std::uint8_t>(returns >> 4)};
}

}  // namespace ptconv::las
