// Finds bytes of a small set eight at a time, in a plain 64-bit word.
#pragma once

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

namespace ptconv::detail {

// The mask of the bytes among the eight at `bytes` that equal one of
// kTargets: bit 7 of each such byte is set, every other bit is clear.
template <char... kTargets>
std::uint64_t MatchingBytes(const char* bytes) {
  static_assert(std::endian::native == std::endian::little);
  constexpr std::uint64_t kLow7 = 0x7F7F7F7F7F7F7F7FULL;
  std::uint64_t word;
  std::memcpy(&word, bytes, sizeof word);
  const auto zero_bytes = [](std::uint64_t v) { return ~(((v & kLow7) + kLow7) | v | kLow7); };
  return (zero_bytes(word ^ (0x0101010101010101ULL * static_cast<unsigned char>(kTargets))) | ...);
}

// The index of the first byte a nonzero mask of MatchingBytes marks.
inline int FirstMatch(std::uint64_t mask) { return std::countr_zero(mask) / 8; }

// Whether one of the eight bytes at `bytes` is below kBound (at most 0x80):
// a cheaper test, that words of ordinary text pass without a closer look.
template <unsigned kBound>
bool AnyByteBelow(const char* bytes) {
  static_assert(kBound <= 0x80);
  constexpr std::uint64_t kEach = 0x0101010101010101ULL;
  std::uint64_t word;
  std::memcpy(&word, bytes, sizeof word);
  return ((word - kBound * kEach) & ~word & (0x80 * kEach)) != 0;
}

// The first byte in [begin, end) that equals one of kTargets, or end.
// Targets are ASCII bytes.
template <char... kTargets>
const char* FindFirstOf(const char* begin, const char* end) {
  constexpr unsigned kBound = std::max({static_cast<unsigned>(kTargets)...}) + 1;
  for (; end - begin >= 8; begin += 8) {
    if (!AnyByteBelow<kBound>(begin)) continue;
    if (const std::uint64_t mask = MatchingBytes<kTargets...>(begin)) return begin + FirstMatch(mask);
  }
  for (; begin < end; ++begin) {
    if (((*begin == kTargets) || ...)) return begin;
  }
  return end;
}

}  // namespace ptconv::detail
