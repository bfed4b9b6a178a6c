// The layout of a LAS point record, formats 0 to 10: where each field lies,
// its size, and the bits of the fields that share a byte, each named once
// here for every reader of point records (the LAS reader and the LAZ
// decoders); and how a point's values are decoded from them.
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

// Stores `value` at `bytes` as a record holds it.
template <typename T>
void Put(char* bytes, T value) {
  std::memcpy(bytes, &value, sizeof value);
}

// A field of whole bytes: a value of type T, in its sizeof(T) bytes from
// the record's byte `at`.
template <typename T>
struct Field {
  static constexpr std::size_t kSize = sizeof(T);
  std::size_t at;

  T In(const char* record) const { return Get<T>(record + at); }
  void Set(char* record, T value) const { Put(record + at, value); }
};

// A field of `width` bits of the record's byte `at`, from its bit `shift` up.
struct BitField {
  std::size_t at;
  unsigned shift;
  unsigned width;

  constexpr unsigned Mask() const { return (1u << width) - 1; }
  // The field's value in `byte`, a value of the byte `at`. Masked before
  // the shift, which GCC stores into a bit-field in fewer instructions.
  constexpr unsigned Of(unsigned byte) const { return (byte & Mask() << shift) >> shift; }
  std::uint8_t In(const char* record) const {
    return static_cast<std::uint8_t>(Of(static_cast<std::uint8_t>(record[at])));
  }
  // `byte` with the field's bits made `value` (below 2 to the width).
  constexpr unsigned With(unsigned byte, unsigned value) const { return (byte & ~(Mask() << shift)) | value << shift; }
};

// The bytes of the GPS time (a double), the near infrared (16 bits) and a
// wave packet's descriptor, which follow the fields that begin a record
// (the GPS time is among those of formats 6 to 10).
inline constexpr std::size_t kGpsTimeSize = 8, kNearInfraredSize = 2, kWavePacketSize = 29;

// The fields that begin a record of formats 0 to 5 (LAZ codes them as its
// item POINT10).
struct LegacyRecord {
  static constexpr Field<std::int32_t> kX{0}, kY{4}, kZ{8};  // stored: scaled and offset by the header
  static constexpr Field<std::uint16_t> kIntensity{12};
  // The byte of the return fields, the scan direction and the edge of flight line.
  static constexpr std::size_t kReturnsByte = 14;
  static constexpr BitField kReturnNumber{kReturnsByte, 0, 3}, kNumberOfReturns{kReturnsByte, 3, 3},
      kScanDirection{kReturnsByte, 6, 1}, kEdgeOfFlightLine{kReturnsByte, 7, 1};
  // The byte of the class and three flags (synthetic, key point, withheld).
  static constexpr std::size_t kClassByte = 15;
  static constexpr BitField kClass{kClassByte, 0, 5};
  static constexpr Field<std::int8_t> kScanAngle{16};  // in degrees
  static constexpr Field<std::uint8_t> kUserData{17};
  static constexpr Field<std::uint16_t> kSourceId{18};
  static constexpr std::size_t kSize = 20;  // of the fields above
};

// The fields that begin a record of formats 6 to 10 (LAZ codes them as its
// item POINT14).
struct ExtendedRecord {
  static constexpr Field<std::int32_t> kX{0}, kY{4}, kZ{8};
  static constexpr Field<std::uint16_t> kIntensity{12};
  static constexpr std::size_t kReturnsByte = 14;
  static constexpr BitField kReturnNumber{kReturnsByte, 0, 4}, kNumberOfReturns{kReturnsByte, 4, 4};
  static constexpr std::size_t kFlagsByte = 15;
  static constexpr BitField kClassFlags{kFlagsByte, 0, 4}, kScannerChannel{kFlagsByte, 4, 2},
      kScanDirection{kFlagsByte, 6, 1}, kEdgeOfFlightLine{kFlagsByte, 7, 1};
  static constexpr std::size_t kClassByte = 16;
  static constexpr BitField kClass{kClassByte, 0, 8};
  static constexpr Field<std::uint8_t> kUserData{17};
  static constexpr Field<std::int16_t> kScanAngle{18};  // in steps of 0.006 degrees
  static constexpr Field<std::uint16_t> kSourceId{20};
  static constexpr Field<double> kGpsTime{22};
  static_assert(kGpsTime.kSize == kGpsTimeSize);
  static constexpr std::size_t kSize = 30;  // of the fields above
};

// Red, green and blue, from where a format's colour begins.
struct Colour {
  static constexpr Field<std::uint16_t> kRed{0}, kGreen{2}, kBlue{4};
  static constexpr std::size_t kSize = 6;
};

// Where the fields after those that begin a record lie, by format.
struct RecordLayout {
  std::size_t size;      // the format's bytes
  std::size_t gps_time;  // where the GPS time begins; 0 for none
  std::size_t rgb;       // where the Colour begins; 0 for none
  std::size_t nir;       // where the near infrared begins; 0 for none
};

namespace detail {

// What a format holds after the fields that begin its records, in this
// order; a wave packet's descriptor ends the record.
struct Parts {
  bool gps_time = false, colour = false, near_infrared = false, wave_packet = false;
};

constexpr RecordLayout Layout(std::size_t first_bytes, Parts parts) {
  RecordLayout layout{first_bytes, 0, 0, 0};
  const auto place = [&layout](bool present, std::size_t bytes) {
    if (!present) return std::size_t{0};
    const std::size_t at = layout.size;
    layout.size += bytes;
    return at;
  };
  layout.gps_time = place(parts.gps_time, kGpsTimeSize);
  layout.rgb = place(parts.colour, Colour::kSize);
  layout.nir = place(parts.near_infrared, kNearInfraredSize);
  place(parts.wave_packet, kWavePacketSize);
  return layout;
}

constexpr RecordLayout Legacy(Parts parts) { return Layout(LegacyRecord::kSize, parts); }
// The GPS time is among the fields that begin every record of these formats.
constexpr RecordLayout Extended(Parts parts) {
  RecordLayout layout = Layout(ExtendedRecord::kSize, parts);
  layout.gps_time = ExtendedRecord::kGpsTime.at;
  return layout;
}

}  // namespace detail

inline constexpr std::array<RecordLayout, 11> kLayouts = {
    detail::Legacy({}),
    detail::Legacy({.gps_time = true}),
    detail::Legacy({.colour = true}),
    detail::Legacy({.gps_time = true, .colour = true}),
    detail::Legacy({.gps_time = true, .wave_packet = true}),
    detail::Legacy({.gps_time = true, .colour = true, .wave_packet = true}),
    detail::Extended({}),
    detail::Extended({.colour = true}),
    detail::Extended({.colour = true, .near_infrared = true}),
    detail::Extended({.wave_packet = true}),
    detail::Extended({.colour = true, .near_infrared = true, .wave_packet = true}),
};

// Formats 6 to 10 begin with ExtendedRecord's fields, 0 to 5 with LegacyRecord's.
constexpr bool IsExtendedFormat(int format) { return format >= 6; }

// A coordinate from its stored value. The product and the sum are rounded
// each on their own: the build compiles in ISO C++ mode, in which GCC fuses
// no multiply and add into one operation, and the product is a statement of
// its own, so that a compiler that fuses within an expression does not here.
inline double Coordinate(std::int32_t stored, double scale, double offset) {
  const double scaled = static_cast<double>(stored) * scale;
  return scaled + offset;
}

// The intensity, the class, the return number and the number of returns of
// the record at `record`, whose fields are those of `Record` (LegacyRecord
// or ExtendedRecord).
template <typename Record>
PointAttributes Attributes(const char* record) {
  return {Record::kIntensity.In(record), Record::kClass.In(record), Record::kReturnNumber.In(record),
          Record::kNumberOfReturns.In(record)};
}

}  // namespace ptconv::las
