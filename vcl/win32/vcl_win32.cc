// The widget layer over Win32: native EDIT, BUTTON, STATIC and COMBOBOX
// controls in a window of the program's own class, scaled to the DPI of its
// monitor.
#include "vcl/win32/vcl_win32.h"

#include <commctrl.h>
#include <commdlg.h>
#include <imm.h>
#include <shellapi.h>

#include <algorithm>
#include <deque>
#include <functional>
#include <memory>
#include <vector>

#include "vcl/vcl_backend.h"
#include "system/win32/text.h"

namespace vcl::detail {
namespace {

using ptconv::win32::Utf8;
using ptconv::win32::Wide;

// Window class names registered by Win32Backend. kCallsPosted, sent to the message-only calls
// window, wakes the loop to run posted calls.
constexpr wchar_t kFormClass[] = L"ptconv.Form";
constexpr wchar_t kPanelClass[] = L"ptconv.Panel";
constexpr wchar_t kCallClass[] = L"ptconv.Calls";
constexpr UINT kCallsPosted = WM_APP + 1;

class Win32Form;

// A control's native window; the window keeps a pointer to it.
class Win32Widget : public Widget {
 public:
  Win32Widget(ControlKind kind, TControl& control) : kind_(kind), control_(control) {}
  ~Win32Widget() override {
    // A widget whose window was never made, or is already gone, has nothing to destroy.
    if (!IsWindow(handle_)) return;
    // The control is going: what the window hears while it goes is no more
    // its business.
    SetWindowLongPtrW(handle_, GWLP_USERDATA, 0);
    DestroyWindow(handle_);
  }

  // Makes the native window, a child of `parent` (nothing for a form).
  void Create(Win32Widget* parent, Win32Form* form);

  HWND Handle() const { return handle_; }
  ControlKind Kind() const { return kind_; }
  // Whether the native window has been made: messages sent while it is
  // being made find no control to tell yet.
  bool Made() const { return made_; }
  TControl& Control() { return control_; }

  void SetGeometry(const TRect& r) override {
    SetWindowPos(handle_, nullptr, r.left, r.top, r.width, r.height, SWP_NOZORDER | SWP_NOACTIVATE);
  }
  TRect Geometry() const override {
    RECT rect{};
    GetWindowRect(handle_, &rect);
    // Screen coordinates are converted to the parent's client coordinates, which are the
    // coordinates SetGeometry takes.
    MapWindowPoints(HWND_DESKTOP, GetParent(handle_), reinterpret_cast<POINT*>(&rect), 2);
    return {rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top};
  }
  TRect ClientRect() const override {
    RECT rect{};
    GetClientRect(handle_, &rect);
    // A panel draws its raised edge, a pixel wide, inside its client area.
    const int frame = kind_ == ControlKind::kPanel ? 1 : 0;
    // For example, a 100×50 panel reports {1, 1, 98, 48}.
    return {frame, frame, rect.right - 2 * frame, rect.bottom - 2 * frame};
  }
  void SetName(const std::string&) override {}
  void SetText(const std::string& text) override { SetWindowTextW(handle_, Wide(text).c_str()); }
  std::string Text() const override {
    // The +1 leaves room for the terminating null; the string is then cut to the count actually
    // copied.
    std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(handle_)) + 1, L'\0');
    text.resize(static_cast<std::size_t>(GetWindowTextW(handle_, text.data(), static_cast<int>(text.size()))));
    return Utf8(text);
  }
  void SetEnabled(bool enabled) override { EnableWindow(handle_, enabled); }
  bool Enabled() const override { return IsWindowEnabled(handle_) != 0; }
  void SetCursor(TCursor cursor) override { hand_cursor_ = cursor == TCursor::crHandPoint; }
  void SetUpdatesEnabled(bool enabled) override {
    SendMessageW(handle_, WM_SETREDRAW, enabled, 0);
    // Drawing is suspended while redraw is off, so turning it back on invalidates the window to
    // show what changed meanwhile.
    if (enabled) InvalidateRect(handle_, nullptr, TRUE);
  }
  void BringToFront() override { SetWindowPos(handle_, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE); }
  void SetColour(TColor colour) override {
    colour_ = colour;
    InvalidateRect(handle_, nullptr, TRUE);
  }
  void SetAlignment(TAlignment alignment) override {
    // Clears the static-control type bits before setting the new alignment; this is meant for
    // labels.
    LONG_PTR style = GetWindowLongPtrW(handle_, GWL_STYLE) & ~static_cast<LONG_PTR>(SS_TYPEMASK);
    style |= alignment == TAlignment::taCenter ? SS_CENTER : SS_LEFT;
    SetWindowLongPtrW(handle_, GWL_STYLE, style);
    InvalidateRect(handle_, nullptr, TRUE);
  }
  void SetReadOnly(bool read_only) override { SendMessageW(handle_, EM_SETREADONLY, read_only, 0); }
  // Detaches the input-method context so that this window takes no IME composition.
  void SetImeOff() override { ImmAssociateContextEx(handle_, nullptr, 0); }

  // What the program's own window classes do.
  LRESULT Handle(UINT message, WPARAM wparam, LPARAM lparam);
  // What the control does with a notification it sent its parent, which
  // reflects it here: false leaves it to the parent's default.
  virtual bool HandleReflected(UINT message, WPARAM wparam, LRESULT& result);

 protected:
  // The notifications that controls send their parent go back to them.
  bool HandleChildMessage(UINT message, WPARAM wparam, LPARAM lparam, LRESULT& result);

  HWND handle_ = nullptr;
  ControlKind kind_;
  TControl& control_;
  std::optional<TColor> colour_;
  bool hand_cursor_ = false;
  bool made_ = false;
};

// Returns null for windows that carry no widget pointer, and for a widget's window once its
// destructor has cleared it.
Win32Widget* WidgetOf(HWND handle) {
  return reinterpret_cast<Win32Widget*>(GetWindowLongPtrW(handle, GWLP_USERDATA));
}

// A drop-down list: a COMBOBOX of fixed items. Its window is as high as
// the closed list; the height it is placed with takes the open list too.
class Win32ComboBox final : public Win32Widget {
 public:
  explicit Win32ComboBox(TControl& control) : Win32Widget(ControlKind::kComboBox, control) {}

  void SetGeometry(const TRect& r) override {
    // Places the window before the field is measured, because Geometry reads the placed height.
    Place(r);
    // The closed list is as high as its font makes its selection field: the
    // field is made as high as the designed bounds leave it, at every DPI.
    // What the field is set to and what it reads back differ by a pixel or
    // two from one system to another, so the second try corrects the first.
    LRESULT field = SendMessageW(handle_, CB_GETITEMHEIGHT, static_cast<WPARAM>(-1), 0);
    for (int attempt = 0; attempt < 2; ++attempt) {
      const int missing = r.height - Geometry().height;
      if (missing == 0) break;
      field += missing;
      SendMessageW(handle_, CB_SETITEMHEIGHT, static_cast<WPARAM>(-1), field);
      Place(r);
    }
  }
  void SetText(const std::string&) override {}  // its text is the picked item's
  void SetItems(const std::vector<std::string>& items) override {
    SendMessageW(handle_, CB_RESETCONTENT, 0, 0);
    for (const std::string& item : items) {
      SendMessageW(handle_, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(Wide(item).c_str()));
    }
    // Re-placing at the current bounds makes the open-list part of the height match the new item
    // count.
    Place(Geometry());  // the open list shows every item
  }
  void SetItemIndex(int index) override { SendMessageW(handle_, CB_SETCURSEL, static_cast<WPARAM>(index), 0); }
  int ItemIndex() const override { return static_cast<int>(SendMessageW(handle_, CB_GETCURSEL, 0, 0)); }

 private:
  void Place(const TRect& r) {
    // An empty list still reserves one item's height. For example, 3 items of 15 pixels add 3×15+2
    // = 47 pixels below the closed field.
    const LRESULT items = std::max<LRESULT>(SendMessageW(handle_, CB_GETCOUNT, 0, 0), 1);
    const LRESULT item_height = SendMessageW(handle_, CB_GETITEMHEIGHT, 0, 0);
    const int open_list = static_cast<int>(items * item_height) + 2;
    SetWindowPos(handle_, nullptr, r.left, r.top, r.width, r.height + open_list, SWP_NOZORDER | SWP_NOACTIVATE);
  }
};

class Win32Form final : public Win32Widget {
 public:
  explicit Win32Form(TControl& control) : Win32Widget(ControlKind::kForm, control) {}
  ~Win32Form() override {
    if (font_ != nullptr) DeleteObject(font_);
  }

  void SetClientSize(int width, int height) override {
    RECT rect{0, 0, Scaled(width), Scaled(height)};
    AdjustWindowRectExForDpi(&rect, static_cast<DWORD>(GetWindowLongPtrW(handle_, GWL_STYLE)), FALSE,
                             static_cast<DWORD>(GetWindowLongPtrW(handle_, GWL_EXSTYLE)), dpi_);
    SetWindowPos(handle_, nullptr, 0, 0, rect.right - rect.left, rect.bottom - rect.top,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
  void SetFont(const std::string& family, int points) override {
    family_ = Wide(family);
    points_ = points;
    MakeFont();
  }
  void SetTabOrder(const std::vector<Widget*>& widgets) override {
    tab_order_.clear();
    for (Widget* widget : widgets) tab_order_.push_back(static_cast<Win32Widget*>(widget)->Handle());
  }
  void Show() override {
    ShowWindow(handle_, SW_SHOW);
    UpdateWindow(handle_);
  }
  void Close() override { SendMessageW(handle_, WM_CLOSE, 0, 0); }
  bool Visible() const override { return IsWindowVisible(handle_) != 0; }
  double Scale() const override { return dpi_ / 96.0; }

  HFONT Font() const { return font_; }
  void EndTheLoopOnClose() { ends_loop_ = true; }
  // Called by Create as soon as the form's window exists.
  void TakeDpi() { dpi_ = GetDpiForWindow(handle_); }

  // Moves the focus along the tab order; false when the focus is elsewhere.
  bool Tab(bool backwards) {
    const HWND focus = GetFocus();
    // Finds the focused window's place in the list, then walks forward or backward with
    // wrap-around. For example, with three entries, focus at 0 and Shift held, the first step
    // reaches (0+3−1)%3 = 2.
    for (std::size_t i = 0; i < tab_order_.size(); ++i) {
      if (tab_order_[i] != focus) continue;
      const std::size_t count = tab_order_.size();
      for (std::size_t step = 1; step < count; ++step) {
        const HWND next = tab_order_[(backwards ? i + count - step : i + step) % count];
        if (IsWindowEnabled(next) && IsWindowVisible(next)) {
          SetFocus(next);
          // Create gives only edits ES_AUTOHSCROLL; their whole text is selected when they take
          // the focus by Tab.
          if (GetWindowLongPtrW(next, GWL_STYLE) & ES_AUTOHSCROLL) SendMessageW(next, EM_SETSEL, 0, -1);
          return true;
        }
      }
      // The focus is in the list but no other entry can take it, so Tab is still consumed and the
      // focus stays.
      return true;
    }
    return false;
  }

  LRESULT HandleForm(UINT message, WPARAM wparam, LPARAM lparam) {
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
      case WM_SHOWWINDOW:
        if (wparam) form.HandleShow();
        break;
      case WM_SIZE:
        form.HandleResize();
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
        const UINT count = DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0);
        for (UINT i = 0; i < count; ++i) {
          std::wstring path(DragQueryFileW(drop, i, nullptr, 0) + 1, L'\0');
          path.resize(DragQueryFileW(drop, i, path.data(), static_cast<UINT>(path.size())));
          paths.push_back(Utf8(path));
        }
        DragFinish(drop);
        form.HandleDropFiles(paths);
        return 0;
      }
      default:
        break;
    }
    // Anything not handled above gets the panel and child-notification handling, then the default.
    return Handle(message, wparam, lparam);
  }

 private:
  static BOOL CALLBACK SetFontOf(HWND child, LPARAM font) {
    SendMessageW(child, WM_SETFONT, static_cast<WPARAM>(font), TRUE);
    return TRUE;
  }

  int Scaled(int designed) const { return MulDiv(designed, static_cast<int>(dpi_), 96); }

  // Children take the new font, and the previous one is deleted after they have switched.
  void MakeFont() {
    if (family_.empty()) return;
    const HFONT old = font_;
    font_ = CreateFontW(-MulDiv(points_, static_cast<int>(dpi_), 72), 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE,
                        DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                        DEFAULT_PITCH | FF_DONTCARE, family_.c_str());
    EnumChildWindows(handle_, SetFontOf, reinterpret_cast<LPARAM>(font_));
    if (old != nullptr) DeleteObject(old);
  }

  UINT dpi_ = 96;
  HFONT font_ = nullptr;
  std::wstring family_;
  int points_ = 8;
  std::vector<HWND> tab_order_;
  bool ends_loop_ = false;
};

LRESULT CALLBACK WindowProcedure(HWND handle, UINT message, WPARAM wparam, LPARAM lparam) {
  // Form and panel windows pass their widget as the creation parameter. It is stored at the first
  // message, so later messages find it.
  if (message == WM_NCCREATE) {
    const auto* creation = reinterpret_cast<const CREATESTRUCTW*>(lparam);
    SetWindowLongPtrW(handle, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(creation->lpCreateParams));
  }
  Win32Widget* widget = WidgetOf(handle);
  // Until Create marks the widget made, messages fall to the default procedure.
  if (widget == nullptr || !widget->Made()) return DefWindowProcW(handle, message, wparam, lparam);
  if (widget->Kind() == ControlKind::kForm) return static_cast<Win32Form*>(widget)->HandleForm(message, wparam, lparam);
  return widget->Handle(message, wparam, lparam);
}

void Win32Widget::Create(Win32Widget* parent, Win32Form* form) {
  const HINSTANCE instance = GetModuleHandleW(nullptr);
  const HWND parent_handle = parent != nullptr ? parent->Handle() : nullptr;
  // WS_CLIPSIBLINGS keeps overlapping siblings, such as controls inside a panel and the panel's
  // neighbours, from painting over each other.
  constexpr DWORD kChild = WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS;
  switch (kind_) {
    case ControlKind::kForm:
      handle_ = CreateWindowExW(0, kFormClass, L"", WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, CW_USEDEFAULT,
                                CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr, instance, this);
      DragAcceptFiles(handle_, TRUE);
      // The form is finished here; `form` is unused for it, and the font is applied later by
      // SetFont through MakeFont.
      static_cast<Win32Form*>(this)->TakeDpi();
      made_ = true;
      return;
    case ControlKind::kPanel:
      // WS_EX_CONTROLPARENT lets Tab and IsDialogMessageW walk into the panel's children.
      handle_ = CreateWindowExW(WS_EX_CONTROLPARENT, kPanelClass, L"", kChild | WS_CLIPCHILDREN, 0, 0, 0, 0,
                                parent_handle, nullptr, instance, this);
      break;
    case ControlKind::kLabel:
      // SS_NOPREFIX shows & literally; SS_CENTERIMAGE centres one line vertically.
      handle_ = CreateWindowExW(0, L"STATIC", L"", kChild | SS_LEFT | SS_CENTERIMAGE | SS_NOPREFIX, 0, 0, 0, 0,
                                parent_handle, nullptr, instance, nullptr);
      break;
    case ControlKind::kEdit:
      handle_ = CreateWindowExW(WS_EX_CLIENTEDGE, L"EDIT", L"", kChild | WS_TABSTOP | ES_AUTOHSCROLL, 0, 0, 0, 0,
                                parent_handle, nullptr, instance, nullptr);
      break;
    case ControlKind::kButton:
      handle_ = CreateWindowExW(0, L"BUTTON", L"", kChild | WS_TABSTOP | BS_PUSHBUTTON, 0, 0, 0, 0, parent_handle,
                                nullptr, instance, nullptr);
      break;
    case ControlKind::kComboBox:
      handle_ = CreateWindowExW(0, L"COMBOBOX", L"", kChild | WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST | CBS_HASSTRINGS,
                                0, 0, 0, 0, parent_handle, nullptr, instance, nullptr);
      break;
  }
  // System-class controls do not go through WindowProcedure. The pointer lets HandleChildMessage
  // find the widget behind a notification's window handle.
  SetWindowLongPtrW(handle_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  // A child made after SetFont starts in the form's font; before that the font is null and the
  // control keeps its default.
  if (form->Font() != nullptr) SendMessageW(handle_, WM_SETFONT, reinterpret_cast<WPARAM>(form->Font()), FALSE);
  made_ = true;
}

bool Win32Widget::HandleChildMessage(UINT message, WPARAM wparam, LPARAM lparam, LRESULT& result) {
  // A WM_COMMAND from a menu or accelerator carries no control handle, so it is excluded.
  if ((message != WM_COMMAND && message != WM_CTLCOLORSTATIC) || lparam == 0) return false;
  Win32Widget* const child = WidgetOf(reinterpret_cast<HWND>(lparam));
  return child != nullptr && child->HandleReflected(message, wparam, result);
}

bool Win32Widget::HandleReflected(UINT message, WPARAM wparam, LRESULT& result) {
  // Only push buttons turn BN_CLICKED into the control's click.
  if (message == WM_COMMAND && kind_ == ControlKind::kButton && HIWORD(wparam) == BN_CLICKED) {
    control_.HandleClick();
    result = 0;
    return true;
  }
  if (message == WM_CTLCOLORSTATIC && (kind_ == ControlKind::kEdit || kind_ == ControlKind::kLabel)) {
    // Read-only edits keep the look of edits; labels take the face colour.
    const int colour = kind_ == ControlKind::kEdit ? COLOR_WINDOW : COLOR_BTNFACE;
    SetBkColor(reinterpret_cast<HDC>(wparam), GetSysColor(colour));
    SetTextColor(reinterpret_cast<HDC>(wparam), GetSysColor(COLOR_WINDOWTEXT));
    // The returned brush is a system brush, which the caller must not delete.
    result = reinterpret_cast<LRESULT>(GetSysColorBrush(colour));
    return true;
  }
  return false;
}

LRESULT Win32Widget::Handle(UINT message, WPARAM wparam, LPARAM lparam) {
  LRESULT result = 0;
  if (HandleChildMessage(message, wparam, lparam, result)) return result;
  if (kind_ == ControlKind::kPanel) {
    switch (message) {
      case WM_ERASEBKGND:
        // Reports the background as erased because WM_PAINT fills the whole client area itself.
        return 1;
      case WM_PAINT: {
        PAINTSTRUCT paint{};
        const HDC context = BeginPaint(handle_, &paint);
        RECT rect{};
        GetClientRect(handle_, &rect);
        if (colour_) {
          const HBRUSH brush = CreateSolidBrush(static_cast<COLORREF>(*colour_));
          FillRect(context, &rect, brush);
          DeleteObject(brush);
        } else {
          FillRect(context, &rect, GetSysColorBrush(COLOR_BTNFACE));
        }
        DrawEdge(context, &rect, BDR_RAISEDINNER, BF_RECT);
        EndPaint(handle_, &paint);
        return 0;
      }
      case WM_LBUTTONUP: {
        RECT rect{};
        GetClientRect(handle_, &rect);
        // Client coordinates are read as signed shorts; a release outside the client rectangle is
        // no click.
        const POINT point{static_cast<short>(LOWORD(lparam)), static_cast<short>(HIWORD(lparam))};
        if (PtInRect(&rect, point)) control_.HandleClick();
        return 0;
      }
      case WM_SETCURSOR:
        // Outside the client area, or without the hand cursor, default handling shows the class's
        // arrow.
        if (hand_cursor_ && LOWORD(lparam) == HTCLIENT) {
          ::SetCursor(LoadCursorW(nullptr, IDC_HAND));
          return TRUE;
        }
        break;
      default:
        break;
    }
  }
  return DefWindowProcW(handle_, message, wparam, lparam);
}

// Centres a colour picker on the monitor of the active window, a third of
// the way down its free space.
UINT_PTR CALLBACK PlaceColourPicker(HWND dialog, UINT message, WPARAM, LPARAM) {
  // Returning 0 lets the dialog's own handling of every message go on.
  if (message != WM_INITDIALOG) return 0;
  MONITORINFO monitor{};
  monitor.cbSize = sizeof monitor;
  GetMonitorInfoW(MonitorFromWindow(GetParent(dialog), MONITOR_DEFAULTTONEAREST), &monitor);
  RECT rect{};
  GetWindowRect(dialog, &rect);
  const RECT& area = monitor.rcWork;
  const int width = rect.right - rect.left, height = rect.bottom - rect.top;
  // GetParent gives the dialog's owner, whose nearest monitor is used. For example, with a
  // 1920×1040 work area at the origin and a 450×330 picker, the picker is placed at x = 735, y =
  // (1040−330)/3 = 236.
  SetWindowPos(dialog, nullptr, area.left + (area.right - area.left - width) / 2,
               area.top + (area.bottom - area.top - height) / 3, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  return 0;
}

class Win32Backend final : public Backend {
 public:
  Win32Backend() {
    // This must be set before any window is created, for each window to follow its own monitor's
    // DPI.
    SetProcessDpiAwarenessContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2);
    INITCOMMONCONTROLSEX controls{};
    controls.dwSize = sizeof controls;
    controls.dwICC = ICC_STANDARD_CLASSES;
    InitCommonControlsEx(&controls);
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    // The icon is resource 1 of the executable.
    const HICON icon = LoadIconW(instance, MAKEINTRESOURCEW(1));
    WNDCLASSEXW form{};
    form.cbSize = sizeof form;
    form.lpfnWndProc = WindowProcedure;
    form.hInstance = instance;
    form.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    form.hbrBackground = GetSysColorBrush(COLOR_BTNFACE);
    form.lpszClassName = kFormClass;
    form.hIcon = icon;
    RegisterClassExW(&form);
    // Panels copy the form class's procedure, cursor and face-coloured background, but carry no
    // icon.
    WNDCLASSEXW panel = form;
    panel.lpszClassName = kPanelClass;
    panel.hIcon = nullptr;
    RegisterClassExW(&panel);
    WNDCLASSEXW calls{};
    calls.cbSize = sizeof calls;
    calls.lpfnWndProc = CallProcedure;
    calls.hInstance = instance;
    calls.lpszClassName = kCallClass;
    RegisterClassExW(&calls);
    // A message-only window: it is never shown and serves only to receive kCallsPosted.
    calls_window_ = CreateWindowExW(0, kCallClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, instance, this);
    // CallProcedure reads the backend from user data, not from the creation parameter, so it
    // ignores any wake-up that arrives before this line.
    SetWindowLongPtrW(calls_window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  }
  ~Win32Backend() override { DestroyWindow(calls_window_); }

  std::unique_ptr<Widget> CreateWidget(ControlKind kind, TControl& control, Widget* parent) override {
    auto* parent_widget = static_cast<Win32Widget*>(parent);
    Win32Form* form = nullptr;
    std::unique_ptr<Win32Widget> widget;
    if (kind == ControlKind::kForm) {
      auto made = std::make_unique<Win32Form>(control);
      form = made.get();
      widget = std::move(made);
    } else {
      // A child's form widget must already exist, since the child takes its font from it.
      form = static_cast<Win32Form*>(&control.Form().Widget());
      if (kind == ControlKind::kComboBox) {
        widget = std::make_unique<Win32ComboBox>(control);
      } else {
        widget = std::make_unique<Win32Widget>(kind, control);
      }
    }
    widget->Create(parent_widget, form);
    return widget;
  }

  std::string ExecutablePath() override {
    // 32768 wide characters cover the longest extended-length path. The string is then cut to the
    // length returned.
    std::wstring path(32768, L'\0');
    path.resize(GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size())));
    return Utf8(path);
  }

  void ProcessMessages() override {
    // What is posted during this round waits for the next one.
    std::deque<std::function<void()>> round;
    // Calls posted before the round are taken now, so anything posted while it runs goes into a
    // fresh queue.
    round.swap(posted_);
    // While this counter is nonzero, CallProcedure runs nothing, even for wake-ups dispatched in a
    // loop nested inside a delivered message.
    ++rounds_running_;
    MSG message{};
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      // Wake-ups removed here are dropped; this round's calls run once the queue is empty.
      if (message.message == kCallsPosted && message.hwnd == calls_window_) continue;
      Deliver(message);
    }
    --rounds_running_;
    for (auto& call : round) call();
    // The loop took the wake-ups of calls posted meanwhile: one more for them.
    if (!posted_.empty()) PostMessageW(calls_window_, kCallsPosted, 0, 0);
  }

  void Post(std::function<void()> call) override {
    posted_.push_back(std::move(call));
    // Each call is followed by its own wake-up, which CallProcedure answers by running everything
    // queued.
    PostMessageW(calls_window_, kCallsPosted, 0, 0);
  }

  bool Terminated() const override { return false; }

  int Run(TForm& form) override {
    static_cast<Win32Form&>(form.Widget()).EndTheLoopOnClose();
    form.Show();
    MSG message{};
    while (GetMessageW(&message, nullptr, 0, 0) > 0) Deliver(message);
    // The quit message carries PostQuitMessage's code in wParam, which is 0 here.
    return static_cast<int>(message.wParam);
  }

  void ShowMessage(Widget* owner, const TMessage& message) override {
    // With no owner the message box is tied to the active window.
    const HWND owner_handle = owner != nullptr ? static_cast<Win32Widget*>(owner)->Handle() : GetActiveWindow();
    const UINT style = MB_OK | (message.kind == TMessage::Kind::kError ? MB_ICONERROR : 0);
    MessageBoxW(owner_handle, Wide(message.text).c_str(), Wide(message.title).c_str(), style);
  }

  std::optional<std::string> RunFileDialog(Widget& owner, const FileDialogRequest& request) override {
    // Each type's text and its patterns, each ending in a null; a null ends the list.
    std::wstring filter;
    for (const TFileFilter& type : request.filters) {
      std::wstring patterns;
      // For example, type "Images" with patterns *.png and *.jpg gives "Images\0*.png;*.jpg\0".
      for (const std::string& pattern : type.patterns) patterns += (patterns.empty() ? L"" : L";") + Wide(pattern);
      filter += Wide(type.shown) + L'\0' + patterns + L'\0';
    }
    filter += L'\0';
    std::wstring file = Wide(request.file_name);
    // The proposed name fills the start of a 32768-character buffer that the dialog writes the
    // chosen path into.
    file.resize(32768, L'\0');
    const std::wstring folder = Wide(request.initial_folder);
    // The folder is only used when it exists and is a directory.
    const DWORD attributes = folder.empty() ? INVALID_FILE_ATTRIBUTES : GetFileAttributesW(folder.c_str());
    const std::wstring extension = Wide(request.default_extension);
    OPENFILENAMEW dialog{};
    dialog.lStructSize = sizeof dialog;
    dialog.hwndOwner = static_cast<Win32Widget&>(owner).Handle();
    dialog.lpstrFilter = filter.c_str();
    dialog.nFilterIndex = 1;
    dialog.lpstrFile = file.data();
    dialog.nMaxFile = static_cast<DWORD>(file.size());
    // A folder that does not exist is left to the system.
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
      dialog.lpstrInitialDir = folder.c_str();
    }
    dialog.Flags = OFN_EXPLORER | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY | OFN_NOCHANGEDIR | OFN_DONTADDTORECENT;
    bool chosen;
    if (request.kind == TFileDialog::Kind::kOpen) {
      // Opening requires an existing file. Saving asks before overwriting and appends the default
      // extension to a name typed without one.
      dialog.Flags |= OFN_FILEMUSTEXIST;
      chosen = GetOpenFileNameW(&dialog);
    } else {
      dialog.Flags |= OFN_OVERWRITEPROMPT;
      dialog.lpstrDefExt = extension.c_str();
      chosen = GetSaveFileNameW(&dialog);
    }
    if (!chosen) return std::nullopt;
    // The path ends at the first null in the buffer.
    return Utf8(file.c_str());
  }

  std::optional<TColor> RunColourDialog(Widget& owner, TColor initial,
                                                     std::array<TColor, 16>& custom) override {
    // COLORREF is laid out as a colour value: 0x00BBGGRR.
    std::array<COLORREF, 16> slots{};
    for (std::size_t i = 0; i < slots.size(); ++i) slots[i] = static_cast<COLORREF>(custom[i]);
    CHOOSECOLORW dialog{};
    dialog.lStructSize = sizeof dialog;
    dialog.hwndOwner = static_cast<Win32Widget&>(owner).Handle();
    dialog.rgbResult = static_cast<COLORREF>(initial);
    dialog.lpCustColors = slots.data();
    // CC_RGBINIT starts at `initial`, and the hook places the picker.
    dialog.Flags = CC_RGBINIT | CC_ENABLEHOOK;
    dialog.lpfnHook = PlaceColourPicker;
    // On cancel, `custom` is left as it was.
    if (!ChooseColorW(&dialog)) return std::nullopt;
    // Only the low 24 colour bits are kept; the top byte is cleared.
    for (std::size_t i = 0; i < slots.size(); ++i) custom[i] = static_cast<TColor>(slots[i] & 0xFFFFFF);
    return static_cast<TColor>(dialog.rgbResult & 0xFFFFFF);
  }

 private:
  // Tab moves along the form's own order; Alt and a letter press the
  // button of that accelerator.
  void Deliver(MSG& message) {
    // Keyboard messages go to the focused control, so the form is found as the control's top-level
    // ancestor.
    const HWND root = message.hwnd != nullptr ? GetAncestor(message.hwnd, GA_ROOT) : nullptr;
    Win32Widget* const form = root != nullptr ? WidgetOf(root) : nullptr;
    if (form != nullptr && form->Kind() == ControlKind::kForm) {
      // The form's own tab order comes first; a focus outside it falls through to
      // IsDialogMessageW's Tab.
      if (message.message == WM_KEYDOWN && message.wParam == VK_TAB &&
          static_cast<Win32Form*>(form)->Tab(GetKeyState(VK_SHIFT) < 0)) {
        return;
      }
      // IsDialogMessageW handles the dialog keys, and a message it handles is not translated or
      // dispatched again.
      if (IsDialogMessageW(root, &message)) return;
    }
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }

  void RunPosted() {
    // The swap lets calls post new ones without disturbing this pass; those new calls wait for
    // their own wake-ups.
    std::deque<std::function<void()>> calls;
    calls.swap(posted_);
    for (auto& call : calls) call();
  }

  static LRESULT CALLBACK CallProcedure(HWND handle, UINT message, WPARAM wparam, LPARAM lparam) {
    auto* backend = reinterpret_cast<Win32Backend*>(GetWindowLongPtrW(handle, GWLP_USERDATA));
    // Calls posted before a round of ProcessMessages run at its end; others
    // (in the program's loop, or in a modal dialog's) run now.
    if (message == kCallsPosted && backend != nullptr) {
      // During a round the wake-up is consumed without effect; ProcessMessages posts a new one at
      // its end if calls remain.
      if (backend->rounds_running_ == 0) backend->RunPosted();
      return 0;
    }
    return DefWindowProcW(handle, message, wparam, lparam);
  }

  HWND calls_window_ = nullptr;
  std::deque<std::function<void()>> posted_;
  int rounds_running_ = 0;
};

}  // namespace

std::unique_ptr<Backend> MakePlatformBackend(const char*) { return std::make_unique<Win32Backend>(); }

}  // namespace vcl::detail

namespace vcl::win32 {

HWND HandleOf(TControl& control) { return static_cast<detail::Win32Widget&>(control.Widget()).Handle(); }

HFONT FontOf(TForm& form) { return static_cast<detail::Win32Form&>(form.Widget()).Font(); }

}  // namespace vcl::win32
