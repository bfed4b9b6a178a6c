// The form: a top-level window of the program's own class, scaled to the DPI
// of its monitor, that gives its controls their font, keeps their focus and
// orders them for Tab.
#pragma once

#include <atomic>

#include "vcl/win32/window.h"

namespace vcl::detail {

// The DPI functions of Windows 10, where the system has them. Before it
// (Windows 7, 8.1), the manifest's awareness holds and the system's DPI
// serves every monitor.
class Dpi {
 public:
  Dpi();

  // The DPI `window` is drawn at.
  UINT Of(HWND window) const;
  // The window rectangle around the client area `rect` at `dpi`.
  void AdjustWindowRect(RECT& rect, HWND window, UINT dpi) const;

 private:
  using ForWindow = UINT(WINAPI*)(HWND);
  using Adjust = BOOL(WINAPI*)(RECT*, DWORD, BOOL, DWORD, UINT);
  ForWindow for_window_ = nullptr;
  Adjust adjust_ = nullptr;
};

// What the back end shares with its windows.
struct Context {
  Dpi dpi;
  // The session is ending (a logoff or shutdown): a run stops, and the
  // window closes once the end is certain. A run's threads read it.
  std::atomic<bool> session_ending{false};
};

class Win32Form final : public Win32Widget {
 public:
  Win32Form(TControl& control, Context& context);
  ~Win32Form() override;

  void SetClientSize(int width, int height) override;
  void SetFont(const std::string& family, int points) override;
  // The dialog manager moves along the order of siblings, into the panels
  // that hold controls: each control goes after the one before it, or the
  // panel that holds it after the panel that holds the one before.
  void SetTabOrder(const std::vector<Widget*>& widgets) override;
  void Show() override;
  void Close() override { SendMessageW(handle_, WM_CLOSE, 0, 0); }
  bool Visible() const override { return IsWindowVisible(handle_) != 0; }
  double Scale() const override { return dpi_ / 96.0; }

  HFONT Font() const { return font_; }
  void EndTheLoopOnClose() { ends_loop_ = true; }
  // The control that has the focus, or takes it when the window is active again.
  HWND FocusHolder() const { return GetActiveWindow() == handle_ ? GetFocus() : focus_; }
  void KeepFocus(HWND control) { focus_ = control; }

  LRESULT Handle(UINT message, WPARAM wparam, LPARAM lparam) override;

 private:
  static BOOL CALLBACK SetFontOf(HWND child, LPARAM font);

  int Scaled(int designed) const { return MulDiv(designed, static_cast<int>(dpi_), 96); }

  // A font the system cannot make leaves the controls in the one they have.
  void MakeFont();

  Context& context_;
  UINT dpi_ = 96;
  HFONT font_ = nullptr;
  std::wstring family_;
  int points_ = 8;
  HWND focus_ = nullptr;  // the control that had the focus when the window was last active
  bool ends_loop_ = false;
};

// The native window of the form that holds `control`.
Win32Form& FormOf(TControl& control);

}  // namespace vcl::detail
