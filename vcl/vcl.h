// A thin widget layer with the names and behaviour that the main window is
// written against: an application object, forms, panels, labels, edits,
// buttons, check boxes, drop-down lists, the file and colour dialogs and the
// message boxes. It names no toolkit: texts and paths are UTF-8, colours are TColor
// values 0x00BBGGRR.
// A back end for each platform (vcl/qt, vcl/win32) gives it its
// native controls.
//
// Controls are placed as designed (left, top, width, height at 96 dots per
// inch, scaled to the screen by the back end) or aligned to their parent's
// edges. Every event handler runs inside the form's guard, which shows an
// error that leaves it in the general error report.
//
// Controls are members of the form that holds them, declared after their
// parent: they go before it, children before their parent.
#pragma once

#include <array>
#include <deque>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <cstdint>

namespace vcl {

// A colour as the widgets show it: red in the low byte, then green, then blue
// (0x00BBGGRR), each 0 .. 255.
using TColor = std::int32_t;

namespace detail {
class Backend;
class Widget;
enum class ControlKind { kForm, kPanel, kLabel, kEdit, kButton, kCheckBox, kComboBox };
}  // namespace detail

// An error whose message is for the user, such as the floating-point
// overflow of an entry.
class EUserError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The file name of `executable_path` (after its last '/' or '\') without
// everything from its first '.' on; every character after the first in
// lower case.
std::string ApplicationTitleOf(const std::string& executable_path);

// The general error report's text: `message`, followed by "." when the code
// of its last character is greater than that of '.'.
std::string ErrorReportText(const std::string& message);

// The general error report's text for an error that is no std::exception.
inline constexpr const char* kUnknownErrorText = "予期しないエラーが発生しました";

struct TRect {
  int left = 0, top = 0, width = 0, height = 0;
  friend bool operator==(const TRect&, const TRect&) = default;
};

// A message box as it is shown: the application's title, the text, and
// whether it is an error (the general error report or a failure: error
// icon) or a plain message (no icon); each has one OK button.
struct TMessage {
  enum class Kind { kMessage, kError };
  Kind kind = Kind::kMessage;
  std::string title;
  std::string text;
  friend bool operator==(const TMessage&, const TMessage&) = default;
};

class TForm;

class TApplication {
 public:
  // The platform's own back end; `program` is argv[0].
  explicit TApplication(const char* program);
  // Another back end, such as a test's.
  explicit TApplication(std::unique_ptr<detail::Backend> backend);
  ~TApplication();
  TApplication(const TApplication&) = delete;
  TApplication& operator=(const TApplication&) = delete;

  // By the rule of ApplicationTitleOf, from the running executable.
  const std::string& Title() const { return title_; }
  // Handles what is pending: repaints, clicks, key strokes, and the calls
  // posted before this round; a call posted during the round waits for the
  // next one.
  void ProcessMessages();
  // Calls `call` at the next round of message processing, on this thread:
  // at the end of the next ProcessMessages, or as soon as the program's
  // loop or a modal dialog's gets to it.
  void Post(std::function<void()> call);
  // Whether the program has been asked to end (a logout, say); long work
  // looks at it, on any thread. The windows close by themselves once
  // handlers are done.
  bool Terminated() const;
  // Shows `form` and runs the message loop until it is closed; returns the
  // program's exit status: after a request to end (Terminated) the one
  // ptconv-cli ends with (ptconv::StopExitStatus), else 0.
  int Run(TForm& form);
  // The general error report: a modal box with the error icon, owned by the
  // active window.
  void ShowException(const std::exception& error);
  // A modal box owned by `owner` with the application's title, no icon, the
  // message and one OK button.
  void ShowMessage(TForm& owner, const std::string& message);
  // As ShowMessage, with the error icon: `text` as it is, lines apart.
  void ShowError(TForm& owner, const std::string& text);
  // The next message box goes to `answer` instead of the screen.
  void PresetMessageAnswer(std::function<void(const TMessage&)> answer) { message_answer_ = std::move(answer); }

  detail::Backend& Backend() { return *backend_; }

 private:
  void Show(TForm* owner, const TMessage& message);
  // The back end's wake-up: runs what is posted, unless a round of
  // ProcessMessages is going on, which runs it at its end.
  void RunPosted();

  std::unique_ptr<detail::Backend> backend_;
  std::string title_;
  std::function<void(const TMessage&)> message_answer_;
  std::deque<std::function<void()>> posted_;
  int rounds_running_ = 0;
};

enum class TAlign { alNone, alTop, alLeft, alRight, alClient };
enum class TAlignment { taLeftJustify, taCenter };  // text is always centred vertically
enum class TCursor { crDefault, crHandPoint };

// What every control has: its designed bounds, its alignment, its place
// among its parent's children, and the native control that shows it.
class TControl {
 public:
  virtual ~TControl();
  TControl(const TControl&) = delete;
  TControl& operator=(const TControl&) = delete;

  TAlign Align = TAlign::alNone;
  // The designed bounds, at 96 dots per inch.
  void SetBounds(int left, int top, int width, int height);
  const TRect& DesignedBounds() const { return designed_; }
  // Where the control is now, in the back end's pixels.
  TRect BoundsRect() const;

  const std::string& Name() const { return name_; }
  void SetName(const std::string& name);
  std::string Text() const;
  void SetText(const std::string& text);
  bool Enabled() const;
  void SetEnabled(bool enabled);
  void SetCursor(TCursor cursor);
  // Whether changes are painted; while not, the control keeps its picture.
  void SetUpdatesEnabled(bool enabled);
  // Puts the control below its siblings: where they overlap it, they are
  // drawn over it.
  void SendToBack();
  // Gives the control the keyboard focus; in a window that is not active,
  // the control takes it when the window is activated.
  void SetFocus();
  // Whether the control is the one its window gives the keyboard to.
  bool Focused() const;

  TForm& Form();
  const std::vector<TControl*>& Children() const { return children_; }
  detail::Widget& Widget() { return *widget_; }
  const detail::Widget& Widget() const { return *widget_; }

  // Called by the back end.
  virtual void HandleClick() {}
  // Places the children by their alignment in `client` (the back end's
  // pixels), designed bounds scaled by `scale`: top strips in order of
  // creation, then left and right edges, then the client fill; the rest keep
  // their designed bounds, measured from this control's top-left corner.
  void ArrangeChildren(const TRect& client, double scale);

 protected:
  // A form has no parent; every other control has one.
  TControl(TApplication& application, TControl* parent, detail::ControlKind kind);
  // Runs `handler` inside the guard of the form that holds this control.
  void Dispatch(const std::function<void()>& handler);

 private:
  TControl* parent_;
  std::vector<TControl*> children_;
  TRect designed_;
  std::string name_;
  std::unique_ptr<detail::Widget> widget_;
};

class TForm : public TControl {
 public:
  explicit TForm(TApplication& application);

  TApplication& Application() { return application_; }
  void SetCaption(const std::string& caption) { SetText(caption); }
  std::string Caption() const { return Text(); }
  // The client area at 96 dots per inch; the back end scales it.
  void SetClientSize(int width, int height);
  // The font of every control: the first of `families` that the system has
  // and in which every label's caption fits the label's designed width at
  // `points`; when none fits, the one that needs the least room beyond it.
  // A family is drawn with the platform's font for the texts it has no
  // glyphs for, and measured so. Nothing changes when the system has none
  // of them.
  void SetFont(const std::vector<std::string>& families, int points);
  // The family SetFont chose; empty before.
  const std::string& FontFamily() const { return font_family_; }
  // The order in which Tab moves the focus.
  void SetTabOrder(std::initializer_list<TControl*> controls);
  void Show();
  // Closes the window, as its close box does; while a handler runs, the
  // close waits until the outermost one has returned.
  void Close();
  bool Visible() const;

  std::function<void()> OnShow;
  std::function<void()> OnClose;
  std::function<void(const std::vector<std::string>& paths)> OnDropFiles;

  // Runs an event handler: an error that leaves it goes to the general error
  // report.
  void Guard(const std::function<void()>& handler);

  // Called by the back end: the window was shown; the user (or the system)
  // asks it to close, which it does when this returns true; the client area
  // has a new size; files were dropped on it.
  void HandleShow();
  bool HandleCloseRequest();
  void HandleResize();
  void HandleDropFiles(const std::vector<std::string>& paths);

 private:
  TApplication& application_;
  int handlers_running_ = 0;
  bool close_pending_ = false;
  std::string font_family_;
};

class TPanel : public TControl {
 public:
  explicit TPanel(TControl* parent);
  std::function<void()> OnClick;
  // A panel that takes the focus: Tab reaches it, it shows that it has the
  // focus, and Space or Enter clicks it.
  void SetTabStop();
  // The panel is painted in its colour.
  TColor Color() const { return color_; }
  void SetColor(TColor color);
  void HandleClick() override { Dispatch(OnClick); }

 private:
  TColor color_ = 0xF0F0F0;
};

class TLabel : public TControl {
 public:
  TLabel(TControl* parent, const std::string& caption);
  void SetAlignment(TAlignment alignment);
};

class TEdit : public TControl {
 public:
  explicit TEdit(TControl* parent);
  // A read-only edit can be focused, and its text selected and copied.
  void SetReadOnly(bool read_only);
  bool ReadOnly() const { return read_only_; }
  // Switches the input method off while this edit has the focus.
  void SetImeOff();
  bool ImeOff() const { return ime_off_; }

 private:
  bool read_only_ = false;
  bool ime_off_ = false;
};

class TButton : public TControl {
 public:
  // '&' before a letter of `caption` makes Alt and that letter press it.
  TButton(TControl* parent, const std::string& caption);
  std::function<void()> OnClick;
  // Presses the button, as a click does; nothing happens while it is disabled.
  void Click();
  void HandleClick() override { Dispatch(OnClick); }
};

// A check box with its caption to the right of the box; a click or Space
// checks or clears it. It starts cleared.
class TCheckBox : public TControl {
 public:
  TCheckBox(TControl* parent, const std::string& caption);
  bool Checked() const;
  void SetChecked(bool checked);
};

// A drop-down list of fixed items: the user picks one of them and types
// nothing. Its text is the picked item's.
class TComboBox : public TControl {
 public:
  explicit TComboBox(TControl* parent);
  // Replaces the items; none is picked then.
  void SetItems(std::vector<std::string> items);
  const std::vector<std::string>& Items() const { return items_; }
  // The picked item's place in Items(); -1 when none is.
  int ItemIndex() const;
  // Picks the item at `index`; -1, or any index beyond the items, picks none.
  void SetItemIndex(int index);

 private:
  std::vector<std::string> items_;
};

// A file type that a file dialog offers: the text shown and the patterns
// ("*.txt") it matches, whatever the case of the names.
struct TFileFilter {
  std::string shown;
  std::vector<std::string> patterns;
};

// A file dialog: Execute shows it modally and returns whether the user
// confirmed; FileName then holds the full path chosen. It offers the file
// types of Filter, the one of FilterIndex chosen. A preset answer (for
// tests) is given instead of showing the dialog.
class TFileDialog {
 public:
  enum class Kind { kOpen, kSave };
  TFileDialog(TForm& owner, Kind kind) : owner_(owner), kind_(kind) {}

  std::vector<TFileFilter> Filter;
  int FilterIndex = 1;  // the type chosen as it opens, from 1 in the order of Filter (the first where none is)
  // Without the '.': what a save dialog adds to a name typed without an
  // extension, where the chosen type has none of its own ("*.dxf" adds
  // "dxf").
  std::string DefaultExt;
  std::string InitialDir;
  std::string FileName;

  bool Execute();
  // The next Execute answers `file` (cancels when empty) without showing.
  void PresetAnswer(std::optional<std::string> file) { preset_ = std::move(file); }

  Kind DialogKind() const { return kind_; }

 private:
  TForm& owner_;
  Kind kind_;
  std::optional<std::optional<std::string>> preset_;  // outer: whether one is set
};

// The colour picker with sixteen custom colours that last as long as the
// program and change only when a pick is confirmed.
class TColorDialog {
 public:
  explicit TColorDialog(TForm& owner) : owner_(owner) {}

  TColor Color = 0;
  std::array<std::optional<TColor>, 16> CustomColors;

  bool Execute();
  // The next Execute answers `colour` (cancels when empty) without showing.
  void PresetAnswer(std::optional<TColor> colour) { preset_ = colour; }

 private:
  TForm& owner_;
  std::optional<std::optional<TColor>> preset_;  // outer: whether one is set
};

}  // namespace vcl
