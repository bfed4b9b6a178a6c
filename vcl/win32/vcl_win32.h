// What the Win32 back end of the widget layer shows of itself, for tests
// that drive the real window.
#pragma once

#include <windows.h>

#include "vcl/vcl.h"

namespace vcl::win32 {

// The native window of a control.
HWND HandleOf(TControl& control);

// The font a form's controls are drawn with now.
HFONT FontOf(TForm& form);

}  // namespace vcl::win32
