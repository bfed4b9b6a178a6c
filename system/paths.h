// Paths by the rules of the platform the program is built for.
#pragma once

#include <string>

namespace ptconv {

struct PathParts {
  std::string folder;  // empty when the path names no folder
  std::string name;
};

// The folder and the name of `path`. On Windows the name follows the last
// '\' or ':', and the folder keeps no final '\' unless one follows ':'
// ("C:\"); elsewhere the name follows the last '/', and the folder of "/x"
// is "/".
PathParts SplitPath(const std::string& path);

// Where the window's output starts: "C:\JWW\ZTEMP.TXT" on Windows, the
// folder JWW with ZTEMP.TXT in the home folder elsewhere.
std::string InitialOutputPath();

}  // namespace ptconv
