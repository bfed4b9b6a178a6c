// The parts of LAZ's item coders that more than one item shares: the
// running median that predicts coordinate steps, models made as a context
// first needs them, and the coding of red, green and blue.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "convert/read/arithmetic_coding.h"

namespace ptconv {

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

// Red, green and blue, as RGB12 of version 2 and RGB14 of version 3 code
// them: each byte of red, green and blue; green and blue predicted from
// red's change where they differ from it.
class Rgb12 {
 public:
  // Starts from the colour at `first` (6 bytes).
  void Start(const char* first) {
    used_.Reset();
    for (SymbolModel& model : differences_) model.Reset();
    for (std::size_t i = 0; i < 3; ++i) std::memcpy(&last_[i], first + 2 * i, 2);
  }

  // Decodes the next colour into `rgb` (6 bytes).
  void Next(ArithmeticDecoder& decoder, char* rgb) {
    const std::uint32_t used = decoder.DecodeSymbol(used_);
    std::array<std::int32_t, 3> low, high;  // of red, green and blue
    for (std::size_t i = 0; i < 3; ++i) {
      low[i] = last_[i] & 0xFF;
      high[i] = last_[i] >> 8;
    }
    const std::array<std::int32_t, 3> last_low = low, last_high = high;
    if (used & 1) low[0] = Fold(Symbol(decoder, 0) + last_low[0]);
    if (used & 2) high[0] = Fold(Symbol(decoder, 1) + last_high[0]);
    if (used & 64) {
      std::int32_t change = low[0] - last_low[0];
      if (used & 4) low[1] = Fold(Symbol(decoder, 2) + Clamp(change + last_low[1]));
      if (used & 16) {
        change = (change + low[1] - last_low[1]) / 2;
        low[2] = Fold(Symbol(decoder, 4) + Clamp(change + last_low[2]));
      }
      change = high[0] - last_high[0];
      if (used & 8) high[1] = Fold(Symbol(decoder, 3) + Clamp(change + last_high[1]));
      if (used & 32) {
        change = (change + high[1] - last_high[1]) / 2;
        high[2] = Fold(Symbol(decoder, 5) + Clamp(change + last_high[2]));
      }
    } else {
      // Green and blue are red.
      low[1] = low[2] = low[0];
      high[1] = high[2] = high[0];
    }
    for (std::size_t i = 0; i < 3; ++i) {
      last_[i] = static_cast<std::uint16_t>(low[i] | high[i] << 8);
      std::memcpy(rgb + 2 * i, &last_[i], 2);
    }
  }

 private:
  static std::uint8_t Fold(std::int32_t value) { return static_cast<std::uint8_t>(value); }
  static std::int32_t Clamp(std::int32_t value) { return std::clamp(value, 0, 255); }
  std::int32_t Symbol(ArithmeticDecoder& decoder, std::size_t byte) {
    return static_cast<std::int32_t>(decoder.DecodeSymbol(differences_[byte]));
  }

  SymbolModel used_{128};  // which bytes changed (bits 0-5), whether green and blue differ from red (6)
  // By byte: red's low and high, green's low and high, blue's low and high.
  std::array<SymbolModel, 6> differences_{SymbolModel(256), SymbolModel(256), SymbolModel(256),
                                          SymbolModel(256), SymbolModel(256), SymbolModel(256)};
  std::array<std::uint16_t, 3> last_{};
};

}  // namespace ptconv
