// Texts at the Win32 boundary: UTF-8 inside the program, UTF-16 at every
// call of the system.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>

namespace ptconv::win32 {

std::wstring Wide(std::string_view utf8);
std::string Utf8(std::wstring_view wide);

// The absolute form of `path` that every file call takes whatever its length
// ("\\?\C:\...", "\\?\UNC\server\..."); '/' becomes '\'. Device names such
// as NUL stay as the system names them ("\\.\NUL").
std::wstring SystemPath(const std::string& path);

// The system's words for the error `code`, without the line end.
std::string SystemMessage(DWORD code);

}  // namespace ptconv::win32
