/*
 * Decodes the version 1 pointwise LAZ items from a chunk's shared arithmetic-coded stream. Each
 * item's Start resets its models and copies the chunk's first record's bytes of the item as the
 * previous record. Each Next decodes the next record's bytes as predictions from that copy,
 * updates the copy, and writes it out. Start must come before the first Next of every chunk, since
 * the copy and the models carry over from one record to the next.
 */
#include "convert/read/laz_pointwise_v1.h"

#include <algorithm>
#include <cstring>

#include "convert/read/las_record.h"

namespace ptconv::laz {
namespace {

using las::Get;
using las::LegacyRecord;
using las::Put;

// Median of three, e.g. {5, 1, 3}: max(min(5,1), min(max(5,1), 3)) = max(1, 3) = 3.
std::int32_t Median(const std::array<std::int32_t, 3>& values) {
  return std::max(std::min(values[0], values[1]), std::min(std::max(values[0], values[1]), values[2]));
}

// The coordinates' and the GPS time's arithmetic wraps, as the format's does.
std::int32_t Plus(std::int32_t a, std::int32_t b) {
  // Adding as unsigned wraps modulo 2^32 without signed overflow, e.g. INT32_MAX plus 1 gives
  // INT32_MIN.
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b));
}
std::int32_t Times(std::int32_t a, std::int32_t b) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) * static_cast<std::uint32_t>(b));
}

}  // namespace

// Every model returns to its initial state and the difference history to zeros, so a chunk decodes
// from its own bytes and first record alone.
void Point10V1::Start(const char* first) {
  dx_.Reset();
  dy_.Reset();
  z_.Reset();
  changed_.Reset();
  intensity_.Reset();
  flags_.Reset();
  classification_.Reset();
  user_data_.Reset();
  scan_angle_.Reset();
  source_id_.Reset();
  x_differences_ = {};
  y_differences_ = {};
  oldest_ = 0;
  std::memcpy(last_.data(), first, last_.size());
}

void Point10V1::Next(ArithmeticDecoder& decoder, char* item) {
  char* last = last_.data();
  const std::int32_t dx = DecodeInteger(decoder, dx_, Median(x_differences_));
  LegacyRecord::kX.Set(last, Plus(LegacyRecord::kX.In(last), dx));
  const auto x_bits = static_cast<std::uint32_t>(dx_.k);
  // dx_.k after decoding X selects Y's context, capped at 19 because dy_ has 20 contexts.
  const std::int32_t dy = DecodeInteger(decoder, dy_, Median(y_differences_), std::min(x_bits, 19u));
  LegacyRecord::kY.Set(last, Plus(LegacyRecord::kY.In(last), dy));
  // The bits of both differences choose the contexts of Z and the scan angle.
  const std::uint32_t xy_bits = (x_bits + static_cast<std::uint32_t>(dy_.k)) / 2;
  // Z is predicted by its previous value itself, not by a difference.
  LegacyRecord::kZ.Set(last, DecodeInteger(decoder, z_, LegacyRecord::kZ.In(last), std::min(xy_bits, 19u)));

  // A 6-bit mask: 32 intensity, 16 the returns byte, 8 classification, 4 scan angle, 2 user data,
  // 1 source ID; e.g. 40 decodes intensity and classification, and the other fields keep their
  // previous values.
  const std::uint32_t changed = decoder.DecodeSymbol(changed_);
  if (changed & 32) {
    LegacyRecord::kIntensity.Set(
        last, static_cast<std::uint16_t>(DecodeInteger(decoder, intensity_, LegacyRecord::kIntensity.In(last))));
  }
  if (changed & 16) {
    last[LegacyRecord::kReturnsByte] =
        static_cast<char>(decoder.DecodeSymbol(flags_.For(Byte(last, LegacyRecord::kReturnsByte))));
  }
  if (changed & 8) {
    last[LegacyRecord::kClassByte] =
        static_cast<char>(decoder.DecodeSymbol(classification_.For(Byte(last, LegacyRecord::kClassByte))));
  }
  if (changed & 4) {
    const std::size_t angle = LegacyRecord::kScanAngle.at;
    // Context 1 where X and Y changed by few bits, else 0.
    last[angle] = static_cast<char>(DecodeInteger(decoder, scan_angle_, Byte(last, angle), xy_bits < 3));
  }
  if (changed & 2) {
    const std::size_t user_data = LegacyRecord::kUserData.at;
    last[user_data] = static_cast<char>(decoder.DecodeSymbol(user_data_.For(Byte(last, user_data))));
  }
  if (changed & 1) {
    LegacyRecord::kSourceId.Set(
        last, static_cast<std::uint16_t>(DecodeInteger(decoder, source_id_, LegacyRecord::kSourceId.In(last))));
  }

  // The newest differences overwrite the oldest; oldest_ cycles 0, 1, 2.
  x_differences_[oldest_] = dx;
  y_differences_[oldest_] = dy;
  oldest_ = (oldest_ + 1) % 3;
  std::memcpy(item, last, last_.size());
}

void GpsTime11V1::Start(const char* first) {
  multiple_.Reset();
  after_none_.Reset();
  change_.Reset();
  // The first time's 8 bytes taken as a raw integer; kept_ 0 sends the next record through
  // after_none_.
  time_ = Get<std::int64_t>(first);
  kept_ = 0;
  extremes_ = 0;
}

void GpsTime11V1::Next(ArithmeticDecoder& decoder, char* item) {
  const auto advance = [this](std::int32_t change) {
    time_ =
        static_cast<std::int64_t>(static_cast<std::uint64_t>(time_) + static_cast<std::uint64_t>(std::int64_t{change}));
  };
  const auto in_full = [&] {
    const std::uint64_t low = decoder.ReadInt();
    time_ = static_cast<std::int64_t>(std::uint64_t{decoder.ReadInt()} << 32 | low);
  };
  // With no change kept, symbol 0 leaves the time unchanged, 1 decodes a change that becomes the
  // one kept, and 2 reads the time in full.
  if (kept_ == 0) {
    const std::uint32_t symbol = decoder.DecodeSymbol(after_none_);
    if (symbol == 1) {
      kept_ = DecodeInteger(decoder, change_, 0, 0);
      advance(kept_);
    } else if (symbol == 2) {
      in_full();
    }
  } else {
    const std::uint32_t symbol = decoder.DecodeSymbol(multiple_);
    // Symbols above kInFull leave the time unchanged.
    if (symbol <= kMaximumMultiple) {
      advance(DecodeChange(decoder, symbol));
    } else if (symbol == kInFull) {
      in_full();
    }
  }
  Put(item, time_);
}

std::int32_t GpsTime11V1::DecodeChange(ArithmeticDecoder& decoder, std::uint32_t multiple) {
  // A change of one multiple replaces the one kept and ends a run of extremes.
  if (multiple == 1) {
    kept_ = DecodeInteger(decoder, change_, kept_, 1);
    extremes_ = 0;
    return kept_;
  }
  if (multiple == 0) {
    // Far less than the change kept.
    const std::int32_t change = DecodeInteger(decoder, change_, kept_ / 4, 2);
    CountExtreme(change);
    return change;
  }
  // E.g. multiple 20 with kept_ 1000 predicts 20000 with context 4.
  const auto times = static_cast<std::int32_t>(multiple);
  const std::uint32_t context = multiple < 10 ? 3 : multiple < 50 ? 4 : 5;
  const std::int32_t change = DecodeInteger(decoder, change_, Times(times, kept_), context);
  // Only multiples 0 and kMaximumMultiple count as far from the one kept.
  if (multiple == kMaximumMultiple) CountExtreme(change);
  return change;
}

// A change far from the one kept becomes the one kept after more than
// three in a row.
void GpsTime11V1::CountExtreme(std::int32_t change) {
  // E.g. a fourth extreme change in a row becomes the one kept.
  if (++extremes_ > 3) {
    kept_ = change;
    extremes_ = 0;
  }
}

void Rgb12V1::Start(const char* first) {
  changed_.Reset();
  bytes_.Reset();
  std::memcpy(last_.data(), first, last_.size());
}

void Rgb12V1::Next(ArithmeticDecoder& decoder, char* item) {
  // The bytes in the order the record holds them, each colour's low first.
  const std::uint32_t changed = decoder.DecodeSymbol(changed_);
  for (std::uint32_t b = 0; b < last_.size(); ++b) {
    // Only bytes whose bit is set are decoded, each with context b; changed 3 decodes just red's
    // two bytes.
    if (changed & (1u << b)) last_[b] = static_cast<char>(DecodeInteger(decoder, bytes_, Byte(last_.data(), b), b));
  }
  std::memcpy(item, last_.data(), last_.size());
}

// One 8-bit integer context per byte place.
ExtraBytesV1::ExtraBytesV1(std::size_t count) : bytes_(8, static_cast<std::uint32_t>(count)), last_(count) {}

void ExtraBytesV1::Start(const char* first) {
  bytes_.Reset();
  std::memcpy(last_.data(), first, last_.size());
}

void ExtraBytesV1::Next(ArithmeticDecoder& decoder, char* item) {
  for (std::uint32_t i = 0; i < last_.size(); ++i) {
    // Every byte is decoded for every record, with no change mask, predicted by its previous
    // value.
    last_[i] = static_cast<char>(DecodeInteger(decoder, bytes_, Byte(last_.data(), i), i));
  }
  std::memcpy(item, last_.data(), last_.size());
}

}  // namespace ptconv::laz
