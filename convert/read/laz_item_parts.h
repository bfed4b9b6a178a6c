// What the item decoders of LAZ's compressors share: models chosen by the
// value a byte had before or made as a context first needs them, the
// running median that predicts coordinate steps, and the coding of red,
// green and blue. Where each field of a record lies is las_record.h's.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "convert/read/arithmetic_coding.h"
#include "convert/read/las_record.h"

namespace ptconv::laz {

// The byte at `at` of `bytes`, as a value of 0 to 255.
inline std::uint8_t Byte(const char* bytes, std::size_t at) { return static_cast<std::uint8_t>(bytes[at]); }

// Which of 8 histories of the heights a point's number of returns n and
// return number r select: how far r lies from n, at most 7.
constexpr unsigned HeightHistory(unsigned n, unsigned r) { return std::min(n > r ? n - r : r - n, 7u); }

// Adds `step` to the coordinate `field` of `record`, wrapping as the
// format's arithmetic does.
inline void Step(char* record, las::Field<std::int32_t> field, std::int32_t step) {
  las::Put(record + field.at, las::Get<std::uint32_t>(record + field.at) + static_cast<std::uint32_t>(step));
}

// A running median of the last five values: they are kept in order, and
// each new one takes the place of the highest or of the lowest, as the one
// before fell below the median or not; the format predicts with it.
class Median5 {
 public:
  std::int32_t Get() const { return values_[2]; }
  void Add(std::int32_t value) {
    const bool below = drop_highest_ ? value < values_[2] : value <= values_[2];
    if (drop_highest_) {
      std::size_t i = 4;
      for (; i > 0 && values_[i - 1] > value; --i) values_[i] = values_[i - 1];
      values_[i] = value;
    } else {
      std::size_t i = 0;
      for (; i < 4 && values_[i + 1] < value; ++i) values_[i] = values_[i + 1];
      values_[i] = value;
    }
    drop_highest_ = below;
  }

 private:
  std::array<std::int32_t, 5> values_{};
  bool drop_highest_ = true;
};

// `count` models of `symbols` symbols each, one for each value of what
// selects them, made when first used. Throws std::bad_alloc only.
class LazyModels {
 public:
  LazyModels(std::size_t count, std::uint32_t symbols) : models_(count), symbols_(symbols) {}
  // `index` is below the count.
  SymbolModel& For(std::size_t index) {
    std::unique_ptr<SymbolModel>& model = models_[index];
    if (!model) model = std::make_unique<SymbolModel>(symbols_);
    return *model;
  }
  // As at the start of a chunk: the models made so far as new.
  void Reset() {
    for (const std::unique_ptr<SymbolModel>& model : models_) {
      if (model) model->Reset();
    }
  }

 private:
  std::vector<std::unique_ptr<SymbolModel>> models_;
  std::uint32_t symbols_;
};

// The models of red, green and blue as RGB12 of version 2 and RGB14 of
// version 3 code them: each byte of red, green and blue; green and blue
// predicted from red's change where they differ from it.
struct RgbModels {
  void Reset() {
    used.Reset();
    for (SymbolModel& model : differences) model.Reset();
  }
  SymbolModel used{128};  // which bytes changed (bits 0-5), whether green and blue differ from red (6)
  // By byte: red's low and high, green's low and high, blue's low and high.
  std::array<SymbolModel, 6> differences{SymbolModel(256), SymbolModel(256), SymbolModel(256),
                                         SymbolModel(256), SymbolModel(256), SymbolModel(256)};
};

// Decodes the colour that follows the one at `rgb` (a las::Colour, each
// component's low byte first) into its place.
inline void DecodeRgb(ArithmeticDecoder& decoder, RgbModels& models, char* rgb) {
  const auto fold = [](std::int32_t value) { return static_cast<std::uint8_t>(value); };
  const auto clamp = [](std::int32_t value) { return std::clamp(value, 0, 255); };
  const auto symbol = [&](std::size_t byte) {
    return static_cast<std::int32_t>(decoder.DecodeSymbol(models.differences[byte]));
  };
  const std::uint32_t used = decoder.DecodeSymbol(models.used);
  std::array<std::int32_t, 3> low, high;  // of red, green and blue
  for (std::size_t i = 0; i < 3; ++i) {
    low[i] = static_cast<std::uint8_t>(rgb[2 * i]);
    high[i] = static_cast<std::uint8_t>(rgb[2 * i + 1]);
  }
  const std::array<std::int32_t, 3> last_low = low, last_high = high;
  if (used & 1) low[0] = fold(symbol(0) + last_low[0]);
  if (used & 2) high[0] = fold(symbol(1) + last_high[0]);
  if (used & 64) {
    std::int32_t change = low[0] - last_low[0];
    if (used & 4) low[1] = fold(symbol(2) + clamp(change + last_low[1]));
    if (used & 16) {
      change = (change + low[1] - last_low[1]) / 2;
      low[2] = fold(symbol(4) + clamp(change + last_low[2]));
    }
    change = high[0] - last_high[0];
    if (used & 8) high[1] = fold(symbol(3) + clamp(change + last_high[1]));
    if (used & 32) {
      change = (change + high[1] - last_high[1]) / 2;
      high[2] = fold(symbol(5) + clamp(change + last_high[2]));
    }
  } else {
    // Green and blue are red.
    low[1] = low[2] = low[0];
    high[1] = high[2] = high[0];
  }
  for (std::size_t i = 0; i < 3; ++i) {
    rgb[2 * i] = static_cast<char>(low[i]);
    rgb[2 * i + 1] = static_cast<char>(high[i]);
  }
}

// RGB12, version 2: each colour after the one before.
class Rgb12 {
 public:
  // Starts from the colour at `first` (a las::Colour).
  void Start(const char* first) {
    models_.Reset();
    std::memcpy(last_.data(), first, last_.size());
  }
  // Decodes the next colour into `rgb`.
  void Next(ArithmeticDecoder& decoder, char* rgb) {
    DecodeRgb(decoder, models_, last_.data());
    std::memcpy(rgb, last_.data(), last_.size());
  }

 private:
  RgbModels models_;
  std::array<char, las::Colour::kSize> last_{};
};

// The GPS time of GPSTIME11 (version 2) and of POINT14 (version 3): the 64
// bits of its double, predicted as a multiple of the last difference within
// one of four sequences of times. Version 2 codes an unchanged time as a
// symbol of its own (kUnchangedSymbol); version 3 codes a time only where it
// changed, and its symbols after that one come one earlier.
template <bool kUnchangedSymbol>
class GpsTimes {
 public:
  void Start(std::int64_t time) {
    multiple_.Reset();
    first_difference_.Reset();
    difference_.Reset();
    times_ = {time, 0, 0, 0};
    differences_ = {};
    extremes_ = {};
    current_ = newest_ = 0;
  }

  std::int64_t Next(ArithmeticDecoder& decoder) {
    // A switch to another sequence is followed by the time in it; a damaged
    // stream that switches again is read no further than a valid one.
    for (int turn = 0; turn < 2 && Decode(decoder); ++turn) {}
    return times_[current_];
  }

 private:
  // The format's symbols: multiples from kMinimumMultiple to kMaximumMultiple
  // (those below 0 coded as kMaximumMultiple minus them), then an unchanged
  // time where it has the symbol, a time in full (a new sequence), and a
  // switch to the sequence 1, 2 or 3 on from the current one. After a
  // difference of 0: an unchanged time where it has the symbol, a
  // difference, a time in full, or a switch.
  static constexpr std::uint32_t kUnchangedSymbols = kUnchangedSymbol ? 1 : 0;
  static constexpr std::int32_t kMaximumMultiple = 500;
  static constexpr std::int32_t kMinimumMultiple = -10;
  static constexpr std::uint32_t kMultiples = kMaximumMultiple - kMinimumMultiple + 1;
  static constexpr std::uint32_t kInFull = kMultiples + kUnchangedSymbols;
  static constexpr std::uint32_t kSymbols = kInFull + 4;

  // Decodes the next time of the current sequence; true where the stream
  // switched to another sequence instead, whose time follows.
  bool Decode(ArithmeticDecoder& decoder) {
    if (differences_[current_] == 0) {
      const std::uint32_t symbol = decoder.DecodeSymbol(first_difference_);
      if (symbol == kUnchangedSymbols) {
        differences_[current_] = DecodeInteger(decoder, difference_, 0, 0);
        Advance(differences_[current_]);
        extremes_[current_] = 0;
      } else if (symbol == kUnchangedSymbols + 1) {
        DecodeInFull(decoder);
      } else if (symbol > kUnchangedSymbols + 1) {
        current_ = (current_ + symbol - (kUnchangedSymbols + 1)) & 3;
        return true;
      }
      return false;
    }
    const std::uint32_t symbol = decoder.DecodeSymbol(multiple_);
    const std::int32_t last = differences_[current_];
    if (symbol == 1) {
      Advance(DecodeInteger(decoder, difference_, last, 1));
      extremes_[current_] = 0;
    } else if (symbol < kMultiples) {
      std::int32_t difference;
      if (symbol == 0) {
        difference = DecodeInteger(decoder, difference_, 0, 7);
        CountExtreme(difference);
      } else if (symbol < static_cast<std::uint32_t>(kMaximumMultiple)) {
        difference =
            DecodeInteger(decoder, difference_, Times(static_cast<std::int32_t>(symbol), last), symbol < 10 ? 2 : 3);
      } else if (symbol == static_cast<std::uint32_t>(kMaximumMultiple)) {
        difference = DecodeInteger(decoder, difference_, Times(kMaximumMultiple, last), 4);
        CountExtreme(difference);
      } else {
        const std::int32_t multiple = kMaximumMultiple - static_cast<std::int32_t>(symbol);
        if (multiple > kMinimumMultiple) {
          difference = DecodeInteger(decoder, difference_, Times(multiple, last), 5);
        } else {
          difference = DecodeInteger(decoder, difference_, Times(kMinimumMultiple, last), 6);
          CountExtreme(difference);
        }
      }
      Advance(difference);
    } else if (symbol == kInFull) {
      DecodeInFull(decoder);
    } else if (symbol > kInFull) {
      current_ = (current_ + symbol - kInFull) & 3;
      return true;
    }
    return false;
  }

  // A time in full starts a new sequence: its high 32 bits as a corrector
  // to the current time's, its low 32 raw.
  void DecodeInFull(ArithmeticDecoder& decoder) {
    const auto high_before = static_cast<std::int32_t>(static_cast<std::uint64_t>(times_[current_]) >> 32);
    const auto high = static_cast<std::uint32_t>(DecodeInteger(decoder, difference_, high_before, 8));
    newest_ = (newest_ + 1) & 3;
    current_ = newest_;
    times_[current_] = static_cast<std::int64_t>(std::uint64_t{high} << 32 | decoder.ReadInt());
    differences_[current_] = 0;
    extremes_[current_] = 0;
  }

  // A difference far from the multiples becomes the sequence's after more
  // than three in a row.
  void CountExtreme(std::int32_t difference) {
    if (++extremes_[current_] > 3) {
      differences_[current_] = difference;
      extremes_[current_] = 0;
    }
  }

  // The time's 64 bits wrap, as the format's arithmetic does.
  void Advance(std::int32_t difference) {
    times_[current_] = static_cast<std::int64_t>(static_cast<std::uint64_t>(times_[current_]) +
                                                 static_cast<std::uint64_t>(std::int64_t{difference}));
  }

  static std::int32_t Times(std::int32_t multiple, std::int32_t difference) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(multiple) * static_cast<std::uint32_t>(difference));
  }

  SymbolModel multiple_{kSymbols};
  SymbolModel first_difference_{5 + kUnchangedSymbols};  // after a difference of 0
  IntegerModels difference_{32, 9};
  std::array<std::int64_t, 4> times_{};
  std::array<std::int32_t, 4> differences_{};
  std::array<int, 4> extremes_{};
  unsigned current_ = 0, newest_ = 0;
};

}  // namespace ptconv::laz
