/*
 * Writes text to standard output or standard error and gives the program's arguments as UTF-8. A
 * console handle gets the text converted to UTF-16 for WriteConsoleW; a file or pipe gets the
 * bytes unchanged through WriteFile.
 */
#include <windows.h>

#include <shellapi.h>

#include "system/console.h"
#include "system/win32/text.h"

namespace ptconv {
namespace {

// Whether all of `text` was written.
bool Write(DWORD which, std::string_view text) {
  const HANDLE handle = GetStdHandle(which);
  DWORD mode = 0;
  DWORD written = 0;
  // GetConsoleMode succeeds only on a console, so any redirected handle takes the byte path below.
  if (GetConsoleMode(handle, &mode)) {
    const std::wstring wide = win32::Wide(text);
    return WriteConsoleW(handle, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr) &&
           written == wide.size();
  }
  return WriteFile(handle, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) && written == text.size();
}

}  // namespace

std::vector<std::string> CommandLineArguments(int, char**) {
  int count = 0;
  wchar_t** arguments = CommandLineToArgvW(GetCommandLineW(), &count);
  std::vector<std::string> result;
  // Starts at 1 to skip the program's own name; the passed argc and argv go unused.
  for (int i = 1; i < count; ++i) result.push_back(win32::Utf8(arguments[i]));
  LocalFree(arguments);
  return result;
}

bool StandardErrorIsTerminal() {
  DWORD mode = 0;
  return GetConsoleMode(GetStdHandle(STD_ERROR_HANDLE), &mode) != 0;
}

void WriteStandardError(std::string_view text) { Write(STD_ERROR_HANDLE, text); }

std::string WriteStandardOutput(std::string_view text) {
  // An empty string means all was written; otherwise the system's words for the last error.
  if (Write(STD_OUTPUT_HANDLE, text)) return {};
  return win32::SystemMessage(GetLastError());
}

}  // namespace ptconv
