/*
 * Runs the system's file and colour dialogs modally for a Win32Widget owner. A FileDialogRequest
 * becomes an OPENFILENAMEW, and the custom colours are copied into COLORREF slots and back again.
 * Either function returns nothing when the user cancels. A hook places the colour picker on its
 * monitor.
 */
#include "vcl/win32/dialogs.h"

#include <windows.h>

#include <commdlg.h>

#include "system/win32/text.h"
#include "vcl/win32/window.h"

namespace vcl::detail {
namespace {

using ptconv::win32::Utf8;
using ptconv::win32::Wide;

// Centres a colour picker on the monitor of the active window, a third of
// the way down its free space.
UINT_PTR CALLBACK PlaceColourPicker(HWND dialog, UINT message, WPARAM, LPARAM) {
  // The hook sees each message of the picker, and only WM_INITDIALOG places it; returning 0 leaves
  // every message to the dialog's own handling.
  if (message != WM_INITDIALOG) return 0;
  MONITORINFO monitor{};
  monitor.cbSize = sizeof monitor;
  GetMonitorInfoW(MonitorFromWindow(GetParent(dialog), MONITOR_DEFAULTTONEAREST), &monitor);
  RECT rect{};
  GetWindowRect(dialog, &rect);
  const RECT& area = monitor.rcWork;
  const int width = rect.right - rect.left, height = rect.bottom - rect.top;
  // Example: a work area 1920 by 1040 and a picker 450 by 330 give left (1920-450)/2 = 735 and top
  // (1040-330)/3 = 236.
  SetWindowPos(dialog, nullptr, area.left + (area.right - area.left - width) / 2,
               area.top + (area.bottom - area.top - height) / 3, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  return 0;
}

}  // namespace

std::optional<std::string> ShowFileDialog(Widget& owner, const FileDialogRequest& request) {
  // Each type's text and its patterns, each ending in a null; a null ends the list.
  std::wstring filter;
  for (const TFileFilter& type : request.filters) {
    std::wstring patterns;
    for (const std::string& pattern : type.patterns) patterns += (patterns.empty() ? L"" : L";") + Wide(pattern);
    // Example: shown "Text" with patterns *.txt and *.csv adds "Text\0*.txt;*.csv\0".
    filter += Wide(type.shown) + L'\0' + patterns + L'\0';
  }
  filter += L'\0';
  std::wstring file = Wide(request.file_name);
  // The dialog writes the chosen path into this buffer; the given name fills its start and nulls
  // fill the rest.
  file.resize(32768, L'\0');
  const std::wstring folder = Wide(request.initial_folder);
  const DWORD attributes = folder.empty() ? INVALID_FILE_ATTRIBUTES : GetFileAttributesW(folder.c_str());
  const std::wstring extension = Wide(request.default_extension);
  OPENFILENAMEW dialog{};
  dialog.lStructSize = sizeof dialog;
  dialog.hwndOwner = static_cast<Win32Widget&>(owner).Handle();
  dialog.lpstrFilter = filter.c_str();
  // nFilterIndex counts from 1, so chosen_filter 0 opens on the first type.
  dialog.nFilterIndex = static_cast<DWORD>(request.chosen_filter + 1);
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
  // Reading through c_str stops at the first null, dropping the unused rest of the buffer.
  return Utf8(file.c_str());
}

std::optional<TColor> ShowColourDialog(Widget& owner, TColor initial, std::array<TColor, 16>& custom) {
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
  // The mask clears the top byte, so only the 0x00BBGGRR colour bits reach the TColor.
  for (std::size_t i = 0; i < slots.size(); ++i) custom[i] = static_cast<TColor>(slots[i] & 0xFFFFFF);
  return static_cast<TColor>(dialog.rgbResult & 0xFFFFFF);
}

}  // namespace vcl::detail
