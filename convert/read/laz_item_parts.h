// What the item decoders of LAZ's pointwise compressors share, of every
// item version: where the fields of a point record's first 20 bytes lie,
// models chosen by the value a byte had before, and storing a field.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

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

}  // namespace ptconv::laz
