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

// A thread's converter, opened once: a run converts name after name, and
// opening one for each would cost more than converting it.
class Converter {
 public:
  Converter() : handle_(iconv_open("CP932", "UTF-8")) {}
  ~Converter() {
    if (Opened()) iconv_close(handle_);
  }
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;
  // False where the system has no converter to code page 932.
  bool Opened() const { return handle_ != reinterpret_cast<iconv_t>(-1); }
  iconv_t Handle() const { return handle_; }

 private:
  iconv_t handle_;
};

}  // namespace

std::string Utf8ToCodePage932(std::string_view utf8) {
  // ASCII is the same in both, and most names are ASCII.
  if (std::all_of(utf8.begin(), utf8.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
    return std::string(utf8);
  }
  std::string out;
  out.reserve(utf8.size());
  thread_local const Converter kConverter;
  const bool converts = kConverter.Opened();
  const iconv_t converter = kConverter.Handle();
  // From the initial state, whatever the last name left.
  if (converts) iconv(converter, nullptr, nullptr, nullptr, nullptr);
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
  return out;
}

}  // namespace ptconv
