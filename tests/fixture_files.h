// The files in tests/fixtures, for the tests that read them.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

namespace ptconv::testing {

inline std::string ReadFixture(const std::string& name) {
  std::ifstream file(std::string(PTCONV_FIXTURES) + "/" + name, std::ios::binary);
  EXPECT_TRUE(file) << name;
  std::ostringstream contents;
  contents << file.rdbuf();
  return contents.str();
}

}  // namespace ptconv::testing
