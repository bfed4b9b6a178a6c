// The items of version 1 of LAZ's pointwise compressors, which the first
// LASzip releases wrote: POINT10, GPSTIME11, RGB12 and BYTE. Each decodes
// its part of a record from the chunk's one arithmetic-coded stream, in
// turn with the other items of the record, predicting each field from the
// record before. Every model's size, context count and initial state is a
// fact of the format.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "convert/read/arithmetic_coding.h"
#include "convert/read/las_record.h"
#include "convert/read/laz_item_parts.h"

namespace ptconv::laz {

// Each item: Start takes the chunk's first record's bytes of the item, as
// stored; Next decodes the next record's bytes of the item into `item`.
// Both throw std::bad_alloc only.

// POINT10, version 1: X and Y as differences predicted by the median of
// the last three, Z from the one before, then which of the other six fields
// changed and each that did.
class Point10V1 {
 public:
  void Start(const char* first);
  void Next(ArithmeticDecoder& decoder, char* item);

 private:
  IntegerModels dx_{32, 1};
  IntegerModels dy_{32, 20}, z_{32, 20};  // by the bits of the differences before
  SymbolModel changed_{64};               // which of the six other fields changed
  IntegerModels intensity_{16, 1};
  LazyModels flags_{256, 256}, classification_{256, 256}, user_data_{256, 256};  // each by its value before
  IntegerModels scan_angle_{8, 2};                                               // by whether X and Y changed little
  IntegerModels source_id_{16, 1};
  std::array<std::int32_t, 3> x_differences_{}, y_differences_{};  // the last three
  std::size_t oldest_ = 0;                                         // of them
  std::array<char, las::LegacyRecord::kSize> last_{};
};

// GPSTIME11, version 1: the time as the 64 bits of its double, its change
// predicted as a multiple of the last change kept.
class GpsTime11V1 {
 public:
  void Start(const char* first);
  void Next(ArithmeticDecoder& decoder, char* item);

 private:
  // The format's symbols after a change kept: the multiples 0 to
  // kMaximumMultiple, then a time in full, then an unchanged time.
  static constexpr std::uint32_t kMaximumMultiple = 509;
  static constexpr std::uint32_t kInFull = kMaximumMultiple + 1;
  static constexpr std::uint32_t kSymbols = kInFull + 2;

  // The change that `multiple` (at most kMaximumMultiple) says comes next.
  std::int32_t DecodeChange(ArithmeticDecoder& decoder, std::uint32_t multiple);
  void CountExtreme(std::int32_t change);

  SymbolModel multiple_{kSymbols};
  SymbolModel after_none_{3};  // where no change is kept: unchanged, a change, in full
  IntegerModels change_{32, 6};
  std::int64_t time_ = 0;
  std::int32_t kept_ = 0;  // the change that the next is predicted from
  int extremes_ = 0;       // changes in a row far from the one kept
};

// RGB12, version 1: each of the six bytes of red, green and blue that
// changed, predicted by its value before.
class Rgb12V1 {
 public:
  void Start(const char* first);
  void Next(ArithmeticDecoder& decoder, char* item);

 private:
  SymbolModel changed_{64};  // bit b: byte b (red's low, red's high, green's low, ...)
  IntegerModels bytes_{8, 6};
  std::array<char, 6> last_{};
};

// BYTE, version 1: each byte predicted by its value before.
class ExtraBytesV1 {
 public:
  // For `count` bytes (1 or more).
  explicit ExtraBytesV1(std::size_t count);
  void Start(const char* first);
  void Next(ArithmeticDecoder& decoder, char* item);

 private:
  IntegerModels bytes_;  // by the byte's place
  std::vector<char> last_;
};

}  // namespace ptconv::laz
