#include "vcl/win32/controls.h"

#include <windows.h>

#include <imm.h>

#include <algorithm>

#include "system/win32/text.h"
#include "vcl/win32/form.h"

namespace vcl::detail {
namespace {

using ptconv::win32::Wide;

constexpr DWORD kChild = WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS;

// The answer of a control drawn as a static one to `message`: where it asks
// for its colours (WM_CTLCOLORSTATIC), its context painted in the system
// colour `colour`, background and text, and that colour's brush.
bool StaticColours(UINT message, WPARAM wparam, int colour, LRESULT& result) {
  if (message != WM_CTLCOLORSTATIC) return false;
  const auto context = reinterpret_cast<HDC>(wparam);
  SetBkColor(context, GetSysColor(colour));
  SetTextColor(context, GetSysColor(COLOR_WINDOWTEXT));
  result = reinterpret_cast<LRESULT>(GetSysColorBrush(colour));
  return true;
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
      case WM_ERASEBKGND: return 1;
      case WM_PAINT: Paint(); return 0;
      case WM_SETFOCUS:
      case WM_KILLFOCUS: InvalidateRect(handle_, nullptr, FALSE); return 0;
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
      default: break;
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
    return StaticColours(message, wparam, COLOR_BTNFACE, result);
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
    return StaticColours(message, wparam, COLOR_WINDOW, result);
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

// A check box on the face colour: a BUTTON that checks and clears itself.
class Win32CheckBox final : public Win32Widget {
 public:
  Win32CheckBox(TControl& control, Win32Widget& parent, Win32Form& form) : Win32Widget(control) {
    Create(L"BUTTON", kChild | WS_TABSTOP | BS_AUTOCHECKBOX, 0, &parent, &form);
  }
  void SetChecked(bool checked) override {
    SendMessageW(handle_, BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED, 0);
  }
  bool Checked() const override { return SendMessageW(handle_, BM_GETCHECK, 0, 0) == BST_CHECKED; }
  bool HandleNotification(UINT message, WPARAM wparam, LRESULT& result) override {
    return StaticColours(message, wparam, COLOR_BTNFACE, result);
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

}  // namespace

std::unique_ptr<Widget> CreateControl(ControlKind kind, TControl& control, Widget* parent) {
  auto& parent_widget = *static_cast<Win32Widget*>(parent);
  Win32Form& form = FormOf(control);
  switch (kind) {
    case ControlKind::kPanel: return std::make_unique<Win32Panel>(control, parent_widget, form);
    case ControlKind::kLabel: return std::make_unique<Win32Label>(control, parent_widget, form);
    case ControlKind::kEdit: return std::make_unique<Win32Edit>(control, parent_widget, form);
    case ControlKind::kButton: return std::make_unique<Win32Button>(control, parent_widget, form);
    case ControlKind::kCheckBox: return std::make_unique<Win32CheckBox>(control, parent_widget, form);
    case ControlKind::kComboBox: return std::make_unique<Win32ComboBox>(control, parent_widget, form);
    case ControlKind::kForm: break;
  }
  return nullptr;
}

}  // namespace vcl::detail
