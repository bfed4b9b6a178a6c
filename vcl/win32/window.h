// The window base of the Win32 back end: a control's native window, of a
// system class or of the program's own, and the reflection of the
// notifications a child sends its parent back to the child.
#pragma once

#include <windows.h>

#include "vcl/vcl_backend.h"

namespace vcl::detail {

// The program's own window classes; the back end registers them with
// WindowProcedure.
inline constexpr wchar_t kFormClass[] = L"ptconv.Form";
inline constexpr wchar_t kPanelClass[] = L"ptconv.Panel";

// The system's words for the last error.
std::string LastErrorText();

class Win32Form;

// A control's native window; the window keeps a pointer to it.
class Win32Widget : public Widget {
 public:
  explicit Win32Widget(TControl& control) : control_(control) {}
  ~Win32Widget() override;

  HWND Handle() const { return handle_; }
  TControl& Control() { return control_; }

  void SetGeometry(const TRect& r) override;
  TRect Geometry() const override;
  TRect ClientRect() const override;
  void SetName(const std::string&) override {}
  void SetText(const std::string& text) override;
  std::string Text() const override;
  void SetEnabled(bool enabled) override { EnableWindow(handle_, enabled); }
  bool Enabled() const override { return IsWindowEnabled(handle_) != 0; }
  void SetCursor(TCursor) override {}
  void SetUpdatesEnabled(bool enabled) override;
  void SendToBack() override;
  void SetFocus() override;
  bool Focused() const override;

  // What a window of the program's own classes does with a message.
  virtual LRESULT Handle(UINT message, WPARAM wparam, LPARAM lparam);
  // What the control does with a notification it sent its parent, which
  // hands it back: false leaves it to the parent's default.
  virtual bool HandleNotification(UINT, WPARAM, LRESULT&) { return false; }

 protected:
  // Makes the native window of `window_class`, a child of `parent` (a form
  // has none), in the font of `form`.
  void Create(const wchar_t* window_class, DWORD style, DWORD extended_style, Win32Widget* parent, Win32Form* form);

  HWND handle_ = nullptr;
  TControl& control_;
};

// The widget of a window that Win32Widget::Create made, read from the
// window's user data: null while it is being made and once the widget goes.
Win32Widget* WidgetOf(HWND handle);

// The windows of the program's own classes; a message that comes while the
// window is being made, before it has a control to tell, gets the default.
LRESULT CALLBACK WindowProcedure(HWND handle, UINT message, WPARAM wparam, LPARAM lparam);

}  // namespace vcl::detail
