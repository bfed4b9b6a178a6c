// Writes LAZ files for the tests of the LAZ reader: the arithmetic encoder
// that mirrors the program's decoder, the encoders of the items POINT10,
// GPSTIME11, RGB12 and BYTE of versions 1 and 2 (in any mixture) as LASzip
// compresses them, and of POINT14, RGB14, RGBNIR14 and BYTE14 of version 3
// in the layered compressor's layers, chunks of a fixed or varying number
// of points, and the chunk table after the chunks, its offset at the
// file's end, or no table at all. The models are the program's own; what a
// file of versions 2 and 3 holds is checked by an independent decoder in
// the test command (tests/laz_reference/), which does not read version 1:
// those encoders are checked against the program's decoder alone.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "convert/read/arithmetic_coding.h"
#include "convert/read/laz_layered.h"
#include "convert/read/laz_points.h"
#include "las_writer.h"

namespace ptconv::testing {

// Codes values into one byte stream by narrowing a 32-bit interval from base_ of width length_.
// Each bit, symbol or run of raw bits takes its share of length_. Whenever length_ falls below
// kArithmeticMinLength, the top byte of base_ is written and both are shifted left by 8. Each
// model passed in is counted right after its use. The bytes are complete only after Finish.
class ArithmeticEncoder {
 public:
  // The zero takes the lower share: its probability times length_ shifted right by
  // kBitLengthShift. A 0 keeps that share; a 1 moves base_ past it and keeps the rest, so the one
  // gets whatever the rounding leaves.
  void EncodeBit(BitModel& model, std::uint32_t bit) {
    const std::uint32_t bound = model.ZeroProbability() * (length_ >> kBitLengthShift);
    if (bit == 0) {
      length_ = bound;
    } else {
      Add(bound);
      length_ -= bound;
    }
    if (length_ < kArithmeticMinLength) Renormalise();
    model.Count(bit);
  }

  // Below(s) is where symbol s starts among the model's units. So s owns Below(s) up to Below(s +
  // 1) of the length shifted right by kSymbolLengthShift.
  void EncodeSymbol(SymbolModel& model, std::uint32_t symbol) {
    // The last symbol takes everything from its lower bound to the end of the interval, so the
    // units the shift rounds away fall to it.
    if (symbol + 1 == model.Symbols()) {
      const std::uint32_t low = model.Below(symbol) * (length_ >> kSymbolLengthShift);
      Add(low);
      length_ -= low;
    } else {
      // Any other symbol keeps Below(symbol + 1) − Below(symbol) units of the shifted length.
      length_ >>= kSymbolLengthShift;
      const std::uint32_t low = model.Below(symbol) * length_;
      Add(low);
      length_ = model.Below(symbol + 1) * length_ - low;
    }
    if (length_ < kArithmeticMinLength) Renormalise();
    model.Count(symbol);
  }

  // Writes `bits` raw bits as one of 2^bits equal parts of the interval. Counts above 19 go in two
  // steps, the low 16 bits first and then the rest: 24 bits go as 16 and then 8, and are read back
  // in that order.
  void WriteBits(int bits, std::uint32_t value) {
    if (bits > 19) {
      WriteBits(16, value & 0xFFFF);
      value >>= 16;
      bits -= 16;
    }
    length_ >>= bits;
    Add(value * length_);
    if (length_ < kArithmeticMinLength) Renormalise();
  }

  // A 32-bit value as two runs of 16 raw bits, the low half first.
  void WriteInt(std::uint32_t value) {
    WriteBits(16, value & 0xFFFF);
    WriteBits(16, value >> 16);
  }

  // The stream's bytes, ended so that a decoder reads exactly them.
  std::string Finish() {
    // Ends the interval. When length_ is over twice the minimum, base_ is raised by the minimum
    // and one more byte is kept; else it is raised by half of it. Renormalise then flushes the
    // bytes that fix a value inside the interval, and the appended zero bytes (three or two) pad
    // the stream to what a decoder reads.
    const bool one_more = length_ > 2 * kArithmeticMinLength;
    if (one_more) {
      Add(kArithmeticMinLength);
      length_ = kArithmeticMinLength >> 1;
    } else {
      Add(kArithmeticMinLength >> 1);
      length_ = kArithmeticMinLength >> 9;
    }
    Renormalise();
    bytes_.append(one_more ? 3 : 2, '\0');
    return std::move(bytes_);
  }

 private:
  // A sum that wraps past 32 bits is a carry into the bytes already written.
  void Add(std::uint32_t value) {
    const std::uint32_t before = base_;
    base_ += value;
    if (base_ < before) {
      // The carry runs back through the bytes written.
      std::size_t at = bytes_.size();
      while (bytes_[--at] == '\xFF') bytes_[at] = '\0';
      // Written bytes 12 FF FF and a carry become 13 00 00: the trailing FF bytes turn to zero and
      // the first other byte takes the one.
      ++bytes_[at];
    }
  }
  // Emits base_'s top byte and shifts base_ and length_ by 8 until length_ is back at or above the
  // minimum. Each call writes at least one byte, so the small lengths Finish sets always flush.
  void Renormalise() {
    do {
      bytes_.push_back(static_cast<char>(base_ >> 24));
      base_ <<= 8;
    } while ((length_ <<= 8) < kArithmeticMinLength);
  }

  std::string bytes_;
  // The interval starts whole: base 0 and the largest length.
  std::uint32_t base_ = 0, length_ = kArithmeticMaxLength;
};

// `real` coded as the corrector to `predicted`, in the context `context`.
inline void EncodeInteger(ArithmeticEncoder& encoder, IntegerModels& models, std::int32_t predicted,
                          std::int32_t real, std::uint32_t context = 0) {
  // The corrector is real − predicted, wrapped to 32 bits. Real 5 and predicted −3 give 8; real
  // INT32_MIN and predicted 1 wrap to INT32_MAX.
  std::int64_t corrector = static_cast<std::int32_t>(static_cast<std::uint32_t>(real) -
                                                     static_cast<std::uint32_t>(predicted));
  // Models with a nonzero range fold the exact difference into −range/2 to range/2 − 1. With a
  // range of 256, real 250 and predicted 3 give 247, folded to −9.
  if (const std::int64_t range = models.Range(); range != 0) {
    corrector = std::int64_t{real} - predicted;
    if (corrector < -(range / 2)) {
      corrector += range;
    } else if (corrector > range / 2 - 1) {
      corrector -= range;
    }
  }
  // k is the bit count of the magnitude, where a positive corrector counts as corrector − 1.
  // Correctors 0 and 1 give k 0; −1 and 2 give 1; −3, −2, 3 and 4 give 2.
  int k = 0;
  for (std::int64_t magnitude = corrector <= 0 ? -corrector : corrector - 1; magnitude != 0; magnitude >>= 1) ++k;
  // k is coded as a symbol in the given context. It is kept in models.k, from which the callers
  // choose the contexts of the coordinates coded next.
  encoder.EncodeSymbol(models.Interval(context), static_cast<std::uint32_t>(k));
  models.k = k;
  if (k == 0) {
    // With k 0 the corrector is 0 or 1, a single bit.
    encoder.EncodeBit(models.ZeroOrOne(), static_cast<std::uint32_t>(corrector));
    return;
  }
  if (k == 32) return;  // the least corrector of 32 bits, coded by its k alone
  // The corrector's place among the 2^k of its class: negatives fill the lower half, positives the
  // upper. For k 2, the correctors −3, −2, 3 and 4 become 0, 1, 2 and 3.
  const auto position =
      static_cast<std::uint32_t>(corrector < 0 ? corrector + ((std::int64_t{1} << k) - 1) : corrector - 1);
  // Up to kHighBits bits, the place is one symbol of the k-th model. Longer places code their top
  // kHighBits bits as a symbol and the remaining k − kHighBits bits raw.
  if (k <= IntegerModels::kHighBits) {
    encoder.EncodeSymbol(models.Position(k), position);
    return;
  }
  const int low_bits = k - IntegerModels::kHighBits;
  encoder.EncodeSymbol(models.Position(k), position >> low_bits);
  encoder.WriteBits(low_bits, position & ((std::uint32_t{1} << low_bits) - 1));
}

namespace laz_detail {

// Reads a T from bytes of any alignment, in the machine's byte order.
template <typename T>
T Get(const char* bytes) {
  T value;
  std::memcpy(&value, bytes, sizeof value);
  return value;
}

constexpr SymbolModel::Use kEncoding = SymbolModel::Use::kEncoding;

// The median of the last five, as the format keeps it: each value takes the
// place of the highest or lowest value kept, as the one before fell below
// the median or not.
class Median5 {
 public:
  // The middle of the five kept values, which Add keeps sorted.
  std::int32_t Get() const { return values_[2]; }
  // Whether the new value falls below the median decides which end the next value replaces: after
  // a value at or above it, the lowest goes next. From five zeros, adding 5 gives 0 0 0 0 5 and
  // drops the lowest next; adding 3 then gives 0 0 0 3 5, median still 0.
  void Add(std::int32_t value) {
    const bool below = drop_highest_ ? value < values_[2] : value <= values_[2];
    values_[drop_highest_ ? 4 : 0] = value;
    std::sort(values_.begin(), values_.end());
    drop_highest_ = below;
  }

 private:
  // Starts at zeros, the first value replacing the highest.
  std::array<std::int32_t, 5> values_{};
  bool drop_highest_ = true;
};

// POINT10 of version 2 for 20-byte records: X, Y and Z as 32-bit integers at 0, 4 and 8, intensity
// at 12, the return byte at 14, class, scan angle and user data at 15 to 17, and the source at 18.
// A point first codes a mask of the fields that changed, then those fields, then the coordinates
// always. Start takes the chunk's first record before any Write.
class Point10Encoder {
 public:
  void Start(const char* first) { std::memcpy(last_, first, 20); }
  void Write(ArithmeticEncoder& encoder, const char* item) {
    const auto byte = [](const char* p, int at) { return static_cast<std::uint8_t>(p[at]); };
    // r is the return number, bits 0 to 2 of byte 14; n is the number of returns, bits 3 to 5.
    const unsigned r = byte(item, 14) & 7, n = (byte(item, 14) >> 3) & 7;
    // m, from LazReturnHistory, indexes the 16 histories of intensity and of X and Y. l, the
    // distance between n and r and at most 7, indexes the 8 kept heights.
    const unsigned m = LazReturnHistory(n, r), l = n > r ? n - r : r - n;
    const auto intensity = Get<std::uint16_t>(item + 12);
    // Mask bits: 32 the return byte; 16 the intensity, against the last of history m rather than
    // the last point's; 8 the class; 4 the angle; 2 the user data; 1 the source.
    const std::uint32_t changed =
        (byte(last_, 14) != byte(item, 14)) << 5 | (intensities_[m] != intensity) << 4 |
        (byte(last_, 15) != byte(item, 15)) << 3 | (byte(last_, 16) != byte(item, 16)) << 2 |
        (byte(last_, 17) != byte(item, 17)) << 1 | (Get<std::uint16_t>(last_ + 18) != Get<std::uint16_t>(item + 18));
    encoder.EncodeSymbol(changed_, changed);
    // The return byte's model is chosen by the last return byte and made on first use.
    if (changed & 32) encoder.EncodeSymbol(Model(flags_, byte(last_, 14)), byte(item, 14));
    if (changed & 16) {
      // Intensity is predicted from history m's last value, in one of 4 contexts (m capped at 3),
      // and then replaces it.
      EncodeInteger(encoder, intensity_, intensities_[m], intensity, std::min(m, 3u));
      intensities_[m] = intensity;
    }
    if (changed & 8) encoder.EncodeSymbol(Model(classes_, byte(last_, 15)), byte(item, 15));
    if (changed & 4) {
      // The angle goes as its difference modulo 256, with one model for each scan direction (bit 6
      // of the return byte).
      encoder.EncodeSymbol(scan_angle_[(byte(item, 14) >> 6) & 1],
                           static_cast<std::uint8_t>(byte(item, 16) - byte(last_, 16)));
    }
    if (changed & 2) encoder.EncodeSymbol(Model(users_, byte(last_, 17)), byte(item, 17));
    if (changed & 1) EncodeInteger(encoder, source_id_, Get<std::uint16_t>(last_ + 18), Get<std::uint16_t>(item + 18));
    // Subtracting as unsigned wraps instead of overflowing; the result is read back as signed.
    const auto difference = [&](int at) {
      return static_cast<std::int32_t>(Get<std::uint32_t>(item + at) - Get<std::uint32_t>(last_ + at));
    };
    const std::int32_t dx = difference(0);
    // X is predicted by the median of its history's last differences, in context 1 for single
    // returns, else 0.
    EncodeInteger(encoder, dx_, x_medians_[m].Get(), dx, n == 1);
    x_medians_[m].Add(dx);
    const std::int32_t dy = difference(4);
    const auto kx = static_cast<std::uint32_t>(dx_.k);
    // Y's context adds X's k, rounded down to even and capped at 20, to the single-return context,
    // so it is at most 21. X's k 7 with n 1 gives 7.
    EncodeInteger(encoder, dy_, y_medians_[m].Get(), dy, (n == 1) + (kx < 20 ? kx & ~1u : 20));
    y_medians_[m].Add(dy);
    // Z is predicted by the last height at the same distance l. Its context comes from the mean of
    // X's and Y's k, rounded down to even and capped at 18, plus the single-return context.
    const auto kz = static_cast<std::uint32_t>(dx_.k + dy_.k) / 2;
    EncodeInteger(encoder, z_, heights_[l], Get<std::int32_t>(item + 8), (n == 1) + (kz < 18 ? kz & ~1u : 18));
    heights_[l] = Get<std::int32_t>(item + 8);
    // The last point is replaced only now, since every prediction above compared with it.
    std::memcpy(last_, item, 20);
  }

 private:
  // One 256-symbol model for each value of the preceding byte, made on first use.
  SymbolModel& Model(std::array<std::unique_ptr<SymbolModel>, 256>& models, std::uint8_t at) {
    if (!models[at]) models[at] = std::make_unique<SymbolModel>(256, kEncoding);
    return *models[at];
  }
  SymbolModel changed_{64, kEncoding};
  IntegerModels intensity_{16, 4, kEncoding};
  std::array<SymbolModel, 2> scan_angle_{SymbolModel(256, kEncoding), SymbolModel(256, kEncoding)};
  IntegerModels source_id_{16, 1, kEncoding};
  // Indexed by the last point's return byte, class and user data.
  std::array<std::unique_ptr<SymbolModel>, 256> flags_, classes_, users_;
  IntegerModels dx_{32, 2, kEncoding}, dy_{32, 22, kEncoding}, z_{32, 20, kEncoding};
  // Histories of X and Y differences, one per m.
  std::array<Median5, 16> x_medians_, y_medians_;
  std::array<std::uint16_t, 16> intensities_{};
  std::array<std::int32_t, 8> heights_{};
  char last_[20] = {};
};

// The difference of two GPS times' 64 bits, where 32 bits hold it.
inline std::optional<std::int32_t> Fits(std::int64_t a, std::int64_t b) {
  // Subtracting as unsigned avoids signed overflow. A difference outside 32 bits gives no value,
  // so times 2^31 or more apart must be coded another way.
  const auto difference = static_cast<std::int64_t>(static_cast<std::uint64_t>(a) - static_cast<std::uint64_t>(b));
  if (difference != static_cast<std::int32_t>(difference)) return std::nullopt;
  return static_cast<std::int32_t>(difference);
}
// The product wrapped to 32 bits, used as a prediction: 500 times a difference of 2^24 wraps
// instead of overflowing.
inline std::int32_t Times(std::int32_t a, std::int32_t b) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) * static_cast<std::uint32_t>(b));
}

// The GPS time as GPSTIME11 of version 2 codes it, or, `in_point14`, as
// POINT14 of version 3 does: without a symbol for an unchanged time, which
// it does not code.
class GpsTime11Encoder {
 public:
  // Without the unchanged symbol, every later symbol moves down by one. For version 2, first_
  // codes 0 unchanged, 1 a difference, 2 a time in full and 3 to 5 a switch; multiple_ codes
  // multiples 0 to 510, 511 unchanged, 512 in full and 513 to 515 a switch. POINT14 uses 0 to 4
  // and 0 to 514.
  explicit GpsTime11Encoder(bool in_point14 = false)
      : in_point14_(in_point14),
        first_difference_(in_point14 ? 0 : 1),
        in_full_(in_point14 ? kUnchanged : kUnchanged + 1),
        multiple_(in_full_ + 4, kEncoding),
        first_(in_point14 ? 5 : 6, kEncoding) {}
  // The first time opens sequence 0; the other three sequences start at time 0 with no difference.
  void Start(const char* first) { times_ = {Get<std::int64_t>(first), 0, 0, 0}; }
  void Write(ArithmeticEncoder& encoder, const char* item) { Write(encoder, Get<std::int64_t>(item)); }

 private:
  static constexpr std::int32_t kMax = 500, kMin = -10;
  // kUnchanged, 511, is the first symbol past the multiples' symbols 0 to 510.
  static constexpr std::uint32_t kUnchanged = kMax - kMin + 1;
  // Counts extreme multiples on the current sequence. On the fourth since its counter was last
  // cleared, this difference becomes the sequence's kept one.
  void Extreme(std::int32_t difference) {
    if (++extremes_[last_] > 3) {
      differences_[last_] = difference;
      extremes_[last_] = 0;
    }
  }
  // Codes a time in full, or a switch to the sequence it fits and then the
  // time there; `switch_base` is the first switching symbol.
  void Far(ArithmeticEncoder& encoder, SymbolModel& model, std::uint32_t switch_base, std::uint32_t full,
           std::int64_t time) {
    // A time that no 32-bit difference reaches from the current sequence tries the other three in
    // ring order. On the first one it fits, the switch symbol names the step and the time is coded
    // again there. It now fits, so this recursion goes only one level deep.
    for (unsigned i = 1; i < 4; ++i) {
      if (Fits(time, times_[(last_ + i) & 3])) {
        encoder.EncodeSymbol(model, switch_base + i);
        last_ = (last_ + i) & 3;
        Write(encoder, time);
        return;
      }
    }
    // In full, the high 32 bits are predicted by the current time's high 32 bits in context 8, and
    // the low 32 bits go raw. The time then opens a sequence in the slot after the newest,
    // overwriting the oldest of the four.
    encoder.EncodeSymbol(model, full);
    EncodeInteger(encoder, difference_, static_cast<std::int32_t>(static_cast<std::uint64_t>(times_[last_]) >> 32),
                  static_cast<std::int32_t>(static_cast<std::uint64_t>(time) >> 32), 8);
    encoder.WriteInt(static_cast<std::uint32_t>(time));
    newest_ = (newest_ + 1) & 3;
    last_ = newest_;
    differences_[last_] = 0;
    extremes_[last_] = 0;
    times_[last_] = time;
  }
  void Write(ArithmeticEncoder& encoder, std::int64_t time) {
    // A sequence with no difference yet codes through first_; the first difference found becomes
    // its kept difference.
    if (differences_[last_] == 0) {
      if (!in_point14_ && time == times_[last_]) {
        encoder.EncodeSymbol(first_, 0);
      } else if (const std::optional<std::int32_t> difference = Fits(time, times_[last_])) {
        encoder.EncodeSymbol(first_, first_difference_);
        EncodeInteger(encoder, difference_, 0, *difference, 0);
        differences_[last_] = *difference;
        extremes_[last_] = 0;
        times_[last_] = time;
      } else {
        Far(encoder, first_, first_difference_ + 1, first_difference_ + 1, time);
      }
      return;
    }
    if (!in_point14_ && time == times_[last_]) {
      encoder.EncodeSymbol(multiple_, kUnchanged);
      return;
    }
    // Once a difference is kept, a time that fits is coded as a multiple of it.
    const std::optional<std::int32_t> fits = Fits(time, times_[last_]);
    if (!fits) {
      Far(encoder, multiple_, in_full_, in_full_, time);
      return;
    }
    const std::int32_t difference = *fits, last = differences_[last_];
    // The multiple is the ratio rounded half away from zero, in float. With a kept difference of
    // 100, 249 gives 2, 250 gives 3 and −150 gives −2.
    const float ratio = static_cast<float>(difference) / static_cast<float>(last);
    const auto multiple = static_cast<std::int32_t>(ratio >= 0 ? ratio + 0.5f : ratio - 0.5f);
    // A multiple of 1 is predicted by the kept difference itself and clears the sequence's extreme
    // count.
    if (multiple == 1) {
      encoder.EncodeSymbol(multiple_, 1);
      EncodeInteger(encoder, difference_, last, difference, 1);
      extremes_[last_] = 0;
    } else if (multiple > 0 && multiple < kMax) {
      encoder.EncodeSymbol(multiple_, static_cast<std::uint32_t>(multiple));
      EncodeInteger(encoder, difference_, Times(multiple, last), difference, multiple < 10 ? 2 : 3);
    } else if (multiple >= kMax) {
      encoder.EncodeSymbol(multiple_, kMax);
      EncodeInteger(encoder, difference_, Times(kMax, last), difference, 4);
      Extreme(difference);
    } else if (multiple < 0 && multiple > kMin) {
      encoder.EncodeSymbol(multiple_, static_cast<std::uint32_t>(kMax - multiple));
      EncodeInteger(encoder, difference_, Times(multiple, last), difference, 5);
    } else if (multiple < 0) {
      encoder.EncodeSymbol(multiple_, static_cast<std::uint32_t>(kMax - kMin));
      EncodeInteger(encoder, difference_, Times(kMin, last), difference, 6);
      Extreme(difference);
    } else {
      encoder.EncodeSymbol(multiple_, 0);
      EncodeInteger(encoder, difference_, 0, difference, 7);
      Extreme(difference);
    }
    // The sequence's time moves on; its kept difference changes only through Extreme.
    times_[last_] = time;
  }

  // POINT14 codes no unchanged time: one unchanged in the sequence it
  // switched to is a difference of 0.
  bool in_point14_;
  std::uint32_t first_difference_, in_full_;  // the symbols of a difference after 0, and of a time in full
  SymbolModel multiple_, first_;
  IntegerModels difference_{32, 9, kEncoding};
  // Four sequences of time, each with its kept difference and count of extremes. last_ is the
  // sequence being coded in; newest_ is the one opened last.
  std::array<std::int64_t, 4> times_{};
  std::array<std::int32_t, 4> differences_{};
  std::array<int, 4> extremes_{};
  unsigned last_ = 0, newest_ = 0;
};

// RGB12 of version 2 for three 16-bit channels. A mask says which low and high bytes changed: bits
// 0 and 1 for red, 2 and 3 for green, 4 and 5 for blue. Bit 6 is set when the channels are not all
// equal. Red's byte differences are coded from its last value. Green and blue are predicted from
// their last values moved by red's change, and are coded only with bit 6.
class Rgb12Encoder {
 public:
  void Start(const char* first) { std::memcpy(last_, first, 6); }
  void Write(ArithmeticEncoder& encoder, const char* item) {
    std::uint16_t rgb[3];
    std::memcpy(rgb, item, 6);
    const auto lo = [](std::uint16_t v) { return static_cast<int>(v & 0xFF); };
    const auto hi = [](std::uint16_t v) { return static_cast<int>(v >> 8); };
    const auto clamp = [](int v) { return std::clamp(v, 0, 255); };
    // A difference modulo 256, as the symbol.
    const auto fold = [](int v) { return static_cast<std::uint32_t>(static_cast<std::uint8_t>(v)); };
    std::uint32_t used = 0;
    for (int i = 0; i < 3; ++i) {
      used |= (lo(last_[i]) != lo(rgb[i])) << (2 * i) | (hi(last_[i]) != hi(rgb[i])) << (2 * i + 1);
    }
    used |= (rgb[0] != rgb[1] || rgb[0] != rgb[2]) << 6;
    encoder.EncodeSymbol(used_, used);
    int low = 0, high = 0;
    if (used & 1) {
      low = lo(rgb[0]) - lo(last_[0]);
      encoder.EncodeSymbol(differences_[0], fold(low));
    }
    if (used & 2) {
      high = hi(rgb[0]) - hi(last_[0]);
      encoder.EncodeSymbol(differences_[1], fold(high));
    }
    if (used & 64) {
      // Green's low byte is predicted by its last value plus red's change, kept within 0 to 255:
      // red going from 10 to 14 with a last green of 253 predicts 255.
      if (used & 4) encoder.EncodeSymbol(differences_[2], fold(lo(rgb[1]) - clamp(low + lo(last_[1]))));
      if (used & 16) {
        // Blue's prediction moves by the mean of red's and green's changes, truncated toward zero:
        // changes of 4 and 1 give 2.
        low = (low + lo(rgb[1]) - lo(last_[1])) / 2;
        encoder.EncodeSymbol(differences_[4], fold(lo(rgb[2]) - clamp(low + lo(last_[2]))));
      }
      if (used & 8) encoder.EncodeSymbol(differences_[3], fold(hi(rgb[1]) - clamp(high + hi(last_[1]))));
      if (used & 32) {
        high = (high + hi(rgb[1]) - hi(last_[1])) / 2;
        encoder.EncodeSymbol(differences_[5], fold(hi(rgb[2]) - clamp(high + hi(last_[2]))));
      }
    }
    std::memcpy(last_, rgb, 6);
  }

 private:
  SymbolModel used_{128, kEncoding};
  std::array<SymbolModel, 6> differences_{SymbolModel(256, kEncoding), SymbolModel(256, kEncoding),
                                          SymbolModel(256, kEncoding), SymbolModel(256, kEncoding),
                                          SymbolModel(256, kEncoding), SymbolModel(256, kEncoding)};
  std::uint16_t last_[3] = {};
};

// Extra bytes of version 2: each byte, by its place, has its own 256-symbol model and is coded as
// its difference from the last point's byte, modulo 256.
class BytesEncoder {
 public:
  explicit BytesEncoder(std::size_t count) : last_(count) {
    for (std::size_t i = 0; i < count; ++i) models_.emplace_back(256, kEncoding);
  }
  void Start(const char* first) { std::memcpy(last_.data(), first, last_.size()); }
  void Write(ArithmeticEncoder& encoder, const char* item) {
    for (std::size_t i = 0; i < last_.size(); ++i) {
      encoder.EncodeSymbol(models_[i], static_cast<std::uint8_t>(item[i] - last_[i]));
    }
    std::memcpy(last_.data(), item, last_.size());
  }

 private:
  std::vector<SymbolModel> models_;
  std::vector<char> last_;
};

// The items of version 1, as the first LASzip releases compress them.
class Point10V1Encoder {
 public:
  void Start(const char* first) { std::memcpy(last_, first, 20); }
  // Version 1 codes the coordinates first, then the mask and the changed fields.
  void Write(ArithmeticEncoder& encoder, const char* item) {
    const auto byte = [](const char* p, int at) { return static_cast<std::uint8_t>(p[at]); };
    const auto difference = [&](int at) {
      return static_cast<std::int32_t>(Get<std::uint32_t>(item + at) - Get<std::uint32_t>(last_ + at));
    };
    const std::int32_t dx = difference(0), dy = difference(4);
    // X is predicted by the median of the last three X differences, zeros at first.
    EncodeInteger(encoder, dx_, Median(x_), dx);
    const auto kx = static_cast<std::uint32_t>(dx_.k);
    // Y's context is X's k, capped at 19.
    EncodeInteger(encoder, dy_, Median(y_), dy, kx < 19 ? kx : 19);
    const std::uint32_t k = (kx + static_cast<std::uint32_t>(dy_.k)) / 2;
    // Z is predicted by the last Z, its context the mean of both k capped at 19.
    EncodeInteger(encoder, z_, Get<std::int32_t>(last_ + 8), Get<std::int32_t>(item + 8), k < 19 ? k : 19);
    // Mask bits here: 32 intensity, 16 the return byte, 8 class, 4 angle, 2 user data, 1 source.
    const std::uint32_t changed =
        (Get<std::uint16_t>(last_ + 12) != Get<std::uint16_t>(item + 12)) << 5 |
        (byte(last_, 14) != byte(item, 14)) << 4 | (byte(last_, 15) != byte(item, 15)) << 3 |
        (byte(last_, 16) != byte(item, 16)) << 2 | (byte(last_, 17) != byte(item, 17)) << 1 |
        (Get<std::uint16_t>(last_ + 18) != Get<std::uint16_t>(item + 18));
    encoder.EncodeSymbol(changed_, changed);
    if (changed & 32) EncodeInteger(encoder, intensity_, Get<std::uint16_t>(last_ + 12), Get<std::uint16_t>(item + 12));
    if (changed & 16) encoder.EncodeSymbol(Model(flags_, byte(last_, 14)), byte(item, 14));
    if (changed & 8) encoder.EncodeSymbol(Model(classes_, byte(last_, 15)), byte(item, 15));
    // The angle is coded as an integer from the last angle, in context 1 when the mean k is below
    // 3.
    if (changed & 4) EncodeInteger(encoder, scan_angle_, byte(last_, 16), byte(item, 16), k < 3);
    if (changed & 2) encoder.EncodeSymbol(Model(users_, byte(last_, 17)), byte(item, 17));
    if (changed & 1) EncodeInteger(encoder, source_id_, Get<std::uint16_t>(last_ + 18), Get<std::uint16_t>(item + 18));
    // The three latest differences form a ring; next_ is the slot to overwrite.
    x_[next_] = dx;
    y_[next_] = dy;
    next_ = (next_ + 1) % 3;
    std::memcpy(last_, item, 20);
  }

 private:
  static std::int32_t Median(std::array<std::int32_t, 3> values) {
    std::sort(values.begin(), values.end());
    return values[1];
  }
  SymbolModel& Model(std::array<std::unique_ptr<SymbolModel>, 256>& models, std::uint8_t at) {
    if (!models[at]) models[at] = std::make_unique<SymbolModel>(256, kEncoding);
    return *models[at];
  }
  IntegerModels dx_{32, 1, kEncoding}, dy_{32, 20, kEncoding}, z_{32, 20, kEncoding};
  SymbolModel changed_{64, kEncoding};
  IntegerModels intensity_{16, 1, kEncoding}, scan_angle_{8, 2, kEncoding}, source_id_{16, 1, kEncoding};
  std::array<std::unique_ptr<SymbolModel>, 256> flags_, classes_, users_;
  std::array<std::int32_t, 3> x_{}, y_{};
  std::size_t next_ = 0;
  char last_[20] = {};
};

// Version 1's GPS time keeps one difference. none_ codes while there is none (0 unchanged, 1
// difference, 2 in full); multiple_ codes after that (0 to 509 multiples, 510 in full, 511
// unchanged). A time in full is its low and then its high 32 bits, raw.
class GpsTime11V1Encoder {
 public:
  void Start(const char* first) { last_ = Get<std::int64_t>(first); }
  void Write(ArithmeticEncoder& encoder, const char* item) {
    const auto time = Get<std::int64_t>(item);
    // Equal times are a change of 0; other times not reached by 32 bits have no change.
    const std::optional<std::int32_t> change = time == last_ ? std::optional<std::int32_t>(0) : Fits(time, last_);
    const auto in_full = [&](SymbolModel& model, std::uint32_t symbol) {
      encoder.EncodeSymbol(model, symbol);
      encoder.WriteInt(static_cast<std::uint32_t>(time));
      encoder.WriteInt(static_cast<std::uint32_t>(static_cast<std::uint64_t>(time) >> 32));
    };
    if (kept_ == 0) {
      if (!change) {
        in_full(none_, 2);
      } else if (*change == 0) {
        encoder.EncodeSymbol(none_, 0);
      } else {
        encoder.EncodeSymbol(none_, 1);
        EncodeInteger(encoder, change_, 0, *change, 0);
        // The first difference becomes the kept one.
        kept_ = *change;
      }
    } else if (!change) {
      in_full(multiple_, kMax + 1);
    } else if (*change == 0) {
      encoder.EncodeSymbol(multiple_, kMax + 2);
    } else {
      // The ratio plus a half, truncated. With a kept 100, 149 gives 1 and 150 gives 2. Anything
      // under a half, negatives included, gives 0, and 509 or more is capped at 509.
      const float ratio = static_cast<float>(*change) / static_cast<float>(kept_) + 0.5f;
      const std::int32_t multiple = ratio >= kMax ? kMax : ratio < 1 ? 0 : static_cast<std::int32_t>(ratio);
      encoder.EncodeSymbol(multiple_, static_cast<std::uint32_t>(multiple));
      if (multiple == 1) {
        EncodeInteger(encoder, change_, kept_, *change, 1);
        kept_ = *change;
        extremes_ = 0;
      } else if (multiple == 0) {
        // Multiple 0 is predicted by a quarter of the kept difference, truncated, and counts as an
        // extreme.
        EncodeInteger(encoder, change_, kept_ / 4, *change, 2);
        Extreme(*change);
      } else {
        // Contexts are 3 below 10, 4 below 50, else 5; of these multiples, only the cap counts as
        // an extreme.
        EncodeInteger(encoder, change_, Times(multiple, kept_), *change, multiple < 10 ? 3 : multiple < 50 ? 4 : 5);
        if (multiple == kMax) Extreme(*change);
      }
    }
    last_ = time;
  }

 private:
  static constexpr std::int32_t kMax = 509;
  // On the fourth extreme since the count was last cleared, the kept difference becomes this
  // change.
  void Extreme(std::int32_t change) {
    if (++extremes_ > 3) {
      kept_ = change;
      extremes_ = 0;
    }
  }
  SymbolModel multiple_{kMax + 3, kEncoding}, none_{3, kEncoding};
  IntegerModels change_{32, 6, kEncoding};
  std::int64_t last_ = 0;
  std::int32_t kept_ = 0;
  int extremes_ = 0;
};

// RGB12 of version 1: a mask of which of the six bytes changed, then each changed byte as an
// integer from its last value, with the byte's place as context.
class Rgb12V1Encoder {
 public:
  void Start(const char* first) { std::memcpy(last_, first, 6); }
  void Write(ArithmeticEncoder& encoder, const char* item) {
    std::uint32_t changed = 0;
    for (std::uint32_t b = 0; b < 6; ++b) changed |= (last_[b] != item[b]) << b;
    encoder.EncodeSymbol(changed_, changed);
    for (std::uint32_t b = 0; b < 6; ++b) {
      if (changed >> b & 1) {
        EncodeInteger(encoder, bytes_, static_cast<std::uint8_t>(last_[b]), static_cast<std::uint8_t>(item[b]), b);
      }
    }
    std::memcpy(last_, item, 6);
  }

 private:
  SymbolModel changed_{64, kEncoding};
  IntegerModels bytes_{8, 6, kEncoding};
  char last_[6] = {};
};

// Extra bytes of version 1: every byte, changed or not, is coded as an integer from its last
// value, with its place as context.
class BytesV1Encoder {
 public:
  explicit BytesV1Encoder(std::size_t count) : bytes_(8, static_cast<std::uint32_t>(count), kEncoding), last_(count) {}
  void Start(const char* first) { std::memcpy(last_.data(), first, last_.size()); }
  void Write(ArithmeticEncoder& encoder, const char* item) {
    for (std::uint32_t i = 0; i < last_.size(); ++i) {
      EncodeInteger(encoder, bytes_, static_cast<std::uint8_t>(last_[i]), static_cast<std::uint8_t>(item[i]), i);
    }
    std::memcpy(last_.data(), item, last_.size());
  }

 private:
  IntegerModels bytes_;
  std::vector<char> last_;
};

// An item's encoder of version 1 or 2.
template <typename Version1, typename Version2>
class ItemEncoder {
 public:
  // Version 1 makes the first type and any other version the second; both take the same
  // constructor arguments. Start and Write go to whichever was made.
  template <typename... Arguments>
  ItemEncoder(std::uint16_t version, Arguments... arguments)
      : encoder_(version == 1 ? Either(std::in_place_index<0>, arguments...)
                              : Either(std::in_place_index<1>, arguments...)) {}
  void Start(const char* first) {
    std::visit([&](auto& encoder) { encoder.Start(first); }, encoder_);
  }
  void Write(ArithmeticEncoder& encoder, const char* item) {
    std::visit([&](auto& chosen) { chosen.Write(encoder, item); }, encoder_);
  }

 private:
  using Either = std::variant<Version1, Version2>;
  Either encoder_;
};

}  // namespace laz_detail

// The version of each item, as the LASzip record lists it.
struct LazVersions {
  // Version 1 picks the first releases' encoders; any other value picks version 2's.
  std::uint16_t point = 2, time = 2, rgb = 2, bytes = 2;  // POINT10, GPSTIME11, RGB12, BYTE
};

namespace laz_detail {

// A chunk of the pointwise compressor: the first record as it is, then the
// others' items in one stream.
inline std::string CompressChunk(int format, std::size_t record_length, const std::vector<std::string>& records,
                                 const LazVersions& versions) {
  // Formats 1 and 3 carry a GPS time at 20. Formats from 2 on carry colour, at 28 after a time,
  // else at 20. Bytes beyond the format's base length are extra.
  const bool time = format == 1 || format == 3, colour = format >= 2;
  const std::size_t base = kLasRecordSizes[static_cast<std::size_t>(format)];
  const std::size_t rgb_at = time ? 28 : 20;
  ItemEncoder<Point10V1Encoder, Point10Encoder> point(versions.point);
  ItemEncoder<GpsTime11V1Encoder, GpsTime11Encoder> gps(versions.time);
  ItemEncoder<Rgb12V1Encoder, Rgb12Encoder> rgb(versions.rgb);
  // Its count is 0 when there are no extra bytes, and then it is not used.
  ItemEncoder<BytesV1Encoder, BytesEncoder> extra(versions.bytes, record_length - base);
  ArithmeticEncoder encoder;
  // records must not be empty. The first is copied raw and seeds every item's last values before
  // the others are written.
  std::string chunk = records.front();
  point.Start(chunk.data());
  if (time) gps.Start(chunk.data() + 20);
  if (colour) rgb.Start(chunk.data() + rgb_at);
  if (record_length > base) extra.Start(chunk.data() + base);
  // Items are interleaved in one stream, point by point, in the record's order.
  for (std::size_t i = 1; i < records.size(); ++i) {
    const char* record = records[i].data();
    point.Write(encoder, record);
    if (time) gps.Write(encoder, record + 20);
    if (colour) rgb.Write(encoder, record + rgb_at);
    if (record_length > base) extra.Write(encoder, record + base);
  }
  // The raw first record, then the finished stream.
  return chunk + encoder.Finish();
}

// The layered chunked compressor's items of version 3, POINT14, RGB14,
// RGBNIR14 and BYTE14, as LASzip writes them: each layer is a stream of its
// own, written empty where its field does not change within the chunk (the
// returns with X and Y, and Z, always), and each scanner channel's points
// are coded with models and predictions of their own.
class LayeredChunkEncoder {
 public:
  // Layers come in order: the nine of POINT14, then RGB with formats 7 and 8, near infrared with
  // 8, and one per extra byte. Format 8 with 2 extra bytes puts RGB at 9, near infrared at 10 and
  // the bytes at 11 and 12, making 13 layers. These indices rely on the members being initialised
  // in their declared order.
  LayeredChunkEncoder(int format, std::size_t record_length)
      : rgb_at_(format >= 7 ? 30 : 0),
        nir_(format == 8),
        extra_at_(kLasRecordSizes[static_cast<std::size_t>(format)]),
        extra_(record_length - extra_at_),
        rgb_layer_(kPoint14Layers),
        nir_layer_(rgb_layer_ + (rgb_at_ != 0)),
        bytes_layer_(nir_layer_ + nir_),
        layers_(bytes_layer_ + extra_),
        changed_(layers_.size(), false) {}

  std::string Compress(const std::vector<std::string>& records) {
    const std::string& first = records.front();
    // The first record sets both the channel and the tail's context from bits 4 and 5 of byte 15,
    // and is kept raw.
    current_ = tail_current_ = (static_cast<std::uint8_t>(first[15]) >> 4) & 3;
    channels_[current_] = std::make_unique<Channel>(first);
    tails_[current_] = std::make_unique<Tail>(first.substr(30), extra_);
    for (std::size_t i = 1; i < records.size(); ++i) Write(records[i]);
    // The chunk's head: its point count, then each layer's size in bytes, 4 bytes each.
    std::string sizes(4, '\0'), bytes;
    detail::Put<std::uint32_t>(sizes, 0, static_cast<std::uint32_t>(records.size()));
    for (std::size_t i = 0; i < layers_.size(); ++i) {
      // X/Y and Z are always written. Any other layer whose field never changed in the chunk is
      // written empty, and what was coded into it is dropped.
      const std::string layer = i <= kZ || changed_[i] ? layers_[i].Finish() : "";
      sizes.append(4, '\0');
      detail::Put<std::uint32_t>(sizes, sizes.size() - 4, static_cast<std::uint32_t>(layer.size()));
      bytes += layer;
    }
    // Raw first record, then the head, then the layers.
    return first + sizes + bytes;
  }

 private:
  // The POINT14 layers; kPoint14Layers counts them.
  enum Layer : std::size_t { kXY, kZ, kClass, kFlags, kIntensity, kAngle, kUser, kSource, kTime, kPoint14Layers };

  // A channel's context: its last 30-byte POINT14 record, its models and its predictions. A
  // channel first switched to is made from the last record of the channel before, so its heights
  // and intensities start at that record's.
  struct Channel {
    explicit Channel(const std::string& record) : last(record.substr(0, 30)), time(true) {
      heights.fill(Get<std::int32_t>(record.data() + 8));
      intensities.fill(Get<std::uint16_t>(record.data() + 12));
      time.Start(record.data() + 22);
    }
    SymbolModel& Lazy(std::array<std::unique_ptr<SymbolModel>, 64>& models, std::size_t at, std::uint32_t symbols) {
      if (!models[at]) models[at] = std::make_unique<SymbolModel>(symbols, kEncoding);
      return *models[at];
    }
    std::string last;
    // Whether this channel's last point changed the time; it feeds the next point's kind.
    bool time_changed = false;
    // Eight change-mask models, one per kind.
    std::array<SymbolModel, 8> changes{SymbolModel(128, kEncoding), SymbolModel(128, kEncoding),
                                       SymbolModel(128, kEncoding), SymbolModel(128, kEncoding),
                                       SymbolModel(128, kEncoding), SymbolModel(128, kEncoding),
                                       SymbolModel(128, kEncoding), SymbolModel(128, kEncoding)};
    // channel_step codes the step forward to the new channel, 1 to 3 as 0 to 2; return_step codes
    // return numbers that moved by more than one.
    SymbolModel channel_step{3, kEncoding}, return_step{13, kEncoding};
    // Made on first use, indexed by a previous value or a context.
    std::array<std::unique_ptr<SymbolModel>, 64> returns, return_numbers, classes, flags, users;
    IntegerModels dx{32, 2, kEncoding}, dy{32, 22, kEncoding}, z{32, 20, kEncoding};
    // X and Y histories, indexed by the step history and whether the time changed.
    std::array<Median5, 12> x_medians, y_medians;
    std::array<std::int32_t, 8> heights{};
    IntegerModels intensity{16, 4, kEncoding}, angle{16, 2, kEncoding}, source{16, 1, kEncoding};
    std::array<std::uint16_t, 8> intensities{};
    // Coded without an unchanged symbol, since only changed times reach it.
    GpsTime11Encoder time;
  };
  // The items after POINT14 change context as LASzip passes it: to the
  // channel a point switches to, else to channel 0; into a context that
  // had started they carry the last values of the one before.
  struct Tail {
    Tail(const std::string& values, std::size_t extra) : last(values) {
      for (std::size_t i = 0; i < extra; ++i) bytes.emplace_back(256, kEncoding);
    }
    // last holds the record from byte 30 on: colour at 0, near infrared at 6, the extra bytes
    // after.
    std::string last;  // from the colour on
    Rgb12Encoder rgb;
    SymbolModel nir_used{4, kEncoding}, nir_low{256, kEncoding}, nir_high{256, kEncoding};
    std::vector<SymbolModel> bytes;
  };

  void Write(const std::string& record) {
    const auto byte = [](const std::string& r, std::size_t at) { return static_cast<unsigned>(static_cast<std::uint8_t>(r[at])); };
    Channel* channel = channels_[current_].get();
    // The mask's model is chosen by the current channel's last point: add 1 when its return number
    // was 1, 2 when its number reached its count, and 4 when its time changed.
    const unsigned last_r0 = byte(channel->last, 14) & 15, last_n0 = byte(channel->last, 14) >> 4;
    const unsigned kind = (last_r0 == 1) + (last_r0 >= last_n0 ? 2u : 0u) + (channel->time_changed ? 4u : 0u);
    const unsigned to = (byte(record, 15) >> 4) & 3;
    // Fields are compared with the last point of the channel switched to if that channel exists,
    // else with the current channel's.
    const std::string& before = to != current_ && channels_[to] ? channels_[to]->last : channel->last;
    const bool source_changed = Get<std::uint16_t>(record.data() + 20) != Get<std::uint16_t>(before.data() + 20);
    const bool time_changed = record.compare(22, 8, before, 22, 8) != 0;
    const bool angle_changed = Get<std::int16_t>(record.data() + 18) != Get<std::int16_t>(before.data() + 18);
    const unsigned last_r = byte(before, 14) & 15, last_n = byte(before, 14) >> 4;
    const unsigned r = byte(record, 14) & 15, n = byte(record, 14) >> 4;
    // Mask bits: 64 a channel switch, 32 source, 16 time, 8 angle, 4 number of returns.
    std::uint32_t changes = (to != current_) << 6 | source_changed << 5 | time_changed << 4 | angle_changed << 3 |
                            (n != last_n) << 2;
    // The low two bits: 1 for a return number one up, 2 for one down, both modulo 16, 3 for any
    // other change. A last 15 followed by 0 gives 1.
    if (r != last_r) changes |= r == ((last_r + 1) & 15) ? 1 : r == ((last_r + 15) & 15) ? 2 : 3;
    ArithmeticEncoder& xy = layers_[kXY];
    xy.EncodeSymbol(channel->changes[kind], changes);
    const unsigned current_before = current_;
    if (to != current_) {
      // (to − current) modulo 4, less 1: going from channel 3 to 1 gives 1.
      xy.EncodeSymbol(channel->channel_step, (to + 3 - current_) & 3);
      // A new channel starts from the current channel's last record.
      if (!channels_[to]) channels_[to] = std::make_unique<Channel>(channel->last);
      current_ = to;
      channel = channels_[to].get();
    }
    std::string& last = channel->last;
    // The number of returns, its model chosen by the last number of returns.
    if (changes & 4) xy.EncodeSymbol(channel->Lazy(channel->returns, last_n, 16), n);
    if ((changes & 3) == 3) {
      if (time_changed) {
        // With the time changed, the new return number is coded whole, its model chosen by the
        // last number.
        xy.EncodeSymbol(channel->Lazy(channel->return_numbers, last_r, 16), r);
      } else {
        const int step = static_cast<int>(r) - static_cast<int>(last_r);
        // Otherwise it is the step r − last_r less 2, modulo 16, in 0 to 12: from 3 to 7 gives 2,
        // from 7 to 3 gives 10.
        xy.EncodeSymbol(channel->return_step, static_cast<std::uint32_t>(step > 1 ? step - 2 : step + 14));
      }
    }
    const std::size_t history = std::size_t{LazStepHistory(n, r)} << 1 | time_changed;
    // For the new point: add 1 when it is return 1, 2 when it is the last return; 3 means both.
    const unsigned cpr = (r == 1) + (r >= n ? 2u : 0u);
    const auto step = [&](std::size_t at) {
      return static_cast<std::int32_t>(Get<std::uint32_t>(record.data() + at) - Get<std::uint32_t>(last.data() + at));
    };
    const std::int32_t dx = step(0), dy = step(4);
    // The same scheme as POINT10 of version 2, kept per channel and per history.
    EncodeInteger(xy, channel->dx, channel->x_medians[history].Get(), dx, n == 1);
    channel->x_medians[history].Add(dx);
    const auto kx = static_cast<std::uint32_t>(channel->dx.k);
    EncodeInteger(xy, channel->dy, channel->y_medians[history].Get(), dy, (n == 1) + std::min(kx & ~1u, 20u));
    channel->y_medians[history].Add(dy);
    const auto kz = static_cast<std::uint32_t>(channel->dx.k + channel->dy.k) / 2;
    // The height is chosen by the distance between n and r, capped at 7.
    std::int32_t& height = channel->heights[std::min(n > r ? n - r : r - n, 7u)];
    EncodeInteger(layers_[kZ], channel->z, height, Get<std::int32_t>(record.data() + 8), (n == 1) + std::min(kz & ~1u, 18u));
    height = Get<std::int32_t>(record.data() + 8);

    // The class context is the last class's low 5 bits with a bit for a single return, so at most
    // 63.
    const std::size_t class_context = (byte(last, 16) & 0x1F) << 1 | (cpr == 3);
    Code(kClass, byte(record, 16), byte(last, 16), channel->Lazy(channel->classes, class_context, 256));
    // The flags as one value: the classification flags (low four bits of byte 15) and the scan
    // direction (bit 6) moved to bit 4. The channel and edge bits are left out.
    const auto flags = [&](const std::string& r) { return (byte(r, 15) & 15) | (byte(r, 15) >> 6) << 4; };
    Code(kFlags, flags(record), flags(last), channel->Lazy(channel->flags, flags(last), 64));
    const auto intensity = Get<std::uint16_t>(record.data() + 12);
    // Intensity is always coded, predicted from the last of 8 histories chosen by cpr and whether
    // the time changed. Its layer is kept once it differs from the last point's.
    changed_[kIntensity] = changed_[kIntensity] || intensity != Get<std::uint16_t>(last.data() + 12);
    std::uint16_t& predicted = channel->intensities[cpr << 1 | time_changed];
    EncodeInteger(layers_[kIntensity], channel->intensity, predicted, intensity, cpr);
    predicted = intensity;
    // Angle, source and time are coded only where the mask says they changed.
    if (angle_changed) {
      changed_[kAngle] = true;
      EncodeInteger(layers_[kAngle], channel->angle, Get<std::int16_t>(last.data() + 18),
                    Get<std::int16_t>(record.data() + 18), time_changed);
    }
    // The user data's model is chosen by a quarter of the last user data, 0 to 63.
    Code(kUser, byte(record, 17), byte(last, 17), channel->Lazy(channel->users, byte(last, 17) / 4, 256));
    if (source_changed) {
      changed_[kSource] = true;
      EncodeInteger(layers_[kSource], channel->source, Get<std::uint16_t>(last.data() + 20),
                    Get<std::uint16_t>(record.data() + 20));
    }
    if (time_changed) {
      changed_[kTime] = true;
      channel->time.Write(layers_[kTime], record.data() + 22);
    }
    channel->time_changed = time_changed;
    // The channel's last record is replaced only now, since all predictions above used it.
    last = record.substr(0, 30);
    // The tail context is the channel switched to at this point, else 0: a point moving to channel
    // 2 codes its colour in context 2, and the next point on channel 2 in context 0.
    if (record.size() > 30) WriteTail(to != current_before ? to : 0, record.substr(30));
  }

  // On a change of context, `last` keeps pointing at the previous context's values, unless the
  // context is new and made here from those values; then it points at the new copy. The coded
  // values are stored into it at the end.
  void WriteTail(unsigned context, const std::string& values) {
    const auto byte = [](const std::string& r, std::size_t at) { return static_cast<unsigned>(static_cast<std::uint8_t>(r[at])); };
    std::string* last = &tails_[tail_current_]->last;
    if (context != tail_current_) {
      tail_current_ = context;
      if (!tails_[context]) {
        tails_[context] = std::make_unique<Tail>(*last, extra_);
        last = &tails_[context]->last;
      }
    }
    Tail& tail = *tails_[tail_current_];
    if (rgb_at_ != 0) {
      changed_[rgb_layer_] = changed_[rgb_layer_] || values.compare(0, 6, *last, 0, 6) != 0;
      // The colour encoder restarts from `last` for each point, so it predicts from the same
      // values as the bytes below.
      tail.rgb.Start(last->data());
      tail.rgb.Write(layers_[rgb_layer_], values.data());
    }
    if (nir_) {
      // Near infrared: a mask of its low and high byte changes, then each changed byte's
      // difference modulo 256.
      const std::uint32_t used = (byte(values, 6) != byte(*last, 6)) | (byte(values, 7) != byte(*last, 7)) << 1;
      changed_[nir_layer_] = changed_[nir_layer_] || used != 0;
      ArithmeticEncoder& encoder = layers_[nir_layer_];
      encoder.EncodeSymbol(tail.nir_used, used);
      if (used & 1) encoder.EncodeSymbol(tail.nir_low, (byte(values, 6) - byte(*last, 6)) & 0xFF);
      if (used & 2) encoder.EncodeSymbol(tail.nir_high, (byte(values, 7) - byte(*last, 7)) & 0xFF);
    }
    for (std::size_t i = 0; i < extra_; ++i) {
      // Extra byte i's place in the tail, which starts at byte 30 of the record.
      const std::size_t at = extra_at_ - 30 + i;
      changed_[bytes_layer_ + i] = changed_[bytes_layer_ + i] || values[at] != (*last)[at];
      layers_[bytes_layer_ + i].EncodeSymbol(tail.bytes[i], (byte(values, at) - byte(*last, at)) & 0xFF);
    }
    *last = values;
  }

  // A field coded as a symbol, always; its layer is kept where it changed.
  void Code(std::size_t layer, unsigned value, unsigned before, SymbolModel& model) {
    changed_[layer] = changed_[layer] || value != before;
    layers_[layer].EncodeSymbol(model, value);
  }

  // 30 with colour; 0 marks none.
  std::size_t rgb_at_;
  bool nir_;
  std::size_t extra_at_, extra_;
  std::size_t rgb_layer_, nir_layer_, bytes_layer_;
  std::vector<ArithmeticEncoder> layers_;
  // Which layers saw a change in the chunk.
  std::vector<bool> changed_;
  // Up to four channels and tail contexts, made on first use; current_ and tail_current_ are the
  // ones in use.
  std::array<std::unique_ptr<Channel>, 4> channels_;
  unsigned current_ = 0;
  std::array<std::unique_ptr<Tail>, 4> tails_;
  unsigned tail_current_ = 0;
};

}  // namespace laz_detail

// A chunk_size that takes each chunk's points from chunk_points.
inline constexpr std::uint32_t kLazVariableChunks = 0xFFFFFFFF;

struct LazFile {
  LasFile las;                        // the header's fields; its points are not written
  std::vector<std::string> records;   // the point records, of the format's length (las.record_length)
  std::uint32_t chunk_size = 50'000;  // or kLazVariableChunks
  std::vector<std::size_t> chunk_points;  // with variable chunks: the points of each
  enum class Table { kAfterChunks, kOffsetAtEnd, kNone };
  Table table = Table::kAfterChunks;
  std::uint16_t compressor = 2;  // 1: one chunk, without a table's offset
  std::uint16_t coder = 0;
  LazVersions versions;          // the items are compressed as
  int format_bits = 0x80;        // what marks the format as compressed
  // The items as the LASzip record lists them: type, size, version; else
  // those of the format.
  std::optional<std::vector<std::array<std::uint16_t, 3>>> items;
  bool laszip_record = true;
  // What the chunk table says, where it is to say other than the truth.
  std::uint32_t table_version = 0;
  std::optional<std::vector<std::size_t>> table_points, table_bytes;
  std::string vlrs_before;  // other variable length records before LASzip's
};

// The LASzip record's bytes, with its header.
inline std::string LaszipRecord(const LazFile& file) {
  const int format = file.las.format;
  // The header's record length, else the format's.
  const std::size_t length = file.las.record_length.value_or(kLasRecordSizes[static_cast<std::size_t>(format)]);
  std::vector<std::array<std::uint16_t, 3>> items;
  if (file.items) {
    items = *file.items;
  } else {
    const std::size_t base = kLasRecordSizes[static_cast<std::size_t>(format)];
    // Formats 6 and up: POINT14 (type 10, 30 bytes), RGB14 (11) with format 7, RGBNIR14 (12) with
    // 8, and BYTE14 (14) for extra bytes, all version 3.
    if (format >= 6) {
      items.push_back({10, 30, 3});
      if (format == 7) items.push_back({11, 6, 3});
      if (format == 8) items.push_back({12, 8, 3});
      if (length > base) items.push_back({14, static_cast<std::uint16_t>(length - base), 3});
    } else {
      // Otherwise POINT10 (6), GPSTIME11 (7), RGB12 (8) and BYTE (0), each in its chosen version.
      const LazVersions& versions = file.versions;
      items.push_back({6, 20, versions.point});
      if (format == 1 || format == 3) items.push_back({7, 8, versions.time});
      if (format >= 2) items.push_back({8, 6, versions.rgb});
      if (length > base) items.push_back({0, static_cast<std::uint16_t>(length - base), versions.bytes});
    }
  }
  // 34 bytes, then 6 for each item.
  std::string body(34 + 6 * items.size(), '\0');
  detail::Put<std::uint16_t>(body, 0, file.compressor);
  detail::Put<std::uint16_t>(body, 2, file.coder);
  // Bytes 4 and 5 hold 3 and 4, and the 16 bits at 6 hold 3; bytes 8 to 11 stay zero.
  body[4] = 3;
  body[5] = 4;
  detail::Put<std::uint16_t>(body, 6, 3);
  // The chunk size at 12, −1 in both 64-bit fields at 16 and 24, and the item count at 32.
  detail::Put<std::uint32_t>(body, 12, file.chunk_size);
  detail::Put<std::int64_t>(body, 16, -1);
  detail::Put<std::int64_t>(body, 24, -1);
  detail::Put<std::uint16_t>(body, 32, static_cast<std::uint16_t>(items.size()));
  for (std::size_t i = 0; i < items.size(); ++i) {
    for (std::size_t j = 0; j < 3; ++j) detail::Put<std::uint16_t>(body, 34 + 6 * i + 2 * j, items[i][j]);
  }
  // The LAS record header, 54 bytes: two reserved, the user id at 2, the record id at 18, the
  // body's length at 20 and the description at 22.
  std::string header(54, '\0');
  header.replace(2, 14, "laszip encoded");
  detail::Put<std::uint16_t>(header, 18, 22204);
  detail::Put<std::uint16_t>(header, 20, static_cast<std::uint16_t>(body.size()));
  header.replace(22, 19, "by the ptconv tests");
  return header + body;
}

// The chunks' sizes in points.
inline std::vector<std::size_t> ChunkPoints(const LazFile& file) {
  // Variable chunks use chunk_points as given.
  if (file.chunk_size == kLazVariableChunks) return file.chunk_points;
  std::vector<std::size_t> points;
  // A chunk size of 0, which no reader takes, writes one chunk.
  const std::size_t size = file.compressor == 1 || file.chunk_size == 0 ? file.records.size() : file.chunk_size;
  // Chunks of `size`, the last taking the rest: 120 records in chunks of 50 make 50, 50 and 20. No
  // records make no chunks.
  for (std::size_t at = 0; at < file.records.size(); at += size) points.push_back(std::min(size, file.records.size() - at));
  return points;
}

// The chunk table of chunks of `points` and `bytes`: of no chunks, its
// version and count alone, as LASzip writes it.
inline std::string ChunkTable(bool variable, const std::vector<std::size_t>& points,
                              const std::vector<std::size_t>& bytes, std::uint32_t version = 0) {
  // The head: the version, and the chunk count taken from bytes.size().
  std::string table(8, '\0');
  detail::Put<std::uint32_t>(table, 0, version);
  detail::Put<std::uint32_t>(table, 4, static_cast<std::uint32_t>(bytes.size()));
  if (bytes.empty()) return table;
  ArithmeticEncoder encoder;
  IntegerModels models(32, 2, SymbolModel::Use::kEncoding);
  // For each chunk: with variable chunks its point count (context 0), then its byte size (context
  // 1). Each is predicted by the chunk before's, the first by 0, so sizes 1000 and 1200 code as
  // 1000 and 200. One set of models serves all.
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (variable) {
      EncodeInteger(encoder, models, i > 0 ? static_cast<std::int32_t>(points[i - 1]) : 0,
                    static_cast<std::int32_t>(points[i]), 0);
    }
    EncodeInteger(encoder, models, i > 0 ? static_cast<std::int32_t>(bytes[i - 1]) : 0,
                  static_cast<std::int32_t>(bytes[i]), 1);
  }
  return table + encoder.Finish();
}

// The compressed chunks, each one's bytes.
inline std::vector<std::string> CompressedChunks(const LazFile& file) {
  const int format = file.las.format;
  const std::size_t length = file.las.record_length.value_or(kLasRecordSizes[static_cast<std::size_t>(format)]);
  std::vector<std::string> chunks;
  std::size_t at = 0;
  // Each chunk takes the next consecutive records, and a new encoder, so its models restart;
  // chunk_points must not reach past the records.
  for (const std::size_t points : ChunkPoints(file)) {
    const std::vector<std::string> records(file.records.begin() + static_cast<std::ptrdiff_t>(at),
                                           file.records.begin() + static_cast<std::ptrdiff_t>(at + points));
    // Formats 6 and up use the layered compressor; others use the pointwise one.
    chunks.push_back(format >= 6 ? laz_detail::LayeredChunkEncoder(format, length).Compress(records)
                                 : laz_detail::CompressChunk(format, length, records, file.versions));
    at += points;
  }
  return chunks;
}

inline std::string WriteLaz(const LazFile& file) {
  LasFile las = file.las;
  las.points.clear();
  las.count = las.count.value_or(file.records.size());
  // Format 3 with the default format_bits 0x80 gives 0x83.
  las.format_id = las.format_id.value_or(las.format | file.format_bits);
  las.vlrs = file.vlrs_before + (file.laszip_record ? LaszipRecord(file) : "");
  // The header's size by minor version: 375 for 1.4, 235 for 1.3, 227 before.
  const std::size_t fields = las.minor >= 4 ? 375 : las.minor == 3 ? 235 : 227;
  // Where the point data starts: after the header and the variable length records.
  const std::size_t points_start = las.header_size.value_or(static_cast<std::uint16_t>(fields)) + las.vlrs.size();
  std::string data;
  std::vector<std::size_t> sizes;
  for (const std::string& chunk : CompressedChunks(file)) {
    data += chunk;
    sizes.push_back(chunk.size());
  }
  // Compressor 1 writes its chunk with no offset and no table.
  if (file.compressor == 1) {
    las.after_points = data + las.after_points;
    return WriteLas(las);
  }
  std::string offset(8, '\0');
  // The table follows the 8-byte offset and the chunks.
  const std::uint64_t table_at = points_start + 8 + data.size();
  // table_points and table_bytes replace the true values; the table's count follows the byte sizes
  // given.
  const std::string table = ChunkTable(file.chunk_size == kLazVariableChunks, file.table_points.value_or(ChunkPoints(file)),
                                       file.table_bytes.value_or(sizes), file.table_version);
  switch (file.table) {
    case LazFile::Table::kAfterChunks:
      detail::Put<std::uint64_t>(offset, 0, table_at);
      data += table;
      break;
    case LazFile::Table::kOffsetAtEnd:
      // The offset field holds −1, and the true offset goes in the last 8 bytes, after the table.
      detail::Put<std::int64_t>(offset, 0, -1);
      data += table + std::string(8, '\0');
      detail::Put<std::uint64_t>(data, data.size() - 8, table_at);
      break;
    // With no table, the offset names the start of the point data, where the offset field itself
    // stands.
    case LazFile::Table::kNone: detail::Put<std::uint64_t>(offset, 0, points_start); break;
  }
  // The offset and chunks go ahead of any bytes after_points already held.
  las.after_points = offset + data + las.after_points;
  return WriteLas(las);
}

// Records of `format` for the points `points`, their other fields varied as
// a scanner's are: returns, intensity, classification, scan angle, user
// data, source, a GPS time of a regular pulse with jumps, and extra bytes.
// Records of formats 6 to 8 for the points `points`, their other fields
// varied as a scanner's of several channels are: pulses of 1 to 15 returns
// sharing their time, given in order, backwards or with jumps, on channels
// that switch back and forth; classes beyond 31, classification flags,
// user data, scan angles and sources that change now and then; times of a
// regular pulse with jumps and returns to an earlier sequence; near
// infrared; extra bytes.
inline std::vector<std::string> LazRecords14(int format, std::size_t record_length,
                                             const std::vector<LasPoint>& points) {
  std::vector<std::string> records;
  const std::size_t base = kLasRecordSizes[static_cast<std::size_t>(format)];
  // pulse counts pulses, returns is the current pulse's return count, and next is the next return
  // within it. The first point opens pulse 0 with one return.
  std::size_t pulse = 0, returns = 1, next = 1;
  double time = 345678.125;
  for (std::size_t i = 0; i < points.size(); ++i) {
    if (next > returns) {
      ++pulse;
      // Most pulses have 1 to 4 returns; every 37th has 9 to 15.
      returns = pulse % 37 == 0 ? 9 + pulse % 7 : 1 + pulse % 4;
      next = 1;
      // The time steps by 0.0001 to 0.0003 per pulse and jumps by 1000.5 on every 300th.
      time += pulse % 300 == 299 ? 1000.5 : 0.0001 * (1 + pulse % 3);
    }
    // Returns are reversed on pulses 23k + 5, taken as (next × 3) mod returns + 1 on pulses 29k +
    // 3, else in order.
    const std::size_t order = pulse % 23 == 5 ? returns + 1 - next : pulse % 29 == 3 ? (next * 3) % returns + 1 : next;
    ++next;
    std::string record(record_length, '\0');
    const LasPoint& p = points[i];
    detail::Put(record, 0, p.x);
    detail::Put(record, 4, p.y);
    detail::Put(record, 8, p.z);
    // Intensity is 0 on every 7th point, else 300 to 1299.
    detail::Put<std::uint16_t>(record, 12, static_cast<std::uint16_t>(i % 7 == 0 ? 0 : 300 + (i * 37) % 1000));
    // Byte 14: the return number in the low 4 bits, the count in the high 4.
    record[14] = static_cast<char>(order | returns << 4);
    // Channel 3 for pulses 20 to 23 of each 50, 2 for every 97th, else 0 and 1 alternating every 4
    // pulses.
    const std::size_t channel = pulse % 50 >= 20 && pulse % 50 < 24 ? 3 : pulse % 97 == 0 ? 2 : pulse / 4 % 2;
    // Byte 15: class flags in bits 0 to 3, stepping every 13 pulses; the channel in bits 4 and 5;
    // the scan direction in bit 6, flipping every 30 pulses; edge bit 7 on every 41st.
    record[15] = static_cast<char>(pulse / 13 % 16 | channel << 4 | (pulse / 30 % 2) << 6 | (pulse % 41 == 0) << 7);
    // Class 2 on 8 of each 11 pulses, else 40 to 44 on pulses divisible by 3 and 6 on the others.
    record[16] = static_cast<char>(pulse % 11 < 8 ? 2 : pulse % 3 == 0 ? 40 + pulse % 5 : 6);
    record[17] = static_cast<char>(pulse / 20);
    // Angle from −15000 to 14850 in steps of 150, moving every 3 pulses.
    detail::Put<std::int16_t>(record, 18, static_cast<std::int16_t>(static_cast<int>(pulse / 3 % 200) * 150 - 15000));
    detail::Put<std::uint16_t>(record, 20, static_cast<std::uint16_t>(7 + pulse / 100));
    // Pulses 211k + 17 carry a time 5000 below the running time, which is not moved.
    detail::Put(record, 22, pulse % 211 == 17 ? time - 5000.0 : time);
    if (format >= 7) {
      detail::Put(record, 30, p.red);
      detail::Put(record, 32, p.green);
      detail::Put(record, 34, p.blue);
    }
    // Near infrared is 4000, or i × 611 truncated to 16 bits on every 9th point.
    if (format == 8) detail::Put<std::uint16_t>(record, 36, static_cast<std::uint16_t>(i % 9 == 0 ? i * 611 : 4000));
    // Extra byte b is b × 3 plus i / (b − base + 1), so the first changes with each point and
    // later ones more slowly.
    for (std::size_t b = base; b < record_length; ++b) record[b] = static_cast<char>(b * 3 + i / (b - base + 1));
    records.push_back(record);
  }
  return records;
}

inline std::vector<std::string> LazRecords(int format, std::size_t record_length, const std::vector<LasPoint>& points) {
  if (format >= 6) return LazRecords14(format, record_length, points);
  std::vector<std::string> records;
  // The format's colour offset, 0 when it has none.
  const std::size_t rgb = kLasRgbOffsets[static_cast<std::size_t>(format)];
  const std::size_t base = kLasRecordSizes[static_cast<std::size_t>(format)];
  double time = 123456.789;
  for (std::size_t i = 0; i < points.size(); ++i) {
    std::string record(record_length, '\0');
    const LasPoint& p = points[i];
    detail::Put(record, 0, p.x);
    detail::Put(record, 4, p.y);
    detail::Put(record, 8, p.z);
    detail::Put<std::uint16_t>(record, 12, static_cast<std::uint16_t>(i % 7 == 0 ? 0 : 300 + (i * 37) % 1000));
    // Returns cycle 1, 2, 3 point by point; the number is 1 + (i / 3) mod returns.
    const unsigned returns = 1 + i % 3, number = 1 + (i / 3) % returns;
    // Number in bits 0 to 2, count in bits 3 to 5, scan direction in bit 6 flipping every 50
    // points, edge bit 7 on every 97th.
    record[14] = static_cast<char>(number | returns << 3 | (i / 50 % 2) << 6 | (i % 97 == 0) << 7);
    record[15] = static_cast<char>(i % 11 < 8 ? 2 : 5 + i % 3);
    // Angle −30 to 29, changing every 9 points.
    record[16] = static_cast<char>(static_cast<int>(i / 9 % 60) - 30);
    record[17] = static_cast<char>(i / 100);
    detail::Put<std::uint16_t>(record, 18, static_cast<std::uint16_t>(7 + i / 250));
    if (format == 1 || format == 3) {
      // Time is unchanged on every third point and moves by 0.00001 or 0.00002 otherwise, with a
      // 1000.5 jump on every 500th. Points 211k + 17 carry 0 instead, without moving the running
      // time.
      time += i % 500 == 499 ? 1000.5 : i % 3 == 0 ? 0.0 : 0.00001 * (1 + i % 2);
      detail::Put(record, 20, i % 211 == 17 ? 0.0 : time);
    }
    if (rgb != 0) {
      detail::Put(record, rgb, p.red);
      detail::Put(record, rgb + 2, p.green);
      detail::Put(record, rgb + 4, p.blue);
    }
    for (std::size_t b = base; b < record_length; ++b) record[b] = static_cast<char>(b * 3 + i / (b - base + 1));
    records.push_back(record);
  }
  return records;
}

}  // namespace ptconv::testing
