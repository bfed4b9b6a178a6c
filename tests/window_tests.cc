// The window tests' program: one application over the platform's own back
// end for every test.
#include <gtest/gtest.h>

#include "window_tests.h"

namespace {

vcl::TApplication* platform_application = nullptr;

}  // namespace

vcl::TApplication& window_tests::PlatformApplication() { return *platform_application; }

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  vcl::TApplication application(argv[0]);
  platform_application = &application;
  return RUN_ALL_TESTS();
}
