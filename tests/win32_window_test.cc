// What only the Win32 back end does: the real window at its DPI and after a
// change of DPI, its font, the input method, drops, accelerators, and each
// real dialog opened once and answered from the test.
#include <windows.h>

#include <imm.h>
#include <shlobj.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "system/files.h"
#include "system/win32/text.h"
#include "vcl/vcl_backend.h"
#include "vcl/win32/vcl_win32.h"
#include "repeated_points.h"
#include "temp_folder.h"
#include "ui/Unit1.h"
#include "window_tests.h"

namespace {

using ptconv::testing::ReadFile;
using ptconv::testing::WriteFile;
using ptconv::win32::Utf8;
using ptconv::win32::Wide;
using vcl::win32::HandleOf;

// The tests here all run on the application that window_tests::PlatformApplication returns, so
// posted calls, dialog loops and the form share the real Win32 message loop of this thread.
vcl::TApplication& Application() { return window_tests::PlatformApplication(); }

// Reads at most 1023 characters into a zeroed buffer, so longer text is cut, and a window without
// text, or a failed call, gives an empty string.
std::string TextOf(HWND window) {
  wchar_t text[1024] = {};
  GetWindowTextW(window, text, 1024);
  return Utf8(text);
}

// Asks for the item's length first and makes room for one more character, the terminator that
// CB_GETLBTEXT writes, then shrinks the string to the count that message returns, which leaves the
// terminator out: an item of 6 characters gets a buffer of 7 and ends as 6.
std::string ItemOf(HWND list, LRESULT index) {
  std::wstring item(static_cast<std::size_t>(SendMessageW(list, CB_GETLBTEXTLEN, index, 0)) + 1, L'\0');
  item.resize(static_cast<std::size_t>(SendMessageW(list, CB_GETLBTEXT, index, reinterpret_cast<LPARAM>(item.data()))));
  return Utf8(item);
}

// Class names decide what a window is in these tests: "#32770" marks dialog boxes, "Static" marks
// the text and icon parts of a message box, and the form's own class is checked by name.
std::string ClassOf(HWND window) {
  wchar_t name[256] = {};
  GetClassNameW(window, name, 256);
  return Utf8(name);
}

// The dialog boxes of this thread, shown or about to be (a dialog shows once
// its loop finds nothing else to do).
BOOL CALLBACK Collect(HWND window, LPARAM list) {
  // Serves both EnumThreadWindows and EnumChildWindows: the LPARAM carries the vector to fill, and
  // returning TRUE lets the enumeration go on to every window.
  reinterpret_cast<std::vector<HWND>*>(list)->push_back(window);
  return TRUE;
}

// EnumThreadWindows lists only the top-level windows of the calling thread, and these include the
// form itself; keeping the class "#32770" leaves just the dialog boxes, in the order the
// enumeration gave them.
std::vector<HWND> Dialogs() {
  std::vector<HWND> windows;
  EnumThreadWindows(GetCurrentThreadId(), Collect, reinterpret_cast<LPARAM>(&windows));
  std::erase_if(windows, [](HWND window) { return ClassOf(window) != "#32770"; });
  return windows;
}

// Notes that the enumeration found a font, and stops it. A function of the
// system's calling convention (stdcall on 32-bit x86, which no lambda has).
int CALLBACK NoteFound(const LOGFONTW*, const TEXTMETRICW*, DWORD, LPARAM found) {
  *reinterpret_cast<bool*>(found) = true;
  // Returning 0 ends the enumeration at the first match; when nothing matches, the callback never
  // runs and `found` stays false.
  return 0;
}

// Whether the system has a font family named `face`, in English or in its
// own language.
bool SystemHasFace(const std::string& face) {
  // DEFAULT_CHARSET asks for the face in every character set, so a font is found whatever script
  // it declares; the zeroed structure leaves lfFaceName terminated, because at most LF_FACESIZE -
  // 1 characters are copied into it.
  LOGFONTW wanted{};
  wanted.lfCharSet = DEFAULT_CHARSET;
  const std::wstring name = Wide(face);
  name.copy(wanted.lfFaceName, LF_FACESIZE - 1);
  bool found = false;
  // The screen's device context is only borrowed for the enumeration and is released before the
  // result is returned.
  const HDC screen = GetDC(nullptr);
  EnumFontFamiliesExW(screen, &wanted, NoteFound, reinterpret_cast<LPARAM>(&found), 0);
  ReleaseDC(nullptr, screen);
  return found;
}

// EnumChildWindows also reaches the children of children, so every control of a dialog is listed,
// however deeply it is nested.
std::vector<HWND> Children(HWND window) {
  std::vector<HWND> found;
  EnumChildWindows(window, Collect, reinterpret_cast<LPARAM>(&found));
  return found;
}

// The message is posted rather than sent, with BN_CLICKED and the button's own handle, as a click
// on that button would send it. The dialog therefore acts on it in its own loop once the answering
// call has returned, and the answer never blocks inside the call that is watching for the dialog.
void Press(HWND dialog, int button) {
  PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(button, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(dialog, button)));
}

// Calls `answer` with the first dialog box other than `except` that shows
// while the program waits in a dialog's own loop.
void AnswerDialog(std::function<void(HWND)> answer, HWND except = nullptr, int tries = 500) {
  // The check runs from a posted call because the dialog does not exist yet: the caller arms the
  // watcher first and then makes the click that opens the dialog. Each round takes the first
  // dialog box other than `except`. When there is none, it waits 10 ms and posts itself again with
  // one try fewer, so the default 500 gives 501 looks, about five seconds, before it stops without
  // answering. The answer is copied into each repost, so it stays alive until it is used.
  Application().Post([answer = std::move(answer), except, tries] {
    for (HWND dialog : Dialogs()) {
      if (dialog != except) {
        answer(dialog);
        return;
      }
    }
    // The dialog is built on this same thread, so it can only appear after this call returns to
    // the loop; the sleep only paces the retries.
    Sleep(10);
    if (tries > 0) AnswerDialog(answer, except, tries - 1);
  });
}

class Win32Window : public ::testing::Test {
 protected:
  // Shows the form and handles the pending messages, so the native windows exist and are laid out
  // before a test reads them. The input holds two points, one written with commas and one with
  // spaces and three more columns.
  void SetUp() override {
    form_ = std::make_unique<TForm1>(Application(), *files_);
    form_->Show();
    Application().ProcessMessages();
    WriteFile(input_, "1.5,2,3\r\n4 5 6 0 0 255\r\n");
  }

  HWND Window() { return HandleOf(*form_); }

  // The name of the window's control whose native window is `window`.
  std::string NameOf(HWND window) {
    // Walks the control tree from the form, depth first, with an explicit stack, and returns the
    // name of the first control whose native handle matches. An empty name means the window
    // belongs to no control of the form, for example when the focus has left the form.
    std::vector<vcl::TControl*> pending{form_.get()};
    while (!pending.empty()) {
      vcl::TControl* control = pending.back();
      pending.pop_back();
      if (HandleOf(*control) == window) return control->Name();
      pending.insert(pending.end(), control->Children().begin(), control->Children().end());
    }
    return "";
  }

  // GetClientRect puts the top-left corner at 0, 0, so right and bottom are the width and the
  // height.
  SIZE ClientSize() {
    RECT rect{};
    GetClientRect(Window(), &rect);
    return {rect.right, rect.bottom};
  }

  // Reads back the LOGFONTW of the font handle the form uses; as GDI writes it, a negative
  // lfHeight is the character height in pixels.
  LOGFONTW Font() {
    LOGFONTW font{};
    GetObjectW(vcl::win32::FontOf(*form_), sizeof font, &font);
    return font;
  }

  // The labels whose captions, drawn in `font` as a label draws them, are
  // wider than the labels.
  std::vector<std::string> TooNarrowLabels(HFONT font) {
    std::vector<std::string> names;
    // The font is selected into the window's device context only for the measuring, and the old
    // one is put back before the context is released. Label6, the status strip, is not among the
    // labels measured.
    const HDC context = GetDC(Window());
    const HGDIOBJ old = SelectObject(context, font);
    for (vcl::TLabel* label : {&form_->Label1, &form_->Label2, &form_->Label3, &form_->Label4, &form_->Label5,
                               &form_->Label7, &form_->Label8, &form_->Label9}) {
      const std::wstring caption = Wide(label->Text());
      RECT needed{};
      // DT_CALCRECT only measures: it sets needed.right to the width the single line takes, and
      // DT_NOPREFIX makes '&' count as an ordinary character.
      DrawTextW(context, caption.c_str(), static_cast<int>(caption.size()), &needed,
                DT_CALCRECT | DT_SINGLELINE | DT_NOPREFIX);
      // A label that is too narrow by a single pixel already counts.
      if (needed.right > label->BoundsRect().width) names.push_back(label->Name());
    }
    SelectObject(context, old);
    ReleaseDC(Window(), context);
    return names;
  }

  // The same in the window's font with the face `face`.
  std::vector<std::string> TooNarrowLabels(const std::string& face) {
    LOGFONTW font = Font();
    // std::wstring::copy writes no terminator, so the old face is cleared first; otherwise a
    // shorter new name would keep the tail of the old one. The height and the other fields stay
    // those of the window's font, so only the face differs.
    std::fill(std::begin(font.lfFaceName), std::end(font.lfFaceName), L'\0');
    Wide(face).copy(font.lfFaceName, LF_FACESIZE - 1);
    // The font made here belongs to this function and is deleted once the labels are measured.
    const HFONT made = CreateFontIndirectW(&font);
    const std::vector<std::string> names = TooNarrowLabels(made);
    DeleteObject(made);
    return names;
  }

  // files_ is declared before form_, so it is built before the form is made from it and is
  // destroyed after the form.
  std::unique_ptr<ptconv::FileSystem> files_ = ptconv::MakeSystemFileSystem();
  std::unique_ptr<TForm1> form_;
  ptconv::testing::TempFolder folder_;
  // Members are initialised in declaration order, so folder_ exists before input_ is formed from
  // its path.
  const std::string input_ = folder_ / "points.txt";
};

TEST_F(Win32Window, IsANativeWindowOfTheDesignedSizeAndFont) {
  EXPECT_EQ(ClassOf(Window()), "ptconv.Form");
  EXPECT_EQ(TextOf(Window()), "3D点座標ファイル変換");
  const HDC screen = GetDC(Window());
  // The designed sizes checked below hold unscaled only at 96 dots per inch, so the test first
  // makes sure that is the screen's resolution.
  EXPECT_EQ(GetDeviceCaps(screen, LOGPIXELSX), 96);
  ReleaseDC(Window(), screen);
  EXPECT_EQ(form_->Widget().Scale(), 1.0);
  const SIZE client = ClientSize();
  // 447 by 213 is the designed client size.
  EXPECT_EQ(client.cx, 447);
  EXPECT_EQ(client.cy, 213);
  // -11 is what 8 points take at 96 dots per inch: 8 × 96 / 72 = 10.67, rounded to 11.
  EXPECT_EQ(Font().lfHeight, -11);
  // Equal handles mean that the entry draws with the form's own font object.
  EXPECT_EQ(reinterpret_cast<HFONT>(SendMessageW(HandleOf(form_->Edit3), WM_GETFONT, 0, 0)), vcl::win32::FontOf(*form_));
  EXPECT_EQ(ClassOf(HandleOf(form_->Edit1)), "Edit");
  EXPECT_EQ(ClassOf(HandleOf(form_->Button3)), "Button");
  EXPECT_EQ(ClassOf(HandleOf(form_->Label6)), "Static");
  EXPECT_EQ(GetClassLongPtrW(Window(), GCLP_HBRBACKGROUND), reinterpret_cast<LONG_PTR>(GetSysColorBrush(COLOR_BTNFACE)));
  EXPECT_TRUE(GetWindowLongPtrW(HandleOf(form_->Edit1), GWL_STYLE) & ES_READONLY);
  EXPECT_TRUE(GetWindowLongPtrW(HandleOf(form_->Edit1), GWL_STYLE) & WS_TABSTOP);  // it can take the focus
  EXPECT_FALSE(GetWindowLongPtrW(HandleOf(form_->Edit3), GWL_STYLE) & ES_READONLY);

  const HWND list = HandleOf(form_->ComboBox1);
  EXPECT_EQ(ClassOf(list), "ComboBox");
  // The mask keeps only the two bits under test, so other style bits may differ; CBS_DROPDOWNLIST
  // is a list without an editable field.
  EXPECT_EQ(GetWindowLongPtrW(list, GWL_STYLE) & (CBS_DROPDOWNLIST | WS_TABSTOP), CBS_DROPDOWNLIST | WS_TABSTOP);
  EXPECT_EQ(reinterpret_cast<HFONT>(SendMessageW(list, WM_GETFONT, 0, 0)), vcl::win32::FontOf(*form_));
  std::vector<std::string> items;
  for (LRESULT i = 0; i < SendMessageW(list, CB_GETCOUNT, 0, 0); ++i) items.push_back(ItemOf(list, i));
  EXPECT_EQ(items, (std::vector<std::string>{"中心に近い点", "最低点", "最高点", "中央値", "最初の点"}));
  // The first item is selected at the start, and the combo box's text shows it.
  EXPECT_EQ(SendMessageW(list, CB_GETCURSEL, 0, 0), 0);
  EXPECT_EQ(TextOf(list), "中心に近い点");

  const HWND ground = HandleOf(form_->CheckBox1);
  EXPECT_EQ(ClassOf(ground), "Button");
  // BS_TYPEMASK isolates the button type, so a plain or a three-state check box fails here.
  EXPECT_EQ(GetWindowLongPtrW(ground, GWL_STYLE) & (BS_TYPEMASK | WS_TABSTOP), BS_AUTOCHECKBOX | WS_TABSTOP);
  EXPECT_EQ(TextOf(ground), "地表のみ");
  EXPECT_EQ(SendMessageW(ground, BM_GETCHECK, 0, 0), BST_UNCHECKED);
  EXPECT_EQ(TextOf(HandleOf(form_->Edit6)), "6");

  // The face is the first of the list that the system has and in which every
  // caption fits, whichever that is here: the ones before are missing or too
  // wide.
  const std::vector<std::string> faces = {"Tahoma", "MS UI Gothic", "Meiryo UI", "Yu Gothic UI", "IPAPGothic"};
  const auto face = std::find(faces.begin(), faces.end(), Utf8(Font().lfFaceName));
  // The assertion stops the test when the face is outside the list, and prints the face that was
  // found.
  ASSERT_NE(face, faces.end()) << Utf8(Font().lfFaceName);
  EXPECT_EQ(TooNarrowLabels(*face), std::vector<std::string>{}) << *face;
  // Each face before the chosen one must be missing here or must leave some caption too wide,
  // which proves the choice without knowing which fonts the machine has.
  for (auto earlier = faces.begin(); earlier != face; ++earlier) {
    EXPECT_TRUE(!SystemHasFace(*earlier) || !TooNarrowLabels(*earlier).empty()) << *earlier << " fits";
  }
}

TEST_F(Win32Window, RunsItsMessageLoopUntilTheWindowCloses) {
  bool ran = false;
  // The posted call runs inside Run's loop, so `ran` shows the form visible while that loop runs;
  // WM_CLOSE is posted so that the loop itself handles it, and Run then returns 0.
  Application().Post([&] {
    ran = form_->Visible();
    PostMessageW(Window(), WM_CLOSE, 0, 0);  // as the close box does
  });
  EXPECT_EQ(Application().Run(*form_), 0);
  EXPECT_TRUE(ran);
  EXPECT_FALSE(form_->Visible());
}

TEST_F(Win32Window, ScalesEveryControlAndItsFontWhenTheDpiChanges) {
  // The system suggests the window's rectangle at the new DPI: its frame (as
  // wine draws it, unscaled) around the client area scaled by 144 / 96.
  RECT window{};
  GetWindowRect(Window(), &window);
  const SIZE before = ClientSize();
  RECT suggested = window;
  // Only the client part grows: 447 × 144 / 96 = 670.5 and 213 × 144 / 96 = 319.5, rounded by
  // MulDiv, replace the old width and height at the right and bottom edges.
  suggested.right += MulDiv(before.cx, 144, 96) - before.cx;
  suggested.bottom += MulDiv(before.cy, 144, 96) - before.cy;
  // The message is sent synchronously, so the window has resized and rescaled by the time
  // SendMessageW returns; wParam carries 144 as both the horizontal and the vertical DPI.
  SendMessageW(Window(), WM_DPICHANGED, MAKEWPARAM(144, 144), reinterpret_cast<LPARAM>(&suggested));
  const SIZE client = ClientSize();
  // A tolerance of 1 allows either rounding of 670.5 and 319.5.
  EXPECT_NEAR(client.cx, 670, 1);
  EXPECT_NEAR(client.cy, 320, 1);
  // -11 × 1.5 = -16.5, so either rounding passes.
  EXPECT_TRUE(Font().lfHeight == -16 || Font().lfHeight == -17) << Font().lfHeight;
  // The status label still uses the form's font handle, so the new font reached the children too.
  EXPECT_EQ(reinterpret_cast<HFONT>(SendMessageW(HandleOf(form_->Label6), WM_GETFONT, 0, 0)), vcl::win32::FontOf(*form_));
  const vcl::TRect edit = form_->Edit3.BoundsRect();
  // Edit3's designed {200, 6, 57, 27} times 1.5 gives 300, 9, 85.5 and 40.5, hence about 86 by 41;
  // Button4's 312, 178 give 468, 267.
  EXPECT_NEAR(edit.left, 300, 1);
  EXPECT_NEAR(edit.top, 9, 1);
  EXPECT_NEAR(edit.width, 86, 1);
  EXPECT_NEAR(edit.height, 41, 1);
  const vcl::TRect close = form_->Button4.BoundsRect();
  EXPECT_NEAR(close.left, 468, 1);
  EXPECT_NEAR(close.top, 267, 1);
  EXPECT_NEAR(form_->Panel2.BoundsRect().width, 670, 1);
  // The thinning and label rows, the drop-down list as high as the edit beside it.
  const std::pair<vcl::TControl*, vcl::TRect> row[] = {
      {&form_->Panel5, {0, 122, 670, 50}},    {&form_->Label7, {12, 14, 102, 20}},
      {&form_->Edit5, {114, 5, 86, 41}},      {&form_->Label8, {228, 14, 72, 20}},
      {&form_->ComboBox1, {300, 5, 158, 41}}, {&form_->CheckBox1, {480, 5, 122, 41}},
      {&form_->Panel6, {0, 172, 670, 50}},    {&form_->Label9, {12, 14, 126, 20}},
      {&form_->Edit6, {138, 5, 86, 41}},      {&form_->Panel3, {0, 222, 670, 38}},
  };
  // Rows stack on the rounded heights above them rather than on their own scaled tops. Panel5,
  // designed at 81 × 1.5 = 121.5, lands at 122, Panel6 at 122 + 50 = 172, and Panel3 at 172 + 50 =
  // 222 rather than at 147 × 1.5 = 220.5. Inside a row, Label7's {8, 9, 68, 13} becomes 12, 14,
  // 102, 20.
  for (const auto& [control, expected] : row) {
    const vcl::TRect placed = control->BoundsRect();
    EXPECT_NEAR(placed.left, expected.left, 1) << control->Name();
    EXPECT_NEAR(placed.top, expected.top, 1) << control->Name();
    EXPECT_NEAR(placed.width, expected.width, 1) << control->Name();
    EXPECT_NEAR(placed.height, expected.height, 1) << control->Name();
  }
}

TEST_F(Win32Window, SwitchesTheInputMethodOffInTheNumberEntriesOnly) {
  for (vcl::TEdit* edit : {&form_->Edit1, &form_->Edit2, &form_->Edit3, &form_->Edit4, &form_->Edit5, &form_->Edit6}) {
    // ImmGetContext gives null for a window without an input context, which is how the input
    // method is off here. Edit1 and Edit2, the file paths, keep a context, and the one taken here
    // is released.
    const HIMC context = ImmGetContext(HandleOf(*edit));
    const bool number_entry = edit != &form_->Edit1 && edit != &form_->Edit2;
    EXPECT_EQ(context == nullptr, number_entry) << edit->Name();
    if (context != nullptr) ImmReleaseContext(HandleOf(*edit), context);
  }
}

TEST_F(Win32Window, ReachesTheThinningAndLabelRowsByTabAndSetsThemByKeys) {
  // Each key goes to the focused window as a down and an up, and the messages are then handled, so
  // the focus has moved before GetFocus is read.
  const auto press = [&](UINT key) {
    PostMessageW(GetFocus(), WM_KEYDOWN, key, 1);
    PostMessageW(GetFocus(), WM_KEYUP, key, 0xC0000001);
    Application().ProcessMessages();
  };
  // Starting from Edit4, five tabs must pass through the thinning and label rows and go on to
  // Edit2.
  SetFocus(HandleOf(form_->Edit4));
  std::vector<HWND> reached;
  for (int step = 0; step < 5; ++step) {
    press(VK_TAB);
    reached.push_back(GetFocus());
  }
  EXPECT_EQ(reached, (std::vector<HWND>{HandleOf(form_->Edit5), HandleOf(form_->ComboBox1), HandleOf(form_->CheckBox1),
                                        HandleOf(form_->Edit6), HandleOf(form_->Edit2)}));
  SetFocus(HandleOf(form_->ComboBox1));
  // From item 0, two presses of Down select item 2.
  press(VK_DOWN);
  press(VK_DOWN);
  EXPECT_EQ(form_->ComboBox1.ItemIndex(), 2);
  EXPECT_EQ(form_->ComboBox1.Text(), "最高点");
  SetFocus(HandleOf(form_->CheckBox1));
  // Space toggles the check box, so a second press leaves it unchecked again.
  press(VK_SPACE);
  EXPECT_TRUE(form_->CheckBox1.Checked());
  press(VK_SPACE);
  EXPECT_FALSE(form_->CheckBox1.Checked());
}

TEST_F(Win32Window, MovesTheFocusAlongTheDesignedOrderAndOpensTheSwatchByKeys) {
  // Only the key-down is posted here.
  const auto press = [&](UINT key) {
    PostMessageW(GetFocus(), WM_KEYDOWN, key, 1);
    Application().ProcessMessages();
  };
  SetFocus(HandleOf(form_->Edit1));
  std::vector<std::string> reached;
  // Thirteen tabs from Edit1 pass the 12 other stops and come back to Edit1, so the order is also
  // checked to wrap round.
  for (int step = 0; step < 13; ++step) {
    press(VK_TAB);
    reached.push_back(NameOf(GetFocus()));
  }
  EXPECT_EQ(reached, (std::vector<std::string>{"Button1", "Panel4", "Edit3", "Edit4", "Edit5", "ComboBox1", "CheckBox1",
                                               "Edit6", "Edit2", "Button2", "Button3", "Button4", "Edit1"}));
  SetFocus(HandleOf(form_->Panel4));
  // PresetAnswer gives the picker's answer without a real dialog opening. Each colour differs from
  // the starting 0x0000FF and from the other one, so each key must open the picker afresh.
  const std::pair<UINT, vcl::TColor> keys[] = {{VK_SPACE, 0x00FF00}, {VK_RETURN, 0xFF0000}};
  for (const auto& [key, colour] : keys) {
    form_->ColorDialog1.PresetAnswer(colour);
    press(key);
    EXPECT_EQ(form_->Panel4.Color(), colour) << key;
  }
}

TEST_F(Win32Window, GivesTheFocusBackToTheEntryAfterTheMessageBox) {
  form_->Edit1.SetText(input_);
  // An entry of 0 in Edit3 makes the start check show a message box.
  form_->Edit3.SetText("0");
  SetFocus(HandleOf(form_->Button3));
  // The watcher is armed before the click, because Click returns only after the box has been
  // answered; the OK is posted and then handled in the box's own loop.
  AnswerDialog([](HWND box) { Press(box, IDOK); });
  form_->Button3.Click();
  Application().ProcessMessages();
  // The focus returns to the entry that was refused, not to the button that was pressed.
  EXPECT_EQ(GetFocus(), HandleOf(form_->Edit3));
}

TEST_F(Win32Window, HandsTheColourQuestionsBackToTheControlsThatAsk) {
  const HDC context = GetDC(Window());
  const auto asked = [&](vcl::TControl& control) {
    // The message goes to the control's parent, as the control itself would send it, and that
    // parent may be a panel; the answer must be the brush the control should paint on.
    return SendMessageW(GetParent(HandleOf(control)), WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(context),
                        reinterpret_cast<LPARAM>(HandleOf(control)));
  };
  EXPECT_EQ(asked(form_->Label1), reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_BTNFACE)));
  EXPECT_EQ(asked(form_->Label6), reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_BTNFACE)));
  EXPECT_EQ(asked(form_->CheckBox1), reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_BTNFACE)));
  // A read-only edit also asks with WM_CTLCOLORSTATIC, yet it gets the window colour as an
  // editable one would.
  EXPECT_EQ(asked(form_->Edit1), reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_WINDOW)));  // read-only
  ReleaseDC(Window(), context);
}

TEST_F(Win32Window, LeavesNoTraceOfTheOldEdgesWhenWidened) {
  const vcl::TRect row = form_->Panel2.BoundsRect();
  form_->SetClientSize(600, 200);
  Application().ProcessMessages();
  // UpdateWindow paints now what the resize left invalid, so the pixel is read after the repaint.
  UpdateWindow(Window());
  // Where the settings row's right edge was, the face colour shows now.
  const HDC context = GetDC(HandleOf(form_->Panel2));
  // The pixel is read in Panel2's own coordinates, one column inside where its right edge used to
  // lie, halfway down.
  const COLORREF old_edge = GetPixel(context, row.width - 1, row.height / 2);
  ReleaseDC(HandleOf(form_->Panel2), context);
  EXPECT_EQ(old_edge, GetSysColor(COLOR_BTNFACE));
}

TEST_F(Win32Window, FitsEveryCaptionIntoItsLabel) {
  // The chosen family is printed when the test fails.
  EXPECT_EQ(TooNarrowLabels(vcl::win32::FontOf(*form_)), std::vector<std::string>{}) << form_->FontFamily();
}

// Run on its own: the end of the session stays with the process.
TEST_F(Win32Window, EndsWithTheSessionAfterCleaningUp) {
  // 20,000 points keep the run busy over many rounds, so the session can end while it is still
  // going.
  WriteFile(input_, ptconv::testing::RepeatedPoints(20'000));
  const std::string out = folder_ / "out.txt";
  // An older output is already there before the run.
  WriteFile(out, "the last drawing");
  form_->Edit1.SetText(input_);
  form_->Edit2.SetText(out);
  LRESULT may_end = FALSE;
  // This is a std::function rather than auto, so the lambda can post itself by reference. Each
  // round, once the start button is disabled, that is while the run is going, it asks with
  // WM_QUERYENDSESSION, and it reposts itself until the window has agreed.
  std::function<void()> logoff = [&] {
    if (!form_->Button3.Enabled() && may_end == FALSE) {
      may_end = SendMessageW(Window(), WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF);
    }
    if (may_end == FALSE) Application().Post(logoff);
  };
  Application().Post(logoff);
  bool boxed = false;
  // Catches any message box; ending the session must not stop on one.
  Application().PresetMessageAnswer([&](const vcl::TMessage&) { boxed = true; });
  form_->Button3.Click();
  Application().PresetMessageAnswer(nullptr);
  EXPECT_EQ(may_end, TRUE);
  EXPECT_TRUE(Application().Terminated());
  EXPECT_FALSE(boxed);
  // The status then reports the run as failed.
  EXPECT_TRUE(form_->Label6.Text().starts_with("失敗 (")) << form_->Label6.Text();
  // The run leaves neither the old output nor a partial one behind.
  EXPECT_FALSE(std::filesystem::exists(ptconv::testing::PathOf(out)));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(ptconv::testing::PathOf(folder_.Path())),
                          std::filesystem::directory_iterator()),
            1);  // the input alone
  // WM_ENDSESSION with TRUE says that the session does end, and the window is hidden afterwards.
  SendMessageW(Window(), WM_ENDSESSION, TRUE, ENDSESSION_LOGOFF);
  EXPECT_FALSE(form_->Visible());
}

TEST_F(Win32Window, ShowsEveryItemOfTheListWhole) {
  const HWND list = HandleOf(form_->ComboBox1);
  // The rcItem of COMBOBOXINFO is the rectangle where the selected item is drawn; each item is
  // measured in the form's font and must fit across it.
  COMBOBOXINFO info{};
  info.cbSize = sizeof info;
  ASSERT_TRUE(GetComboBoxInfo(list, &info));
  const HDC context = GetDC(list);
  // The font is selected only for measuring, and the old one is put back before the context is
  // released.
  const HGDIOBJ old = SelectObject(context, vcl::win32::FontOf(*form_));
  for (LRESULT i = 0; i < SendMessageW(list, CB_GETCOUNT, 0, 0); ++i) {
    const std::wstring item = Wide(ItemOf(list, i));
    SIZE size{};
    GetTextExtentPoint32W(context, item.c_str(), static_cast<int>(item.size()), &size);
    EXPECT_LE(size.cx, info.rcItem.right - info.rcItem.left) << ItemOf(list, i);
  }
  SelectObject(context, old);
  ReleaseDC(list, context);
}

TEST_F(Win32Window, TakesAFileDroppedOnTheWindow) {
  // Builds the memory a real drop hands over: a DROPFILES header, then wide paths each ending in a
  // null, with one more null closing the list. pFiles is the offset of that list from the header,
  // fWide marks the paths as UTF-16, and GHND zeroes the memory, so the header's other fields are
  // zero. The message is sent, so the form has handled it when the call returns.
  const auto drop = [&](const std::vector<std::string>& paths) {
    std::wstring list;
    for (const std::string& path : paths) list += Wide(path) + L'\0';
    list += L'\0';
    const HGLOBAL memory = GlobalAlloc(GHND, sizeof(DROPFILES) + list.size() * sizeof(wchar_t));
    auto* files = static_cast<DROPFILES*>(GlobalLock(memory));
    files->pFiles = sizeof(DROPFILES);
    files->fWide = TRUE;
    std::memcpy(reinterpret_cast<char*>(files) + sizeof(DROPFILES), list.data(), list.size() * sizeof(wchar_t));
    GlobalUnlock(memory);
    SendMessageW(Window(), WM_DROPFILES, reinterpret_cast<WPARAM>(memory), 0);
  };
  // Two files at once are refused and Edit1 stays empty; a single file is taken.
  drop({input_, folder_ / "b.txt"});
  EXPECT_EQ(form_->Edit1.Text(), "");
  drop({input_});
  EXPECT_EQ(form_->Edit1.Text(), input_);
}

TEST_F(Win32Window, StartsOnAClickAndOnItsAccelerator) {
  form_->Edit1.SetText(input_);
  form_->Edit2.SetText(folder_ / "out.txt");
  // BM_CLICK makes the button click itself synchronously, and the two points of the input give "完了
  // (2)".
  SendMessageW(HandleOf(form_->Button3), BM_CLICK, 0, 0);
  EXPECT_EQ(form_->Label6.Text(), "完了 (2)");

  form_->Edit2.SetText(folder_ / "again.txt");
  SetFocus(HandleOf(form_->Edit3));
  // Bit 29 of lParam marks Alt as held, so 's' works as the accelerator of Button3, whose caption
  // holds "&S". The run it starts goes through the loop, which is handled for up to 20 rounds
  // until again.txt appears.
  PostMessageW(HandleOf(form_->Edit3), WM_SYSCHAR, L's', 1 << 29);
  for (int round = 0; round < 20 && !std::filesystem::exists(ptconv::testing::PathOf(folder_ / "again.txt")); ++round) {
    Application().ProcessMessages();
  }
  // The input and settings are the same, so both outputs have one size.
  EXPECT_EQ(ReadFile(folder_ / "again.txt").size(), ReadFile(folder_ / "out.txt").size());
}

TEST_F(Win32Window, ShowsTheMessageBoxesOfTheChecksAndTheErrorReport) {
  // Arms AnswerDialog before clicking, since Click returns only after the box is answered. The
  // answer takes the caption, the text of the last Static that has text, and whether an icon
  // Static holds an icon, then presses OK.
  const auto shown = [&] {
    std::string title, text;
    bool icon = false;
    AnswerDialog([&](HWND box) {
      title = TextOf(box);
      for (HWND child : Children(box)) {
        if (ClassOf(child) != "Static") continue;
        if (GetWindowLongPtrW(child, GWL_STYLE) & SS_ICON) {
          icon |= SendMessageW(child, STM_GETICON, 0, 0) != 0;
        } else if (!TextOf(child).empty()) {
          text = TextOf(child);
        }
      }
      Press(box, IDOK);
    });
    form_->Button3.Click();
    return std::make_tuple(title, text, icon);
  };
  // An empty input gives a plain box without an icon.
  EXPECT_EQ(shown(), std::make_tuple(Application().Title(), std::string("入力ファイルを指示して下さい"), false));
  form_->Edit1.SetText(input_);
  form_->Edit3.SetText("1e400");
  // An overflowing radius gives an error box with an icon, and the start button stays usable
  // afterwards.
  EXPECT_EQ(shown(), std::make_tuple(Application().Title(), std::string("浮動小数点数のオーバーフロー."), true));
  EXPECT_TRUE(form_->Button3.Enabled());
}

TEST_F(Win32Window, AnswersTheRealOpenDialog) {
  const std::string chosen = folder_ / "UPPER.TXT";
  WriteFile(chosen, "1 2 3\r\n");
  form_->Edit1.SetText(input_);
  std::vector<std::string> filter;  // the types offered, then the one chosen
  // Records every type offered and then the one selected as the dialog opens, types the full path
  // into the file name box, and confirms.
  AnswerDialog([&](HWND dialog) {
    const HWND types = GetDlgItem(dialog, 0x470);
    for (LRESULT i = 0; i < SendMessageW(types, CB_GETCOUNT, 0, 0); ++i) filter.push_back(ItemOf(types, i));
    filter.push_back(ItemOf(types, SendMessageW(types, CB_GETCURSEL, 0, 0)));
    SetDlgItemTextW(dialog, 0x47C, Wide(chosen).c_str());  // the file name box
    Press(dialog, IDOK);
  });
  form_->Button1.Click();
  EXPECT_EQ(filter, (std::vector<std::string>{"テキストファイル(*.txt,*.csv)", "点群ファイル(*.las,*.laz,*.ply)",
                                              "SIMAファイル(*.sim)", "すべてのファイル(*.*)",
                                              "テキストファイル(*.txt,*.csv)"}));
  // The path comes back as it was typed, in its own case.
  EXPECT_EQ(form_->Edit1.Text(), chosen);
}

TEST_F(Win32Window, TheRealSaveDialogGivesANameTheExtensionOfTheTypeChosen) {
  struct Case {
    std::string output;  // the output as the dialog opens
    LRESULT type;        // the type then chosen, -1 for none
    std::string typed, chosen;
    LRESULT shown;  // the type chosen as it opens
  };
  // `shown` counts from 0 in the list, so the FilterIndex of 1 for ZTEMP.TXT and 2 for plan.DXF
  // that the dialog is given appear here as 0 and 1.
  const std::vector<Case> cases = {
      {"ZTEMP.TXT", -1, "plan", "plan.txt", 0},
      {"ZTEMP.TXT", 1, "plan", "plan.dxf", 0},
      {"plan.DXF", -1, "other", "other.dxf", 1},  // the type of the output's name is chosen
      {"plan.DXF", 1, "other.TXT", "other.TXT", 1},  // a name's own extension decides
  };
  for (const Case& c : cases) {
    form_->Edit2.SetText(folder_ / c.output);
    // Reset for each case, so a dialog that never opened leaves -1 and the case fails.
    LRESULT shown = -1;
    AnswerDialog([&](HWND dialog) {
      const HWND types = GetDlgItem(dialog, 0x470);
      shown = SendMessageW(types, CB_GETCURSEL, 0, 0);
      if (c.type >= 0) {
        // As a pick from the list does: the selection changes, then it is confirmed.
        SendMessageW(types, CB_SETCURSEL, static_cast<WPARAM>(c.type), 0);
        // CB_SETCURSEL sends no notification of its own, so both notifications are sent to the
        // dialog by hand.
        for (const WORD notification : {CBN_SELCHANGE, CBN_SELENDOK}) {
          SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(0x470, notification), reinterpret_cast<LPARAM>(types));
        }
      }
      SetDlgItemTextW(dialog, 0x47C, Wide(c.typed).c_str());  // the file name box
      Press(dialog, IDOK);
    });
    // Click returns only once the dialog has been answered.
    form_->Button2.Click();
    EXPECT_EQ(shown, c.shown) << c.output << " " << c.typed;
    EXPECT_EQ(form_->Edit2.Text(), folder_ / c.chosen) << c.output << " " << c.typed;
  }
}

TEST_F(Win32Window, AsksBeforeTheSaveDialogOverwritesAFile) {
  const std::string existing = folder_ / "ZTEMP.TXT";
  WriteFile(existing, "old");
  form_->Edit2.SetText(existing);
  bool asked = false;
  // The save dialog's answer arms a second watcher, which skips the save dialog itself and answers
  // the next box, the question about replacing the file, with Yes. Only then is OK posted, and
  // that OK raises the question.
  AnswerDialog([&](HWND dialog) {
    AnswerDialog(
        [&](HWND question) {
          asked = true;
          Press(question, IDYES);
        },
        dialog);
    Press(dialog, IDOK);
  });
  form_->Button2.Click();
  EXPECT_TRUE(asked);
  // The file is unchanged because the dialog only chose the name.
  EXPECT_EQ(form_->Edit2.Text(), existing);
  EXPECT_EQ(ReadFile(existing), "old");  // choosing writes nothing
}

TEST_F(Win32Window, OpensTheColourPickerOnTheSwatchsColour) {
  // Cancelling leaves the swatch at its starting colour 0x0000FF.
  AnswerDialog([](HWND picker) { Press(picker, IDCANCEL); });
  form_->Panel4.HandleClick();
  EXPECT_EQ(form_->Panel4.Color(), 0x0000FF);
  RECT placed{};
  // The second opening is confirmed unchanged, so the colour it returns is the one the picker was
  // opened on; the placement is recorded before OK.
  AnswerDialog([&](HWND picker) {
    GetWindowRect(picker, &placed);
    Press(picker, IDOK);
  });
  form_->Panel4.HandleClick();
  EXPECT_EQ(form_->Panel4.Color(), 0x0000FF);  // confirmed as it was offered
  // Confirming on its own stores no custom colour.
  EXPECT_FALSE(form_->ColorDialog1.CustomColors[0].has_value());
  MONITORINFO monitor{};
  monitor.cbSize = sizeof monitor;
  GetMonitorInfoW(MonitorFromWindow(Window(), MONITOR_DEFAULTTONEAREST), &monitor);
  const RECT& area = monitor.rcWork;
  // The picker must be centred across the work area of the window's monitor, with its top a third
  // of the way down the free height, within 2 pixels: on a work area 1040 high, a picker 440 high
  // starts 200 below its top.
  EXPECT_NEAR((placed.left + placed.right) / 2, (area.left + area.right) / 2, 2);
  EXPECT_NEAR(placed.top - area.top, (area.bottom - area.top - (placed.bottom - placed.top)) / 3, 2);
}

}  // namespace
