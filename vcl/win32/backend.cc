// The widget layer over Win32: one small class for each kind of control,
// over native EDIT, BUTTON, STATIC and COMBOBOX controls and windows of the
// program's own classes, scaled to the DPI of their monitor. A parent hands
// the notifications that its children send it (WM_COMMAND, WM_CTLCOLOR*)
// back to the child that sent them. Tab moves the focus as the system's
// dialog manager does, along the order of the controls among their siblings.
#include <windows.h>

#include <commctrl.h>

#include <algorithm>

#include "system/win32/text.h"
#include "vcl/win32/controls.h"
#include "vcl/win32/dialogs.h"
#include "vcl/win32/form.h"

namespace vcl::detail {
namespace {

using ptconv::win32::Utf8;
using ptconv::win32::Wide;

constexpr wchar_t kWakeClass[] = L"ptconv.Wake";
constexpr UINT kWake = WM_APP + 1;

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
      if (RegisterClassExW(window_class) == 0)
        throw std::runtime_error("The window cannot be made: " + LastErrorText());
    }
    wake_window_ = CreateWindowExW(0, kWakeClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, instance, nullptr);
    if (wake_window_ == nullptr) throw std::runtime_error("The window cannot be made: " + LastErrorText());
    SetWindowLongPtrW(wake_window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  }
  ~Win32Backend() override { DestroyWindow(wake_window_); }

  std::unique_ptr<Widget> CreateWidget(ControlKind kind, TControl& control, Widget* parent) override {
    if (kind == ControlKind::kForm) return std::make_unique<Win32Form>(control, context_);
    return CreateControl(kind, control, parent);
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
    return ShowFileDialog(owner, request);
  }

  std::optional<TColor> RunColourDialog(Widget& owner, TColor initial, std::array<TColor, 16>& custom) override {
    return ShowColourDialog(owner, initial, custom);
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
