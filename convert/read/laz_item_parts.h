// What the item decoders of LAZ's compressors share: where the fields of a
// point record's first 20 bytes lie, models chosen by the value a byte had
// before or made as a context first needs them, storing a field, the
// running median that predicts coordinate steps, and the coding of red,
// green and blue.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "convert/read/arithmetic_coding.h"

namespace ptconv::laz {

// Stores `value` at `bytes` as the record holds it (little-endian, as
// las::Get reads it).
template <typename T>
void Put(char* bytes, T value) {
  std::memcpy(bytes, &value, sizeof value);
}

// Where the fields of the first 20 bytes of a point record lie.
namespace point10 {
constexpr std::size_t kIntensity = 12;
constexpr std::size_t kFlags = 14;  // return number (bits 0-2), number of returns (3-5), scan direction (6), edge (7)
constexpr std::size_t kClassification = 15;
constexpr std::size_t kScanAngle = 16;
constexpr std::size_t kUserData = 17;
constexpr std::size_t kSourceId = 18;
constexpr std::size_t kSize = 20;
}  // namespace point10

// Lazily made models of a byte's 256 values, one for each value of a byte
// that selects them.
class ModelsByByte {
 public:
  // Throws std::bad_alloc only.
  SymbolModel& For(std::uint8_t byte) {
    std::unique_ptr<SymbolModel>& model = models_[byte];
    if (!model) model = std::make_unique<SymbolModel>(256);
    return *model;
  }
  // As at the start of a chunk: the models made so far start again.
  void Reset() {
    for (const std::unique_ptr<SymbolModel>& model : models_) {
      if (model) model->Reset();
    }
  }

 private:
  std::array<std::unique_ptr<SymbolModel>, 256> models_;
};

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

// Decodes the colour that follows the one at `rgb` (6 bytes, as a record
// holds them) into its place.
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
  // Starts from the colour at `first` (6 bytes).
  void Start(const char* first) {
    models_.Reset();
    std::memcpy(last_.data(), first, last_.size());
  }
  // Decodes the next colour into `rgb` (6 bytes).
  void Next(ArithmeticDecoder& decoder, char* rgb) {
    DecodeRgb(decoder, models_, last_.data());
    std::memcpy(rgb, last_.data(), last_.size());
  }

 private:
  RgbModels models_;
  std::array<char, 6> last_{};
};

}  // namespace ptconv::laz
