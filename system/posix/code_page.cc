#include "system/code_page.h"

#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>

namespace ptconv {
namespace {

// The bytes of the UTF-8 character whose first byte is `first`, or 1 for a
// byte that starts none: a character iconv refuses becomes one '?'.
std::size_t CharacterBytes(unsigned char first) {
  if (first >= 0xF0 && first <= 0xF4) return 4;
  if (first >= 0xE0 && first <= 0xEF) return 3;
  if (first >= 0xC2 && first <= 0xDF) return 2;
  return 1;
}

}  // namespace

std::string Utf8ToCodePage932(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  const iconv_t converter = iconv_open("CP932", "UTF-8");
  const bool converts = converter != reinterpret_cast<iconv_t>(-1);
  std::size_t at = 0;
  while (at < utf8.size()) {
    if (converts) {
      char room[256];
      char* in = const_cast<char*>(utf8.data() + at);
      std::size_t in_left = utf8.size() - at;
      char* put = room;
      std::size_t room_left = sizeof room;
      const std::size_t result = iconv(converter, &in, &in_left, &put, &room_left);
      out.append(room, put);
      at = utf8.size() - in_left;
      // Done, or on with more room.
      if (result != static_cast<std::size_t>(-1) || errno == E2BIG) continue;
    } else if (static_cast<unsigned char>(utf8[at]) < 0x80) {
      out += utf8[at++];
      continue;
    }
    // A character the code page lacks, or no UTF-8 at all.
    out += '?';
    at += std::min(utf8.size() - at, CharacterBytes(static_cast<unsigned char>(utf8[at])));
  }
  if (converts) iconv_close(converter);
  return out;
}

}  // namespace ptconv
