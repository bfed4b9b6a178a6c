/*
 * Gives each control a native window and routes its messages. Create makes the window and stores
 * the widget's pointer in the window's user data. WindowProcedure reads that pointer back through
 * WidgetOf and calls Handle. Handle passes the notifications a child sends its parent back to that
 * child before falling back to the default. The destructor clears the pointer before destroying
 * the window, so messages sent during destruction get the default.
 */
#include "vcl/win32/window.h"

#include "system/win32/text.h"
#include "vcl/win32/form.h"
#include "vcl/win32/vcl_win32.h"

namespace vcl::detail {
namespace {

using ptconv::win32::Utf8;
using ptconv::win32::Wide;

// These are the messages a child sends its parent with the child's own window in lparam.
bool IsNotification(UINT message) {
  switch (message) {
    case WM_COMMAND:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORSTATIC: return true;
    default: return false;
  }
}

}  // namespace

std::string LastErrorText() {
  wchar_t* text = nullptr;
  // With ALLOCATE_BUFFER the system allocates the text itself, so the pointer's address is passed
  // in the buffer slot and LocalFree releases it.
  const DWORD length =
      FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                     nullptr, GetLastError(), 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::wstring words(text, length);
  LocalFree(text);
  while (!words.empty() && (words.back() == L'\r' || words.back() == L'\n')) words.pop_back();
  return Utf8(words);
}

Win32Widget::~Win32Widget() {
  // The window may already be gone, for instance if it was destroyed along with its parent.
  if (!IsWindow(handle_)) return;
  // The control is going: what the window hears while it goes is no more
  // its business.
  SetWindowLongPtrW(handle_, GWLP_USERDATA, 0);
  DestroyWindow(handle_);
}

void Win32Widget::SetGeometry(const TRect& r) {
  SetWindowPos(handle_, nullptr, r.left, r.top, r.width, r.height, SWP_NOZORDER | SWP_NOACTIVATE);
}

TRect Win32Widget::Geometry() const {
  RECT rect{};
  GetWindowRect(handle_, &rect);
  // GetWindowRect gives screen coordinates. Mapping both corners (the RECT read as two POINTs)
  // into the parent's client area matches what SetGeometry takes; a top-level window's null parent
  // leaves screen coordinates.
  MapWindowPoints(HWND_DESKTOP, GetParent(handle_), reinterpret_cast<POINT*>(&rect), 2);
  return {rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top};
}

TRect Win32Widget::ClientRect() const {
  RECT rect{};
  GetClientRect(handle_, &rect);
  return {0, 0, rect.right, rect.bottom};
}

void Win32Widget::SetText(const std::string& text) { SetWindowTextW(handle_, Wide(text).c_str()); }

std::string Win32Widget::Text() const {
  // The extra character leaves room for the terminator, and the resize keeps only what was copied:
  // "abc" gets a buffer of 4 and ends at 3.
  std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(handle_)) + 1, L'\0');
  text.resize(static_cast<std::size_t>(GetWindowTextW(handle_, text.data(), static_cast<int>(text.size()))));
  return Utf8(text);
}

void Win32Widget::SetUpdatesEnabled(bool enabled) {
  SendMessageW(handle_, WM_SETREDRAW, enabled, 0);
  // Turning redraw back on does not repaint by itself, so the whole window is invalidated and
  // erased.
  if (enabled) InvalidateRect(handle_, nullptr, TRUE);
}

void Win32Widget::SendToBack() {
  SetWindowPos(handle_, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

void Win32Widget::SetFocus() {
  // Focused answers from the form's record, not from the system's focus.
  FormOf(control_).KeepFocus(handle_);
  ::SetFocus(handle_);
}

bool Win32Widget::Focused() const { return FormOf(control_).FocusHolder() == handle_; }

void Win32Widget::Create(const wchar_t* window_class, DWORD style, DWORD extended_style, Win32Widget* parent,
                         Win32Form* form) {
  // A child starts at 0,0 with no size until SetGeometry, while a top-level window gets the
  // system's default place and size.
  handle_ = CreateWindowExW(extended_style, window_class, L"", style, parent != nullptr ? 0 : CW_USEDEFAULT,
                            parent != nullptr ? 0 : CW_USEDEFAULT, parent != nullptr ? 0 : CW_USEDEFAULT,
                            parent != nullptr ? 0 : CW_USEDEFAULT, parent != nullptr ? parent->Handle() : nullptr,
                            nullptr, GetModuleHandleW(nullptr), nullptr);
  if (handle_ == nullptr) throw std::runtime_error("The window cannot be made: " + LastErrorText());
  // This is set only after creation, so messages sent during CreateWindowExW find no widget and
  // get the default.
  SetWindowLongPtrW(handle_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  if (form != nullptr && form->Font() != nullptr) {
    SendMessageW(handle_, WM_SETFONT, reinterpret_cast<WPARAM>(form->Font()), FALSE);
  }
}

LRESULT Win32Widget::Handle(UINT message, WPARAM wparam, LPARAM lparam) {
  // WM_COMMAND from a menu or an accelerator names no control.
  if (IsNotification(message) && lparam != 0) {
    LRESULT result = 0;
    Win32Widget* const child = WidgetOf(reinterpret_cast<HWND>(lparam));
    // A child that declines, or a window with no widget, leaves the message to this window's
    // default.
    if (child != nullptr && child->HandleNotification(message, wparam, result)) return result;
  }
  return DefWindowProcW(handle_, message, wparam, lparam);
}

Win32Widget* WidgetOf(HWND handle) { return reinterpret_cast<Win32Widget*>(GetWindowLongPtrW(handle, GWLP_USERDATA)); }

LRESULT CALLBACK WindowProcedure(HWND handle, UINT message, WPARAM wparam, LPARAM lparam) {
  Win32Widget* const widget = WidgetOf(handle);
  if (widget == nullptr) return DefWindowProcW(handle, message, wparam, lparam);
  return widget->Handle(message, wparam, lparam);
}

}  // namespace vcl::detail

namespace vcl::win32 {

// This holds only for a control whose widget is a Win32Widget.
HWND HandleOf(TControl& control) { return static_cast<detail::Win32Widget&>(control.Widget()).Handle(); }

}  // namespace vcl::win32
