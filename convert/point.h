// A point of the file, as readers give it and filters and thinning take it.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace ptconv {

// What a LAS record says of its point besides where it lies and its colour;
// all 0 for a point of a kind that says none of it. Four bytes, so that a
// point takes no more room than without them.
struct PointAttributes {
  std::uint16_t intensity;
  std::uint8_t classification;         // 0 .. 255 (0 .. 31 in point formats 0 to 5)
  std::uint8_t return_number : 4;      // 1 for the first; 0 .. 15 (0 .. 7 in formats 0 to 5)
  std::uint8_t number_of_returns : 4;  // of its pulse; 0 .. 15 (0 .. 7 in formats 0 to 5)
};

// A point as the file holds it: in the file's units and axis order.
struct SourcePoint {
  double x, y, z;       // finite
  std::int32_t colour;  // 0x00BBGGRR, or kNoColour for the run's default colour
  PointAttributes attributes;
  std::uint64_t record;  // its record in the file, from 1: its point, or its line for a text format
};

// The median rule of thinning holds every point: the attributes take the
// room the record's alignment left.
static_assert(sizeof(SourcePoint) == 40);

inline constexpr std::int32_t kNoColour = -1;

// The names of points, one a point in their order, end to end: bytes in the
// code page of their file, empty for a point without one. Kept beside the
// points, and only where names are read, so that a point is no larger.
class PointNames {
 public:
  void Add(std::string_view name) {
    bytes_.insert(bytes_.end(), name.begin(), name.end());
    ends_.push_back(bytes_.size());
  }
  // The name of the point `index`, below Size(); valid until the next Add.
  std::string_view Name(std::size_t index) const {
    const std::size_t begin = index == 0 ? 0 : ends_[index - 1];
    return {bytes_.data() + begin, ends_[index] - begin};
  }
  std::size_t Size() const { return ends_.size(); }
  // The bytes of all names.
  std::size_t Bytes() const { return bytes_.size(); }
  // Room for `names` more names of `bytes` bytes in all, so that adding them
  // takes no memory: to the next power of two, as adding one by one would.
  void Reserve(std::size_t names, std::size_t bytes) {
    if (ends_.capacity() - ends_.size() < names) ends_.reserve(std::bit_ceil(ends_.size() + names));
    if (bytes_.capacity() - bytes_.size() < bytes) bytes_.reserve(std::bit_ceil(bytes_.size() + bytes));
  }
  // Keeps the first `size` names, at most Size().
  void Resize(std::size_t size) {
    bytes_.resize(size == 0 ? 0 : ends_[size - 1]);
    ends_.resize(size);
  }
  void Clear() { Resize(0); }

 private:
  std::vector<char> bytes_;
  std::vector<std::size_t> ends_;
};

}  // namespace ptconv
