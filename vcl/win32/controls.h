// The controls inside a form, one small class for each kind: panels of the
// program's own class, and labels, edits, buttons, check boxes and drop-down
// lists over the native STATIC, EDIT, BUTTON and COMBOBOX controls.
#pragma once

#include "vcl/vcl_backend.h"

namespace vcl::detail {

// The native control of `kind`, any kind but a form, for `control`: a child
// of `parent` (a Win32Widget) in the font of the form that holds `control`.
std::unique_ptr<Widget> CreateControl(ControlKind kind, TControl& control, Widget* parent);

}  // namespace vcl::detail
