/*
 * Converts text between the program's UTF-8 and the system's UTF-16, and turns paths and error
 * codes into the forms file calls and messages use.
 */
#include "system/win32/text.h"

namespace ptconv::win32 {

std::wstring Wide(std::string_view utf8) {
  if (utf8.empty()) return {};
  // The first call, with no buffer, only measures; the second fills a string of exactly that size.
  const int size = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(size), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), size);
  return wide;
}

std::string Utf8(std::wstring_view wide) {
  if (wide.empty()) return {};
  const int size =
      WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0, nullptr, nullptr);
  std::string utf8(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), utf8.data(), size, nullptr, nullptr);
  return utf8;
}

std::wstring SystemPath(const std::string& path) {
  const std::wstring given = Wide(path);
  const DWORD size = GetFullPathNameW(given.c_str(), 0, nullptr, nullptr);
  // Where the system cannot make the path absolute, the path is passed on as given, without a
  // prefix.
  if (size == 0) return given;
  std::wstring full(size, L'\0');
  // The measuring call counts the terminating null but the filling call returns the length without
  // it, so the resize drops that null.
  full.resize(GetFullPathNameW(given.c_str(), size, full.data(), nullptr));
  if (full.starts_with(L"\\\\?\\") || full.starts_with(L"\\\\.\\")) return full;
  // "\\server\share\f" becomes "\\?\UNC\server\share\f".
  if (full.starts_with(L"\\\\")) return L"\\\\?\\UNC\\" + full.substr(2);
  return L"\\\\?\\" + full;
}

std::string SystemMessage(DWORD code) {
  wchar_t* text = nullptr;
  const DWORD size =
      FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                     nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  // On failure FormatMessageW returns 0 and leaves text null, so the message is empty and falls to
  // the numbered form below.
  std::wstring message(text != nullptr ? text : L"", size);
  LocalFree(text);
  while (!message.empty() && (message.back() == L'\n' || message.back() == L'\r' || message.back() == L' ')) {
    message.pop_back();
  }
  // An unknown code 5000 gives "error 5000".
  if (message.empty()) return "error " + std::to_string(code);
  return Utf8(message);
}

}  // namespace ptconv::win32
