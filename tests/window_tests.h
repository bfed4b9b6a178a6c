// What the window tests of every back end share.
#pragma once

#include "vcl/vcl.h"

namespace window_tests {

// The application over the platform's own back end, made once by the test
// program's main (a toolkit allows one a process).
vcl::TApplication& PlatformApplication();

}  // namespace window_tests
