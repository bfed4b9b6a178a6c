#include "system/code_page.h"

#include <windows.h>

#include <algorithm>

#include "system/win32/text.h"

namespace ptconv {

std::string Utf8ToCodePage932(std::string_view utf8) {
  // ASCII is the same in both, and most names are ASCII.
  if (std::all_of(utf8.begin(), utf8.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
    return std::string(utf8);
  }
  // What is no UTF-8 comes as U+FFFD, which the code page lacks. No
  // character of it lies beyond the first 65536: a surrogate pair is one
  // character it lacks, not two.
  std::wstring wide;
  for (const wchar_t unit : win32::Wide(utf8)) {
    if (unit >= 0xDC00 && unit <= 0xDFFF && !wide.empty() && wide.back() >= 0xD800 && wide.back() <= 0xDBFF) {
      wide.back() = L'?';
    } else {
      wide += unit;
    }
  }
  if (wide.empty()) return {};
  // Without best fit, é is '?', not e.
  constexpr DWORD kFlags = WC_NO_BEST_FIT_CHARS;
  const int length = static_cast<int>(wide.size());
  const int size = WideCharToMultiByte(932, kFlags, wide.data(), length, nullptr, 0, "?", nullptr);
  std::string out(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(932, kFlags, wide.data(), length, out.data(), size, "?", nullptr);
  return out;
}

}  // namespace ptconv
