// The system's words for a file that is not there, which every file system
// of the tests gives, the one in memory included.
#pragma once

#ifdef _WIN32
#include <windows.h>
#endif

#include <cerrno>
#include <cstring>
#include <string>

#ifdef _WIN32
#include "system/win32/text.h"
#endif

namespace ptconv::testing {

inline std::string NoSuchFileReason() {
#ifdef _WIN32
  return win32::SystemMessage(ERROR_FILE_NOT_FOUND);
#else
  return std::strerror(ENOENT);
#endif
}

}  // namespace ptconv::testing
