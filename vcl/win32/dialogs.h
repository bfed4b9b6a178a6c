// The system's file dialogs and colour picker, modal to a window of ours.
#pragma once

#include "vcl/vcl_backend.h"

namespace vcl::detail {

// The open or save dialog that `request` asks for, owned by `owner` (a
// Win32Widget): the path chosen, or nothing when cancelled.
std::optional<std::string> ShowFileDialog(Widget& owner, const FileDialogRequest& request);

// The colour picker, owned by `owner` (a Win32Widget) and starting at
// `initial`: the colour chosen, or nothing when cancelled. The picker offers
// the sixteen custom colours of `custom`; after a confirmed pick, `custom`
// holds them as the user left them.
std::optional<TColor> ShowColourDialog(Widget& owner, TColor initial, std::array<TColor, 16>& custom);

}  // namespace vcl::detail
