// Files saved as UTF-16, for the tests of the readers.
#pragma once

#include <string>
#include <string_view>

namespace ptconv::testing {

// The bytes of `text` saved as UTF-16 with its byte-order mark, in the byte
// order asked for.
inline std::string Utf16File(std::u16string_view text, bool big_endian) {
  std::string bytes = big_endian ? "\xFE\xFF" : "\xFF\xFE";
  for (const char16_t unit : text) {
    const auto high = static_cast<char>(unit >> 8), low = static_cast<char>(unit & 0xFF);
    bytes += big_endian ? std::string{high, low} : std::string{low, high};
  }
  return bytes;
}

}  // namespace ptconv::testing
