/*
 * Splits a Win32 path at its last '\' or ':', keeping a drive's colon or root backslash with the
 * folder ("C:\a" gives "C:\" and "a").
 */
#include "system/paths.h"

namespace ptconv {

PathParts SplitPath(const std::string& path) {
  const std::size_t end = path.find_last_of("\\:");
  if (end == std::string::npos) return {"", path};
  const bool keep_separator = path[end] == ':' || (end > 0 && path[end - 1] == ':');
  return {path.substr(0, keep_separator ? end + 1 : end), path.substr(end + 1)};
}

std::string InitialOutputPath() { return "C:\\JWW\\ZTEMP.TXT"; }

}  // namespace ptconv
