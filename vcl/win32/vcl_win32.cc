// The widget layer over Win32: one small class for each kind of control,
// over native EDIT, BUTTON, STATIC and COMBOBOX controls and windows of the
// program's own classes, scaled to the DPI of their monitor. A parent hands
// the notifications that its children send it (WM_COMMAND, WM_CTLCOLOR*)
// back to the child that sent them. Tab moves the focus as the system's
// dialog manager does, along the order of the controls among their siblings.
#include "vcl/win32/vcl_win32.h"

#include <commctrl.h>
#include <commdlg.h>
#include <imm.h>
#include <shellapi.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <stdexcept>
#include <utility>
#include <vector>

#include "vcl/vcl_backend.h"
#include "system/win32/text.h"

namespace vcl::detail {
namespace {

using ptconv::win32::Utf8;
using ptconv::win32::Wide;

constexpr wchar_t kFormClass[] = L"ptconv.Form";
constexpr wchar_t kPanelClass[] = L"ptconv.Panel";
constexpr wchar_t kWakeClass[] = L"ptconv.Wake";
constexpr UINT kWake = WM_APP + 1;

// The system's words for the last error.
std::string LastErrorText() {
  wchar_t* text = nullptr;
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
      GetLastError(), 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::wstring words(text, length);
  LocalFree(text);
  while (!words.empty() && (words.back() == L'\r' || words.back() == L'\n')) words.pop_back();
  return Utf8(words);
}

// The DPI functions of Windows 10, where the system has them. Before it
// (Windows 7, 8.1), the manifest's awareness holds and the system's DPI
// serves every monitor.
class Dpi {
 public:
  Dpi() {
    const HMODULE user = GetModuleHandleW(L"user32.dll");
    for_window_ = reinterpret_cast<ForWindow>(reinterpret_cast<void*>(GetProcAddress(user, "GetDpiForWindow")));
    adjust_ = reinterpret_cast<Adjust>(reinterpret_cast<void*>(GetProcAddress(user, "AdjustWindowRectExForDpi")));
  }

  // The DPI `window` is drawn at.
  UINT Of(HWND window) const {
    if (for_window_ != nullptr) return for_window_(window);
    const HDC screen = GetDC(nullptr);
    const int dpi = GetDeviceCaps(screen, LOGPIXELSX);
    ReleaseDC(nullptr, screen);
    return static_cast<UINT>(dpi);
  }
  // The window rectangle around the client area `rect` at `dpi`.
  void AdjustWindowRect(RECT& rect, HWND window, UINT dpi) const {
    const auto style = static_cast<DWORD>(GetWindowLongPtrW(window, GWL_STYLE));
    const auto extended = static_cast<DWORD>(GetWindowLongPtrW(window, GWL_EXSTYLE));
    if (adjust_ != nullptr) {
      adjust_(&rect, style, FALSE, extended, dpi);
    } else {
      AdjustWindowRectEx(&rect, style, FALSE, extended);
    }
  }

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
  // window closes once the end is certain.
  bool session_ending = false;
};

class Win32Form;

// A control's native window; the window keeps a pointer to it.
class Win32Widget : public Widget {
 public:
  explicit Win32Widget(TControl& control) : control_(control) {}
  ~Win32Widget() override {
    if (!IsWindow(handle_)) return;
    // The control is going: what the window hears while it goes is no more
    // its business.
    SetWindowLongPtrW(handle_, GWLP_USERDATA, 0);
    DestroyWindow(handle_);
  }

  HWND Handle() const { return handle_; }
  TControl& Control() { return control_; }

  void SetGeometry(const TRect& r) override {
    SetWindowPos(handle_, nullptr, r.left, r.top, r.width, r.height, SWP_NOZORDER | SWP_NOACTIVATE);
  }
  TRect Geometry() const override {
    RECT rect{};
    GetWindowRect(handle_, &rect);
    MapWindowPoints(HWND_DESKTOP, GetParent(handle_), reinterpret_cast<POINT*>(&rect), 2);
    return {rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top};
  }
  TRect ClientRect() const override {
    RECT rect{};
    GetClientRect(handle_, &rect);
    return {0, 0, rect.right, rect.bottom};
  }
  void SetName(const std::string&) override {}
  void SetText(const std::string& text) override { SetWindowTextW(handle_, Wide(text).c_str()); }
  std::string Text() const override {
    std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(handle_)) + 1, L'\0');
    text.resize(static_cast<std::size_t>(GetWindowTextW(handle_, text.data(), static_cast<int>(text.size()))));
    return Utf8(text);
  }
  void SetEnabled(bool enabled) override { EnableWindow(handle_, enabled); }
  bool Enabled() const override { return IsWindowEnabled(handle_) != 0; }
  void SetCursor(TCursor) override {}
  void SetUpdatesEnabled(bool enabled) override {
    SendMessageW(handle_, WM_SETREDRAW, enabled, 0);
    if (enabled) InvalidateRect(handle_, nullptr, TRUE);
  }
  void SendToBack() override {
    SetWindowPos(handle_, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  }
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

Win32Widget* WidgetOf(HWND handle) {
  return reinterpret_cast<Win32Widget*>(GetWindowLongPtrW(handle, GWLP_USERDATA));
}

constexpr DWORD kChild = WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS;

// The windows, `first` or one that holds it and `second` or one that holds
// it, that share a parent.
std::pair<HWND, HWND> SiblingAncestors(HWND first, HWND second) {
  for (HWND a = first; a != nullptr; a = GetParent(a)) {
    for (HWND b = second; b != nullptr; b = GetParent(b)) {
      if (GetParent(a) == GetParent(b)) return {a, b};
    }
  }
  return {first, first};
}

class Win32Form final : public Win32Widget {
 public:
  Win32Form(TControl& control, Context& context) : Win32Widget(control), context_(context) {
    Create(kFormClass, WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, WS_EX_CONTROLPARENT, nullptr, nullptr);
    DragAcceptFiles(handle_, TRUE);
    dpi_ = context_.dpi.Of(handle_);
  }
  ~Win32Form() override {
    if (font_ != nullptr) DeleteObject(font_);
  }

  void SetClientSize(int width, int height) override {
    RECT rect{0, 0, Scaled(width), Scaled(height)};
    context_.dpi.AdjustWindowRect(rect, handle_, dpi_);
    SetWindowPos(handle_, nullptr, 0, 0, rect.right - rect.left, rect.bottom - rect.top,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
  void SetFont(const std::string& family, int points) override {
    family_ = Wide(family);
    points_ = points;
    MakeFont();
  }
  // The dialog manager moves along the order of siblings, into the panels
  // that hold controls: each control goes after the one before it, or the
  // panel that holds it after the panel that holds the one before.
  void SetTabOrder(const std::vector<Widget*>& widgets) override {
    for (std::size_t i = 1; i < widgets.size(); ++i) {
      const auto [before, next] = SiblingAncestors(static_cast<Win32Widget*>(widgets[i - 1])->Handle(),
                                                   static_cast<Win32Widget*>(widgets[i])->Handle());
      if (before != next) SetWindowPos(next, before, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    }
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
  // The control that has the focus, or takes it when the window is active again.
  HWND FocusHolder() const { return GetActiveWindow() == handle_ ? GetFocus() : focus_; }
  void KeepFocus(HWND control) { focus_ = control; }

  LRESULT Handle(UINT message, WPARAM wparam, LPARAM lparam) override {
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
          if (const HWND focus = GetFocus(); focus != nullptr && IsChild(handle_, focus)) focus_ = focus;
        } else {
          if (focus_ == nullptr || !IsWindow(focus_)) focus_ = GetNextDlgTabItem(handle_, nullptr, FALSE);
          if (focus_ != nullptr) ::SetFocus(focus_);
          return 0;
        }
        break;
      case WM_QUERYENDSESSION:
        // A run going on stops at once and cleans up, before the system
        // hears from the program again; then the session may end.
        context_.session_ending = true;
        return TRUE;
      case WM_ENDSESSION:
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
    return Win32Widget::Handle(message, wparam, lparam);
  }

 private:
  static BOOL CALLBACK SetFontOf(HWND child, LPARAM font) {
    SendMessageW(child, WM_SETFONT, static_cast<WPARAM>(font), TRUE);
    return TRUE;
  }

  int Scaled(int designed) const { return MulDiv(designed, static_cast<int>(dpi_), 96); }

  // A font the system cannot make leaves the controls in the one they have.
  void MakeFont() {
    if (family_.empty()) return;
    const HFONT made = CreateFontW(-MulDiv(points_, static_cast<int>(dpi_), 72), 0, 0, 0, FW_NORMAL, FALSE, FALSE,
                                   FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                                   DEFAULT_PITCH | FF_DONTCARE, family_.c_str());
    if (made == nullptr) return;
    const HFONT old = std::exchange(font_, made);
    EnumChildWindows(handle_, SetFontOf, reinterpret_cast<LPARAM>(font_));
    if (old != nullptr) DeleteObject(old);
  }

  Context& context_;
  UINT dpi_ = 96;
  HFONT font_ = nullptr;
  std::wstring family_;
  int points_ = 8;
  HWND focus_ = nullptr;  // the control that had the focus when the window was last active
  bool ends_loop_ = false;
};

Win32Form& FormOf(TControl& control) { return static_cast<Win32Form&>(control.Form().Widget()); }

void Win32Widget::SetFocus() {
  FormOf(control_).KeepFocus(handle_);
  ::SetFocus(handle_);
}

bool Win32Widget::Focused() const { return FormOf(control_).FocusHolder() == handle_; }

void Win32Widget::Create(const wchar_t* window_class, DWORD style, DWORD extended_style, Win32Widget* parent,
                         Win32Form* form) {
  handle_ = CreateWindowExW(extended_style, window_class, L"", style, parent != nullptr ? 0 : CW_USEDEFAULT,
                            parent != nullptr ? 0 : CW_USEDEFAULT, parent != nullptr ? 0 : CW_USEDEFAULT,
                            parent != nullptr ? 0 : CW_USEDEFAULT, parent != nullptr ? parent->Handle() : nullptr,
                            nullptr, GetModuleHandleW(nullptr), nullptr);
  if (handle_ == nullptr) throw std::runtime_error("The window cannot be made: " + LastErrorText());
  SetWindowLongPtrW(handle_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  if (form != nullptr && form->Font() != nullptr) {
    SendMessageW(handle_, WM_SETFONT, reinterpret_cast<WPARAM>(form->Font()), FALSE);
  }
}

bool IsNotification(UINT message) {
  switch (message) {
    case WM_COMMAND:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORSTATIC:
      return true;
    default:
      return false;
  }
}

LRESULT Win32Widget::Handle(UINT message, WPARAM wparam, LPARAM lparam) {
  // WM_COMMAND from a menu or an accelerator names no control.
  if (IsNotification(message) && lparam != 0) {
    LRESULT result = 0;
    Win32Widget* const child = WidgetOf(reinterpret_cast<HWND>(lparam));
    if (child != nullptr && child->HandleNotification(message, wparam, result)) return result;
  }
  return DefWindowProcW(handle_, message, wparam, lparam);
}

// Paints `context` in the system colour `colour`: background and text.
LRESULT SystemColours(WPARAM context, int colour) {
  SetBkColor(reinterpret_cast<HDC>(context), GetSysColor(colour));
  SetTextColor(reinterpret_cast<HDC>(context), GetSysColor(COLOR_WINDOWTEXT));
  return reinterpret_cast<LRESULT>(GetSysColorBrush(colour));
}

// A panel: the face colour or its own, with a raised edge a pixel wide
// inside its client area. A swatch that takes the focus shows it, and Space
// or Enter clicks it.
class Win32Panel final : public Win32Widget {
 public:
  Win32Panel(TControl& control, Win32Widget& parent, Win32Form& form) : Win32Widget(control) {
    Create(kPanelClass, kChild | WS_CLIPCHILDREN, WS_EX_CONTROLPARENT, &parent, &form);
  }

  TRect ClientRect() const override {
    const TRect client = Win32Widget::ClientRect();
    return {1, 1, client.width - 2, client.height - 2};
  }
  void SetCursor(TCursor cursor) override { hand_cursor_ = cursor == TCursor::crHandPoint; }
  void SetColour(TColor colour) override {
    colour_ = colour;
    InvalidateRect(handle_, nullptr, TRUE);
  }
  void SetTabStop() override {
    SetWindowLongPtrW(handle_, GWL_STYLE, GetWindowLongPtrW(handle_, GWL_STYLE) | WS_TABSTOP);
    // A control that takes the focus holds no other: Tab does not go inside it.
    SetWindowLongPtrW(handle_, GWL_EXSTYLE, GetWindowLongPtrW(handle_, GWL_EXSTYLE) & ~WS_EX_CONTROLPARENT);
  }

  LRESULT Handle(UINT message, WPARAM wparam, LPARAM lparam) override {
    switch (message) {
      case WM_ERASEBKGND:
        return 1;
      case WM_PAINT:
        Paint();
        return 0;
      case WM_SETFOCUS:
      case WM_KILLFOCUS:
        InvalidateRect(handle_, nullptr, FALSE);
        return 0;
      case WM_GETDLGCODE:
        // Enter clicks the swatch rather than the window's default button.
        if (const auto* key = reinterpret_cast<const MSG*>(lparam);
            key != nullptr && key->message == WM_KEYDOWN && key->wParam == VK_RETURN) {
          return DLGC_WANTMESSAGE;
        }
        return 0;
      case WM_KEYDOWN:
        if (wparam == VK_SPACE || wparam == VK_RETURN) {
          control_.HandleClick();
          return 0;
        }
        break;
      case WM_LBUTTONUP: {
        RECT rect{};
        GetClientRect(handle_, &rect);
        const POINT point{static_cast<short>(LOWORD(lparam)), static_cast<short>(HIWORD(lparam))};
        if (PtInRect(&rect, point)) control_.HandleClick();
        return 0;
      }
      case WM_SETCURSOR:
        if (hand_cursor_ && LOWORD(lparam) == HTCLIENT) {
          ::SetCursor(LoadCursorW(nullptr, IDC_HAND));
          return TRUE;
        }
        break;
      default:
        break;
    }
    return Win32Widget::Handle(message, wparam, lparam);
  }

 private:
  void Paint() {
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
    if (GetFocus() == handle_) {
      RECT inside = rect;
      InflateRect(&inside, -3, -3);
      DrawFocusRect(context, &inside);
    }
    EndPaint(handle_, &paint);
  }

  std::optional<TColor> colour_;
  bool hand_cursor_ = false;
};

// A label on the face colour.
class Win32Label final : public Win32Widget {
 public:
  Win32Label(TControl& control, Win32Widget& parent, Win32Form& form) : Win32Widget(control) {
    Create(L"STATIC", kChild | SS_LEFT | SS_CENTERIMAGE | SS_NOPREFIX, 0, &parent, &form);
  }
  void SetAlignment(TAlignment alignment) override {
    LONG_PTR style = GetWindowLongPtrW(handle_, GWL_STYLE) & ~static_cast<LONG_PTR>(SS_TYPEMASK);
    style |= alignment == TAlignment::taCenter ? SS_CENTER : SS_LEFT;
    SetWindowLongPtrW(handle_, GWL_STYLE, style);
    InvalidateRect(handle_, nullptr, TRUE);
  }
  bool HandleNotification(UINT message, WPARAM wparam, LRESULT& result) override {
    if (message != WM_CTLCOLORSTATIC) return false;
    result = SystemColours(wparam, COLOR_BTNFACE);
    return true;
  }
};

// A one-line edit; a read-only one keeps the look of an edit.
class Win32Edit final : public Win32Widget {
 public:
  Win32Edit(TControl& control, Win32Widget& parent, Win32Form& form) : Win32Widget(control) {
    Create(L"EDIT", kChild | WS_TABSTOP | ES_AUTOHSCROLL, WS_EX_CLIENTEDGE, &parent, &form);
  }
  void SetReadOnly(bool read_only) override { SendMessageW(handle_, EM_SETREADONLY, read_only, 0); }
  void SetImeOff() override { ImmAssociateContextEx(handle_, nullptr, 0); }
  bool HandleNotification(UINT message, WPARAM wparam, LRESULT& result) override {
    if (message != WM_CTLCOLORSTATIC) return false;
    result = SystemColours(wparam, COLOR_WINDOW);
    return true;
  }
};

class Win32Button final : public Win32Widget {
 public:
  Win32Button(TControl& control, Win32Widget& parent, Win32Form& form) : Win32Widget(control) {
    Create(L"BUTTON", kChild | WS_TABSTOP | BS_PUSHBUTTON, 0, &parent, &form);
  }
  bool HandleNotification(UINT message, WPARAM wparam, LRESULT& result) override {
    if (message != WM_COMMAND || HIWORD(wparam) != BN_CLICKED) return false;
    control_.HandleClick();
    result = 0;
    return true;
  }
};

// A drop-down list: a COMBOBOX of fixed items. Its window is as high as
// the closed list; the height it is placed with takes the open list too.
class Win32ComboBox final : public Win32Widget {
 public:
  Win32ComboBox(TControl& control, Win32Widget& parent, Win32Form& form) : Win32Widget(control) {
    Create(L"COMBOBOX", kChild | WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST | CBS_HASSTRINGS, 0, &parent, &form);
  }

  void SetGeometry(const TRect& r) override {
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
    Place(Geometry());  // the open list shows every item
  }
  void SetItemIndex(int index) override { SendMessageW(handle_, CB_SETCURSEL, static_cast<WPARAM>(index), 0); }
  int ItemIndex() const override { return static_cast<int>(SendMessageW(handle_, CB_GETCURSEL, 0, 0)); }

 private:
  void Place(const TRect& r) {
    const LRESULT items = std::max<LRESULT>(SendMessageW(handle_, CB_GETCOUNT, 0, 0), 1);
    const LRESULT item_height = SendMessageW(handle_, CB_GETITEMHEIGHT, 0, 0);
    const int open_list = static_cast<int>(items * item_height) + 2;
    SetWindowPos(handle_, nullptr, r.left, r.top, r.width, r.height + open_list, SWP_NOZORDER | SWP_NOACTIVATE);
  }
};

// The windows of the program's own classes; a message that comes while the
// window is being made, before it has a control to tell, gets the default.
LRESULT CALLBACK WindowProcedure(HWND handle, UINT message, WPARAM wparam, LPARAM lparam) {
  Win32Widget* const widget = WidgetOf(handle);
  if (widget == nullptr) return DefWindowProcW(handle, message, wparam, lparam);
  return widget->Handle(message, wparam, lparam);
}

// Centres a colour picker on the monitor of the active window, a third of
// the way down its free space.
UINT_PTR CALLBACK PlaceColourPicker(HWND dialog, UINT message, WPARAM, LPARAM) {
  if (message != WM_INITDIALOG) return 0;
  MONITORINFO monitor{};
  monitor.cbSize = sizeof monitor;
  GetMonitorInfoW(MonitorFromWindow(GetParent(dialog), MONITOR_DEFAULTTONEAREST), &monitor);
  RECT rect{};
  GetWindowRect(dialog, &rect);
  const RECT& area = monitor.rcWork;
  const int width = rect.right - rect.left, height = rect.bottom - rect.top;
  SetWindowPos(dialog, nullptr, area.left + (area.right - area.left - width) / 2,
               area.top + (area.bottom - area.top - height) / 3, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  return 0;
}

int CALLBACK NoteFound(const LOGFONTW*, const TEXTMETRICW*, DWORD, LPARAM found) {
  *reinterpret_cast<bool*>(found) = true;
  return 0;
}

// Whether the system has a font family of that name.
bool HasFamily(const std::wstring& family) {
  LOGFONTW wanted{};
  wanted.lfCharSet = DEFAULT_CHARSET;
  if (family.size() >= LF_FACESIZE) return false;
  std::copy(family.begin(), family.end(), wanted.lfFaceName);
  bool found = false;
  const HDC screen = GetDC(nullptr);
  EnumFontFamiliesExW(screen, &wanted, NoteFound, reinterpret_cast<LPARAM>(&found), 0);
  ReleaseDC(nullptr, screen);
  return found;
}

class Win32Backend final : public Backend {
 public:
  Win32Backend() {
    // The DPI awareness is the manifest's.
    INITCOMMONCONTROLSEX controls{};
    controls.dwSize = sizeof controls;
    controls.dwICC = ICC_STANDARD_CLASSES;
    InitCommonControlsEx(&controls);
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    WNDCLASSEXW form{};
    form.cbSize = sizeof form;
    form.style = CS_HREDRAW | CS_VREDRAW;
    form.lpfnWndProc = WindowProcedure;
    form.hInstance = instance;
    form.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    form.hbrBackground = GetSysColorBrush(COLOR_BTNFACE);
    form.lpszClassName = kFormClass;
    form.hIcon = LoadIconW(instance, MAKEINTRESOURCEW(1));
    WNDCLASSEXW panel = form;
    panel.lpszClassName = kPanelClass;
    panel.hIcon = nullptr;
    WNDCLASSEXW wake{};
    wake.cbSize = sizeof wake;
    wake.lpfnWndProc = WakeProcedure;
    wake.hInstance = instance;
    wake.lpszClassName = kWakeClass;
    for (const WNDCLASSEXW* window_class : {&form, &panel, &wake}) {
      if (RegisterClassExW(window_class) == 0) throw std::runtime_error("The window cannot be made: " + LastErrorText());
    }
    wake_window_ = CreateWindowExW(0, kWakeClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, instance, nullptr);
    if (wake_window_ == nullptr) throw std::runtime_error("The window cannot be made: " + LastErrorText());
    SetWindowLongPtrW(wake_window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  }
  ~Win32Backend() override { DestroyWindow(wake_window_); }

  std::unique_ptr<Widget> CreateWidget(ControlKind kind, TControl& control, Widget* parent) override {
    if (kind == ControlKind::kForm) return std::make_unique<Win32Form>(control, context_);
    auto& parent_widget = *static_cast<Win32Widget*>(parent);
    Win32Form& form = FormOf(control);
    switch (kind) {
      case ControlKind::kPanel: return std::make_unique<Win32Panel>(control, parent_widget, form);
      case ControlKind::kLabel: return std::make_unique<Win32Label>(control, parent_widget, form);
      case ControlKind::kEdit: return std::make_unique<Win32Edit>(control, parent_widget, form);
      case ControlKind::kButton: return std::make_unique<Win32Button>(control, parent_widget, form);
      case ControlKind::kComboBox: return std::make_unique<Win32ComboBox>(control, parent_widget, form);
      case ControlKind::kForm: break;
    }
    return nullptr;
  }

  std::string ExecutablePath() override {
    std::wstring path(32768, L'\0');
    path.resize(GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size())));
    return Utf8(path);
  }

  // A session that is ending ends the round: the run that let it through
  // stops before the system hears from the program again.
  void ProcessMessages() override {
    MSG message{};
    while (!context_.session_ending && PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) Deliver(message);
  }

  void Wake() override { PostMessageW(wake_window_, kWake, 0, 0); }

  bool Terminated() const override { return context_.session_ending; }

  std::optional<int> MeasureText(const std::string& family, int points, const std::string& text) override {
    const std::wstring name = Wide(family);
    if (!HasFamily(name)) return std::nullopt;
    const HFONT font = CreateFontW(-MulDiv(points, 96, 72), 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                                   OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                                   DEFAULT_PITCH | FF_DONTCARE, name.c_str());
    if (font == nullptr) return std::nullopt;
    const HDC screen = GetDC(nullptr);
    const HGDIOBJ old = SelectObject(screen, font);
    // As a label draws it, with the glyphs of the linked fonts.
    const std::wstring wide = Wide(text);
    RECT rect{};
    DrawTextW(screen, wide.c_str(), static_cast<int>(wide.size()), &rect, DT_CALCRECT | DT_SINGLELINE | DT_NOPREFIX);
    SelectObject(screen, old);
    ReleaseDC(nullptr, screen);
    DeleteObject(font);
    return static_cast<int>(rect.right - rect.left);
  }

  int Run(TForm& form) override {
    static_cast<Win32Form&>(form.Widget()).EndTheLoopOnClose();
    form.Show();
    MSG message{};
    while (GetMessageW(&message, nullptr, 0, 0) > 0) Deliver(message);
    return static_cast<int>(message.wParam);
  }

  void ShowMessage(Widget* owner, const TMessage& message) override {
    const HWND owner_handle = owner != nullptr ? static_cast<Win32Widget*>(owner)->Handle() : GetActiveWindow();
    const UINT style = MB_OK | (message.kind == TMessage::Kind::kError ? MB_ICONERROR : 0);
    MessageBoxW(owner_handle, Wide(message.text).c_str(), Wide(message.title).c_str(), style);
  }

  std::optional<std::string> RunFileDialog(Widget& owner, const FileDialogRequest& request) override {
    // Each type's text and its patterns, each ending in a null; a null ends the list.
    std::wstring filter;
    for (const TFileFilter& type : request.filters) {
      std::wstring patterns;
      for (const std::string& pattern : type.patterns) patterns += (patterns.empty() ? L"" : L";") + Wide(pattern);
      filter += Wide(type.shown) + L'\0' + patterns + L'\0';
    }
    filter += L'\0';
    std::wstring file = Wide(request.file_name);
    file.resize(32768, L'\0');
    const std::wstring folder = Wide(request.initial_folder);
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
      dialog.Flags |= OFN_FILEMUSTEXIST;
      chosen = GetOpenFileNameW(&dialog);
    } else {
      dialog.Flags |= OFN_OVERWRITEPROMPT;
      dialog.lpstrDefExt = extension.c_str();
      chosen = GetSaveFileNameW(&dialog);
    }
    if (!chosen) return std::nullopt;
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
    dialog.Flags = CC_RGBINIT | CC_ENABLEHOOK;
    dialog.lpfnHook = PlaceColourPicker;
    if (!ChooseColorW(&dialog)) return std::nullopt;
    for (std::size_t i = 0; i < slots.size(); ++i) custom[i] = static_cast<TColor>(slots[i] & 0xFFFFFF);
    return static_cast<TColor>(dialog.rgbResult & 0xFFFFFF);
  }

 private:
  // The keys of the system's dialog manager: Tab, and Alt with a letter for
  // the button of that accelerator.
  void Deliver(MSG& message) {
    const HWND root = message.hwnd != nullptr ? GetAncestor(message.hwnd, GA_ROOT) : nullptr;
    if (root != nullptr && root != wake_window_ && WidgetOf(root) != nullptr && IsDialogMessageW(root, &message)) {
      return;
    }
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }

  static LRESULT CALLBACK WakeProcedure(HWND handle, UINT message, WPARAM wparam, LPARAM lparam) {
    auto* backend = reinterpret_cast<Win32Backend*>(GetWindowLongPtrW(handle, GWLP_USERDATA));
    if (message == kWake && backend != nullptr) {
      backend->Woken();
      return 0;
    }
    return DefWindowProcW(handle, message, wparam, lparam);
  }

  Context context_;
  HWND wake_window_ = nullptr;
};

}  // namespace

std::unique_ptr<Backend> MakePlatformBackend(const char*) { return std::make_unique<Win32Backend>(); }

}  // namespace vcl::detail

namespace vcl::win32 {

HWND HandleOf(TControl& control) { return static_cast<detail::Win32Widget&>(control.Widget()).Handle(); }

HFONT FontOf(TForm& form) { return static_cast<detail::Win32Form&>(form.Widget()).Font(); }

}  // namespace vcl::win32
