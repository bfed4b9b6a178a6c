/*
 * Gives the program's top-level form window its Win32 behaviour. Dpi looks up the per-monitor DPI
 * functions at run time and falls back to the system DPI when they are absent. Win32Form creates
 * its window at construction and records the window's DPI. It scales designed sizes and font
 * heights by that DPI, saves and restores the focused child across activation, and sets the shared
 * Context's session flag during logoff or shutdown. SiblingAncestors lets SetTabOrder turn a flat
 * control list into z-order moves that the dialog manager follows for Tab.
 */
#include "vcl/win32/form.h"

#include <shellapi.h>

#include <utility>

#include "system/win32/text.h"
#include "vcl/win32/vcl_win32.h"

namespace vcl::detail {
namespace {

using ptconv::win32::Utf8;
using ptconv::win32::Wide;

// The windows, `first` or one that holds it and `second` or one that holds
// it, that share a parent.
std::pair<HWND, HWND> SiblingAncestors(HWND first, HWND second) {
  // For each ancestor of `first`, nearest first, scan every ancestor of `second`. For example,
  // with edit E in panel P and button B on form F, the pair (E, B) yields {P, B}, because both of
  // those have parent F.
  for (HWND a = first; a != nullptr; a = GetParent(a)) {
    for (HWND b = second; b != nullptr; b = GetParent(b)) {
      if (GetParent(a) == GetParent(b)) return {a, b};
    }
  }
  // When no pair shares a parent, both halves are `first`, so SetTabOrder sees equal windows and
  // moves nothing.
  return {first, first};
}

}  // namespace

Dpi::Dpi() {
  // Both functions are looked up by name, so the program still loads where user32 lacks them; a
  // null pointer selects the fallback in Of and AdjustWindowRect.
  const HMODULE user = GetModuleHandleW(L"user32.dll");
  for_window_ = reinterpret_cast<ForWindow>(reinterpret_cast<void*>(GetProcAddress(user, "GetDpiForWindow")));
  adjust_ = reinterpret_cast<Adjust>(reinterpret_cast<void*>(GetProcAddress(user, "AdjustWindowRectExForDpi")));
}

UINT Dpi::Of(HWND window) const {
  if (for_window_ != nullptr) return for_window_(window);
  // Fallback: the screen's horizontal pixels per inch, which is the one system DPI that every
  // monitor shares.
  const HDC screen = GetDC(nullptr);
  const int dpi = GetDeviceCaps(screen, LOGPIXELSX);
  ReleaseDC(nullptr, screen);
  return static_cast<UINT>(dpi);
}

void Dpi::AdjustWindowRect(RECT& rect, HWND window, UINT dpi) const {
  const auto style = static_cast<DWORD>(GetWindowLongPtrW(window, GWL_STYLE));
  const auto extended = static_cast<DWORD>(GetWindowLongPtrW(window, GWL_EXSTYLE));
  if (adjust_ != nullptr) {
    adjust_(&rect, style, FALSE, extended, dpi);
  } else {
    // Without a DPI argument the frame is measured at the DPI the process is aware of.
    AdjustWindowRectEx(&rect, style, FALSE, extended);
  }
}

Win32Form::Win32Form(TControl& control, Context& context) : Win32Widget(control), context_(context) {
  // WS_EX_CONTROLPARENT lets the dialog manager's Tab and accelerator search reach into the form's
  // children.
  Create(kFormClass, WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, WS_EX_CONTROLPARENT, nullptr, nullptr);
  DragAcceptFiles(handle_, TRUE);
  // The window must exist before its DPI can be read; every later Scaled call and font height
  // depends on this value.
  dpi_ = context_.dpi.Of(handle_);
}

Win32Form::~Win32Form() {
  if (font_ != nullptr) DeleteObject(font_);
}

void Win32Form::SetClientSize(int width, int height) {
  // Designed sizes are at 96 DPI. For example, width 400 at 144 DPI becomes MulDiv(400, 144, 96) =
  // 600 client pixels, and the frame is then added around that.
  RECT rect{0, 0, Scaled(width), Scaled(height)};
  context_.dpi.AdjustWindowRect(rect, handle_, dpi_);
  SetWindowPos(handle_, nullptr, 0, 0, rect.right - rect.left, rect.bottom - rect.top,
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void Win32Form::SetFont(const std::string& family, int points) {
  family_ = Wide(family);
  points_ = points;
  MakeFont();
}

void Win32Form::SetTabOrder(const std::vector<Widget*>& widgets) {
  for (std::size_t i = 1; i < widgets.size(); ++i) {
    const auto [before, next] = SiblingAncestors(static_cast<Win32Widget*>(widgets[i - 1])->Handle(),
                                                 static_cast<Win32Widget*>(widgets[i])->Handle());
    // Inserting `next` just after `before` in the z-order makes Tab go from one to the other.
    if (before != next) SetWindowPos(next, before, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  }
}

void Win32Form::Show() {
  ShowWindow(handle_, SW_SHOW);
  UpdateWindow(handle_);
}

LRESULT Win32Form::Handle(UINT message, WPARAM wparam, LPARAM lparam) {
  TForm& form = static_cast<TForm&>(control_);
  switch (message) {
    case WM_CLOSE:
      // A closed window hides, as it does in every back end; the program
      // ends with the loop that showed it.
      if (form.HandleCloseRequest()) {
        ShowWindow(handle_, SW_HIDE);
        if (ends_loop_) PostQuitMessage(0);
      }
      return 0;
    case WM_ACTIVATE:
      // The focus comes back to the control that had it, as in a dialog.
      if (LOWORD(wparam) == WA_INACTIVE) {
        // Only a focus inside this window is kept, so a focus lost to another program's window is
        // not remembered.
        if (const HWND focus = GetFocus(); focus != nullptr && IsChild(handle_, focus)) focus_ = focus;
      } else {
        // A remembered control that was destroyed is replaced by the first tab stop.
        if (focus_ == nullptr || !IsWindow(focus_)) focus_ = GetNextDlgTabItem(handle_, nullptr, FALSE);
        if (focus_ != nullptr) ::SetFocus(focus_);
        // Returning 0 stops the default handling, which would move the focus to the form itself.
        return 0;
      }
      break;
    case WM_QUERYENDSESSION:
      // A run going on stops at once and cleans up, before the system
      // hears from the program again; then the session may end.
      context_.session_ending = true;
      return TRUE;
    case WM_ENDSESSION:
      // A zero wparam means the session continues after all, so the flag is cleared again.
      context_.session_ending = wparam != 0;
      if (context_.session_ending) form.Close();
      return 0;
    case WM_SHOWWINDOW:
      if (wparam) form.HandleShow();
      break;
    case WM_SIZE:
      form.HandleResize();
      // Controls that moved leave no trace of where they were.
      RedrawWindow(handle_, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
      return 0;
    case WM_DPICHANGED: {
      // Text stays sharp: the font is made again at the new DPI, and every
      // control's designed bounds are scaled anew.
      dpi_ = LOWORD(wparam);
      MakeFont();
      const RECT* suggested = reinterpret_cast<const RECT*>(lparam);
      SetWindowPos(handle_, nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
                   suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
      form.HandleResize();
      return 0;
    }
    case WM_DROPFILES: {
      const HDROP drop = reinterpret_cast<HDROP>(wparam);
      std::vector<std::string> paths;
      // An index of 0xFFFFFFFF asks for the number of dropped files rather than a name.
      const UINT count = DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0);
      for (UINT i = 0; i < count; ++i) {
        // The length excludes the terminating null, hence the +1.
        std::wstring path(DragQueryFileW(drop, i, nullptr, 0) + 1, L'\0');
        // The buffer is cut back to the characters actually copied.
        path.resize(DragQueryFileW(drop, i, path.data(), static_cast<UINT>(path.size())));
        paths.push_back(Utf8(path));
      }
      DragFinish(drop);
      form.HandleDropFiles(paths);
      return 0;
    }
    default: break;
  }
  return Win32Widget::Handle(message, wparam, lparam);
}

BOOL CALLBACK Win32Form::SetFontOf(HWND child, LPARAM font) {
  SendMessageW(child, WM_SETFONT, static_cast<WPARAM>(font), TRUE);
  return TRUE;
}

void Win32Form::MakeFont() {
  if (family_.empty()) return;
  // A negative height asks for that character height in pixels: 8 points at 96 DPI gives
  // -MulDiv(8, 96, 72) = -11, and at 144 DPI it gives -16.
  const HFONT made = CreateFontW(-MulDiv(points_, static_cast<int>(dpi_), 72), 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE,
                                 DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                                 DEFAULT_PITCH | FF_DONTCARE, family_.c_str());
  if (made == nullptr) return;
  // The old font is deleted only after every descendant has been switched to the new one, so no
  // control is left holding a deleted font.
  const HFONT old = std::exchange(font_, made);
  EnumChildWindows(handle_, SetFontOf, reinterpret_cast<LPARAM>(font_));
  if (old != nullptr) DeleteObject(old);
}

// Relies on every form's widget being a Win32Form.
Win32Form& FormOf(TControl& control) { return static_cast<Win32Form&>(control.Form().Widget()); }

}  // namespace vcl::detail

namespace vcl::win32 {

HFONT FontOf(TForm& form) { return static_cast<detail::Win32Form&>(form.Widget()).Font(); }

}  // namespace vcl::win32
