/*
 * Splits a path at its last slash into folder and name, and builds the first output path under the
 * home folder, from HOME or else the password database.
 */
#include "system/paths.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

namespace ptconv {

PathParts SplitPath(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return {"", path};
  // "/x" gives folder "/" and name "x"; "a/b/c" gives "a/b" and "c".
  return {slash == 0 ? "/" : path.substr(0, slash), path.substr(slash + 1)};
}

std::string InitialOutputPath() {
  std::string home;
  if (const char* variable = std::getenv("HOME"); variable != nullptr && *variable != '\0') {
    home = variable;
  } else if (const passwd* user = getpwuid(getuid()); user != nullptr) {
    home = user->pw_dir;
  }
  while (!home.empty() && home.back() == '/') home.pop_back();
  // With no home found, this gives "/JWW/ZTEMP.TXT".
  return home + "/JWW/ZTEMP.TXT";
}

}  // namespace ptconv
