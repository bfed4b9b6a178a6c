// What a back end of the widget layer provides: native controls, the message
// loop, the dialogs and the message boxes. Only the layer and the back ends
// (and a test's fake) see this.
#pragma once

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "vcl/vcl.h"

namespace vcl::detail {

// One native control. Rectangles are in the back end's pixels, relative to
// the parent's client area. Operations that do not apply to a kind of
// control are ignored by it.
class Widget {
 public:
  virtual ~Widget() = default;
  virtual void SetGeometry(const TRect& rect) = 0;
  virtual TRect Geometry() const = 0;
  // Where children go, relative to the widget: inside its frame.
  virtual TRect ClientRect() const = 0;
  virtual void SetName(const std::string& name) = 0;
  virtual void SetText(const std::string& text) = 0;
  virtual std::string Text() const = 0;
  virtual void SetEnabled(bool enabled) = 0;
  virtual bool Enabled() const = 0;
  virtual void SetCursor(TCursor cursor) = 0;
  virtual void SetUpdatesEnabled(bool enabled) = 0;
  virtual void SendToBack() = 0;
  virtual void SetFocus() = 0;
  virtual bool Focused() const = 0;
  // Panels.
  virtual void SetColour(TColor) {}
  virtual void SetTabStop() {}
  // Labels.
  virtual void SetAlignment(TAlignment) {}
  // Edits.
  virtual void SetReadOnly(bool) {}
  virtual void SetImeOff() {}
  // Check boxes.
  virtual void SetChecked(bool) {}
  virtual bool Checked() const { return false; }
  // Drop-down lists: the items replace those before, none picked; an index
  // of -1 is none.
  virtual void SetItems(const std::vector<std::string>&) {}
  virtual void SetItemIndex(int) {}
  virtual int ItemIndex() const { return -1; }
  // Forms. The client size is designed (96 dots per inch); Scale tells how
  // many of the back end's pixels a designed pixel takes now.
  virtual void SetClientSize(int, int) {}
  // `family` as Backend::MeasureText measures it.
  virtual void SetFont(const std::string&, int) {}
  virtual void SetTabOrder(const std::vector<Widget*>&) {}
  virtual void Show() {}
  // Asks the form to close (TForm::HandleCloseRequest decides).
  virtual void Close() {}
  virtual bool Visible() const { return false; }
  virtual double Scale() const { return 1.0; }
};

struct FileDialogRequest {
  TFileDialog::Kind kind = TFileDialog::Kind::kOpen;
  std::vector<TFileFilter> filters;
  std::size_t chosen_filter = 0;  // the one of `filters` chosen as it opens
  std::string default_extension;
  std::string initial_folder;  // may be empty or missing: the system chooses then
  std::string file_name;
};

class Backend {
 public:
  virtual ~Backend() = default;
  // `parent` is null for a form.
  virtual std::unique_ptr<Widget> CreateWidget(ControlKind kind, TControl& control, Widget* parent) = 0;
  virtual std::string ExecutablePath() = 0;
  // Handles the native events that are pending, the wake-ups among them.
  virtual void ProcessMessages() = 0;
  // Has the loop call the wake-up handler soon: a round of ProcessMessages,
  // the program's loop or a modal dialog's, whichever runs first.
  virtual void Wake() = 0;
  void SetWakeHandler(std::function<void()> handler) { wake_handler_ = std::move(handler); }
  virtual bool Terminated() const = 0;
  // The width, in pixels at 96 dots per inch, of `text` in `family` at
  // `points`, the platform's font filling in the glyphs that `family` lacks;
  // nothing when the system has no such family.
  virtual std::optional<int> MeasureText(const std::string& family, int points, const std::string& text) = 0;
  virtual int Run(TForm& form) = 0;
  // `owner` null: the active window owns the box.
  virtual void ShowMessage(Widget* owner, const TMessage& message) = 0;
  // The path chosen, or nothing when cancelled.
  virtual std::optional<std::string> RunFileDialog(Widget& owner, const FileDialogRequest& request) = 0;
  // The colour chosen, or nothing when cancelled. The picker offers the
  // sixteen custom colours of `custom`; after a confirmed pick, `custom`
  // holds them as the user left them.
  virtual std::optional<TColor> RunColourDialog(Widget& owner, TColor initial, std::array<TColor, 16>& custom) = 0;

 protected:
  // What a wake-up does.
  void Woken() {
    if (wake_handler_) wake_handler_();
  }

 private:
  std::function<void()> wake_handler_;
};

// The back end of the platform the program is built for.
std::unique_ptr<Backend> MakePlatformBackend(const char* program);

}  // namespace vcl::detail
