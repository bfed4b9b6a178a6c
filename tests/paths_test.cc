/*
 * Checks that SplitPath cuts a path into folder and name at the last separator of the platform it
 * is built for. Also checks that InitialOutputPath is ZTEMP.TXT in a JWW folder.
 */
#include "system/paths.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ptconv {
namespace {

TEST(SplitPath, CutsAtThisPlatformsSeparators) {
  struct Case {
    std::string path, folder, name;
  };
#ifdef _WIN32
  // A trailing separator is dropped from the folder and leaves an empty name. A path without any
  // separator is all name.
  const std::vector<Case> cases = {
      {"C:\\JWW\\ZTEMP.TXT", "C:\\JWW", "ZTEMP.TXT"},
      {"C:\\ZTEMP.TXT", "C:\\", "ZTEMP.TXT"},  // the root keeps its '\'
      {"C:ZTEMP.TXT", "C:", "ZTEMP.TXT"},      // ':' ends a drive
      {"\\\\server\\share\\a.txt", "\\\\server\\share", "a.txt"},
      {"C:\\JWW\\", "C:\\JWW", ""},
      {"ZTEMP.TXT", "", "ZTEMP.TXT"},
      {"", "", ""},
  };
#else
  const std::vector<Case> cases = {
      {"/home/user/JWW/ZTEMP.TXT", "/home/user/JWW", "ZTEMP.TXT"},
      {"/ZTEMP.TXT", "/", "ZTEMP.TXT"},
      {"C:\\JWW\\ZTEMP.TXT", "", "C:\\JWW\\ZTEMP.TXT"},  // '\' is part of a name here
      {"JWW/", "JWW", ""},
      {"ZTEMP.TXT", "", "ZTEMP.TXT"},
      {"", "", ""},
  };
#endif
  for (const Case& c : cases) {
    const PathParts parts = SplitPath(c.path);
    EXPECT_EQ(parts.folder, c.folder) << c.path;
    EXPECT_EQ(parts.name, c.name) << c.path;
  }
}

TEST(InitialOutputPath, IsZtempInTheFolderJww) {
#ifdef _WIN32
  EXPECT_EQ(InitialOutputPath(), "C:\\JWW\\ZTEMP.TXT");
#else
  // Off Windows the folder above JWW is not fixed, so only the ending is compared.
  EXPECT_TRUE(InitialOutputPath().ends_with("/JWW/ZTEMP.TXT"));
#endif
}

}  // namespace
}  // namespace ptconv
