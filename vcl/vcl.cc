/*
 * Wraps a platform back end in control, form, application and dialog objects. Each control creates
 * its native widget through the back end when it is constructed and registers itself with its
 * parent, building a tree whose root is the form. The form arranges that tree on resize, chooses a
 * font from the labels' measured widths, and runs every event handler through Guard, which reports
 * errors and holds back a close request until the outermost handler has returned. TApplication
 * queues posted calls and runs them either after a ProcessMessages round or from the back end's
 * wake-up. Message boxes and dialogs take a one-shot preset answer instead of showing anything.
 */
#include "vcl/vcl.h"

#include <cassert>
#include <cmath>
#include <utility>

#include "vcl/vcl_backend.h"

namespace vcl {
namespace {

// A dialog's preset answer, used up: nothing when none is set; otherwise
// whether it confirms, with `result` taking the answer when it does.
template <typename T>
std::optional<bool> AnswerFromPreset(std::optional<std::optional<T>>& preset, T& result) {
  if (!preset) return std::nullopt;
  // std::exchange clears the preset before it is read, so each preset answers exactly one call and
  // later calls show the real dialog again.
  const std::optional<T> answer = std::exchange(preset, std::nullopt).value();
  if (answer) result = *answer;
  return answer.has_value();
}

// The code point that ends the UTF-8 text `text`.
char32_t LastCharacter(const std::string& text) {
  // Requires a non-empty text, which ErrorReportText checks. The loop steps back over continuation
  // bytes (10xxxxxx) to the lead byte.
  std::size_t start = text.size() - 1;
  while (start > 0 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
  auto lead = static_cast<unsigned char>(text[start]);
  // For "é" (C3 A9) the lead byte is 0xC3, so the length is 2 and the mask is 0x1F, giving 0x03.
  // Appending 0x29 gives (0x03 << 6) | 0x29 = 0xE9.
  const int length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
  char32_t code = length == 1 ? lead : lead & (0x3F >> (length - 1));
  for (std::size_t i = start + 1; i < text.size(); ++i)
    code = (code << 6) | (static_cast<unsigned char>(text[i]) & 0x3F);
  return code;
}

// std::lround rounds halves away from zero: 10 at scale 1.25 becomes 13.
int Scaled(int designed, double scale) { return static_cast<int>(std::lround(designed * scale)); }

}  // namespace

std::string ApplicationTitleOf(const std::string& executable_path) {
  // When there is no separator, npos + 1 wraps to 0 and the whole path is kept.
  // "C:\bin\PtConv.x64.exe" gives "PtConv", and the loop below turns it into "Ptconv".
  std::string name = executable_path.substr(executable_path.find_last_of("/\\") + 1);
  name = name.substr(0, name.find('.'));
  // Only ASCII letters change case: a Japanese name stays as it is.
  for (std::size_t i = 1; i < name.size(); ++i) {
    if (name[i] >= 'A' && name[i] <= 'Z') name[i] = static_cast<char>(name[i] - 'A' + 'a');
  }
  return name;
}

std::string ErrorReportText(const std::string& message) {
  // Text ending in '.', '!' or ',' (code points no greater than '.') is left as it is. Text ending
  // in a letter, a digit or any non-ASCII character gets a '.' appended.
  if (!message.empty() && LastCharacter(message) > U'.') return message + ".";
  return message;
}

TApplication::TApplication(const char* program) : TApplication(detail::MakePlatformBackend(program)) {}

TApplication::TApplication(std::unique_ptr<detail::Backend> backend)
    : backend_(std::move(backend)), title_(ApplicationTitleOf(backend_->ExecutablePath())) {
  backend_->SetWakeHandler([this] { RunPosted(); });
}

// Clears the handler so the back end keeps no callback into this object while the object is being
// destroyed.
TApplication::~TApplication() { backend_->SetWakeHandler(nullptr); }

void TApplication::ProcessMessages() {
  std::deque<std::function<void()>> round;
  // The round takes only the calls posted before it. While rounds_running_ is raised, RunPosted
  // ignores wake-ups, so calls posted during the back end's processing stay in posted_ for the
  // next round.
  round.swap(posted_);
  ++rounds_running_;
  backend_->ProcessMessages();
  --rounds_running_;
  for (auto& call : round) call();
  // The round took the wake-ups of the calls posted meanwhile.
  if (!posted_.empty()) backend_->Wake();
}

void TApplication::Post(std::function<void()> call) {
  posted_.push_back(std::move(call));
  backend_->Wake();
}

void TApplication::RunPosted() {
  if (rounds_running_ > 0) return;
  std::deque<std::function<void()>> calls;
  // Swapping first means that a call which posts another leaves it in posted_ for the next wake-up
  // instead of extending this loop.
  calls.swap(posted_);
  for (auto& call : calls) call();
}

bool TApplication::Terminated() const { return backend_->Terminated(); }

int TApplication::Run(TForm& form) { return backend_->Run(form); }

void TApplication::ShowException(const std::exception& error) {
  Show(nullptr, {TMessage::Kind::kError, title_, ErrorReportText(error.what())});
}

void TApplication::ShowMessage(TForm& owner, const std::string& message) {
  Show(&owner, {TMessage::Kind::kMessage, title_, message});
}

void TApplication::ShowError(TForm& owner, const std::string& text) {
  Show(&owner, {TMessage::Kind::kError, title_, text});
}

void TApplication::Show(TForm* owner, const TMessage& message) {
  if (message_answer_) {
    // The preset is cleared before it is called, so the answer function may set a new preset for
    // the following box.
    std::exchange(message_answer_, nullptr)(message);
    return;
  }
  // A null owner, as ShowException passes, leaves the choice of owner to the back end.
  backend_->ShowMessage(owner != nullptr ? &owner->Widget() : nullptr, message);
}

TControl::TControl(TApplication& application, TControl* parent, detail::ControlKind kind) : parent_(parent) {
  widget_ = application.Backend().CreateWidget(kind, *this, parent != nullptr ? parent->widget_.get() : nullptr);
  // The children keep their creation order, which ArrangeChildren follows for top strips and for
  // the left and right edges.
  if (parent != nullptr) parent->children_.push_back(this);
}

TControl::~TControl() {
  // The parent must still be alive here, because the child removes itself from the parent's list.
  assert(children_.empty() && "children go before their parent");
  if (parent_ != nullptr) std::erase(parent_->children_, this);
}

void TControl::SetBounds(int left, int top, int width, int height) {
  designed_ = {left, top, width, height};
  const double scale = Form().Widget().Scale();
  widget_->SetGeometry({Scaled(left, scale), Scaled(top, scale), Scaled(width, scale), Scaled(height, scale)});
}

TRect TControl::BoundsRect() const { return widget_->Geometry(); }

void TControl::SetName(const std::string& name) {
  name_ = name;
  widget_->SetName(name);
}

std::string TControl::Text() const { return widget_->Text(); }
void TControl::SetText(const std::string& text) { widget_->SetText(text); }
bool TControl::Enabled() const { return widget_->Enabled(); }
void TControl::SetEnabled(bool enabled) { widget_->SetEnabled(enabled); }
void TControl::SetCursor(TCursor cursor) { widget_->SetCursor(cursor); }
void TControl::SetUpdatesEnabled(bool enabled) { widget_->SetUpdatesEnabled(enabled); }
void TControl::SendToBack() { widget_->SendToBack(); }
void TControl::SetFocus() { widget_->SetFocus(); }
bool TControl::Focused() const { return widget_->Focused(); }

TForm& TControl::Form() {
  TControl* control = this;
  while (control->parent_ != nullptr) control = control->parent_;
  // This holds because only TForm constructs a control with no parent; every other constructor
  // dereferences its parent.
  return static_cast<TForm&>(*control);
}

void TControl::Dispatch(const std::function<void()>& handler) {
  if (handler) Form().Guard(handler);
}

// With client (0,0,400,300), a top child of height 30 and a left child of width 100: the top strip
// is (0,0,400,30), the left child is (0,30,100,270) and the client fill is (100,30,300,270). Sizes
// are clamped at 0 when the strips overrun.
void TControl::ArrangeChildren(const TRect& client, double scale) {
  int left = client.left, top = client.top;
  int right = client.left + client.width, bottom = client.top + client.height;
  const auto place = [](TControl& control, int x, int y, int width, int height) {
    control.widget_->SetGeometry({x, y, std::max(width, 0), std::max(height, 0)});
  };
  for (TControl* child : children_) {
    if (child->Align != TAlign::alTop) continue;
    const int height = Scaled(child->designed_.height, scale);
    place(*child, left, top, right - left, height);
    top += height;
  }
  for (TControl* child : children_) {
    const int width = Scaled(child->designed_.width, scale);
    if (child->Align == TAlign::alLeft) {
      place(*child, left, top, width, bottom - top);
      left += width;
    } else if (child->Align == TAlign::alRight) {
      place(*child, right - width, top, width, bottom - top);
      right -= width;
    }
  }
  for (TControl* child : children_) {
    if (child->Align == TAlign::alClient) place(*child, left, top, right - left, bottom - top);
  }
  for (TControl* child : children_) {
    if (child->Align == TAlign::alNone) {
      // Measured from the parent's corner, frame included, as designed.
      const TRect& d = child->designed_;
      place(*child, Scaled(d.left, scale), Scaled(d.top, scale), Scaled(d.width, scale), Scaled(d.height, scale));
    }
    // This runs for every child after its own placement, so aligned children arrange their
    // contents inside their new client rectangles.
    child->ArrangeChildren(child->widget_->ClientRect(), scale);
  }
}

TForm::TForm(TApplication& application)
    : TControl(application, nullptr, detail::ControlKind::kForm), application_(application) {}

void TForm::SetClientSize(int width, int height) { Widget().SetClientSize(width, height); }

void TForm::SetFont(const std::vector<std::string>& families, int points) {
  std::vector<const TLabel*> labels;
  // A depth-first walk over the whole tree, so labels inside panels count too.
  std::vector<const TControl*> pending{this};
  while (!pending.empty()) {
    const TControl* control = pending.back();
    pending.pop_back();
    if (const auto* label = dynamic_cast<const TLabel*>(control); label != nullptr) labels.push_back(label);
    pending.insert(pending.end(), control->Children().begin(), control->Children().end());
  }
  detail::Backend& backend = application_.Backend();
  std::optional<std::pair<int, std::string>> best;  // the least room needed beyond the labels, and its family
  for (const std::string& family : families) {
    int beyond = 0;
    bool present = true;
    for (const TLabel* label : labels) {
      const std::optional<int> width = backend.MeasureText(family, points, label->Text());
      // An empty measurement means the system lacks the family, so the family is skipped whatever
      // the other labels give.
      if (!width) {
        present = false;
        break;
      }
      // beyond starts at 0, so a family in which every caption fits scores 0.
      beyond = std::max(beyond, *width - label->DesignedBounds().width);
    }
    if (!present) continue;
    // The strict '<' keeps the earlier family on a tie. Reaching 0 stops the search, since no
    // later family can score lower.
    if (!best || beyond < best->first) best.emplace(beyond, family);
    if (beyond <= 0) break;
  }
  if (!best) return;
  font_family_ = best->second;
  Widget().SetFont(font_family_, points);
}

void TForm::SetTabOrder(std::initializer_list<TControl*> controls) {
  std::vector<detail::Widget*> widgets;
  for (TControl* control : controls) widgets.push_back(&control->Widget());
  Widget().SetTabOrder(widgets);
}

void TForm::Show() { Widget().Show(); }

void TForm::Close() { Widget().Close(); }

bool TForm::Visible() const { return Widget().Visible(); }

void TForm::Guard(const std::function<void()>& handler) {
  ++handlers_running_;
  try {
    handler();
  } catch (const std::exception& error) {
    application_.ShowException(error);
  } catch (...) {
    // Exceptions that are not std::exception still reach the report, with the fixed text.
    application_.ShowException(EUserError(kUnknownErrorText));
  }
  --handlers_running_;
  // Because every exception is caught above, the count always comes back down, and a close
  // deferred by HandleCloseRequest happens only when the outermost handler has finished.
  if (handlers_running_ == 0 && close_pending_) {
    close_pending_ = false;
    Close();
  }
}

void TForm::HandleShow() {
  if (OnShow) Guard(OnShow);
}

bool TForm::HandleCloseRequest() {
  // Refusing the close while a handler runs keeps the form alive under that handler. Guard
  // performs the close afterwards.
  if (handlers_running_ > 0) {
    close_pending_ = true;
    return false;
  }
  if (OnClose) Guard(OnClose);
  return true;
}

void TForm::HandleResize() { ArrangeChildren(Widget().ClientRect(), Widget().Scale()); }

void TForm::HandleDropFiles(const std::vector<std::string>& paths) {
  // Capturing by reference is enough because Guard runs the lambda before returning.
  if (OnDropFiles) Guard([&] { OnDropFiles(paths); });
}

TPanel::TPanel(TControl* parent) : TControl(parent->Form().Application(), parent, detail::ControlKind::kPanel) {}

void TPanel::SetTabStop() { Widget().SetTabStop(); }

void TPanel::SetColor(TColor color) {
  // Kept so that Color() can answer without asking the widget.
  color_ = color;
  Widget().SetColour(color);
}

TLabel::TLabel(TControl* parent, const std::string& caption)
    : TControl(parent->Form().Application(), parent, detail::ControlKind::kLabel) {
  SetText(caption);
}

void TLabel::SetAlignment(TAlignment alignment) { Widget().SetAlignment(alignment); }

TEdit::TEdit(TControl* parent) : TControl(parent->Form().Application(), parent, detail::ControlKind::kEdit) {}

void TEdit::SetReadOnly(bool read_only) {
  read_only_ = read_only;
  Widget().SetReadOnly(read_only);
}

void TEdit::SetImeOff() {
  ime_off_ = true;
  Widget().SetImeOff();
}

TButton::TButton(TControl* parent, const std::string& caption)
    : TControl(parent->Form().Application(), parent, detail::ControlKind::kButton) {
  SetText(caption);
}

TCheckBox::TCheckBox(TControl* parent, const std::string& caption)
    : TControl(parent->Form().Application(), parent, detail::ControlKind::kCheckBox) {
  SetText(caption);
}

bool TCheckBox::Checked() const { return Widget().Checked(); }

void TCheckBox::SetChecked(bool checked) { Widget().SetChecked(checked); }

TComboBox::TComboBox(TControl* parent)
    : TControl(parent->Form().Application(), parent, detail::ControlKind::kComboBox) {}

void TComboBox::SetItems(std::vector<std::string> items) {
  items_ = std::move(items);
  Widget().SetItems(items_);
}

int TComboBox::ItemIndex() const { return Widget().ItemIndex(); }

void TComboBox::SetItemIndex(int index) {
  // With three items, index 3 or -2 becomes -1, which picks none.
  Widget().SetItemIndex(index >= 0 && index < static_cast<int>(items_.size()) ? index : -1);
}

void TButton::Click() {
  if (Enabled()) HandleClick();
}

bool TFileDialog::Execute() {
  if (const std::optional<bool> answered = AnswerFromPreset(preset_, FileName)) return *answered;
  const std::size_t chosen_filter =
      FilterIndex >= 1 && static_cast<std::size_t>(FilterIndex) <= Filter.size() ? FilterIndex - 1 : 0;
  const std::optional<std::string> chosen = owner_.Application().Backend().RunFileDialog(
      owner_.Widget(), {kind_, Filter, chosen_filter, DefaultExt, InitialDir, FileName});
  // FileName also seeds the dialog's initial name, and it changes only when the user confirms.
  if (chosen) FileName = *chosen;
  return chosen.has_value();
}

bool TColorDialog::Execute() {
  if (const std::optional<bool> answered = AnswerFromPreset(preset_, Color)) return *answered;
  // An unset slot shows white; it counts as set once the user changes it,
  // and only a confirmed pick keeps what the picker's slots hold.
  constexpr TColor kUnset = 0xFFFFFF;  // white
  std::array<TColor, 16> slots;
  for (std::size_t slot = 0; slot < slots.size(); ++slot) slots[slot] = CustomColors[slot].value_or(kUnset);
  const std::optional<TColor> chosen = owner_.Application().Backend().RunColourDialog(owner_.Widget(), Color, slots);
  if (!chosen) return false;
  for (std::size_t slot = 0; slot < slots.size(); ++slot) {
    if (CustomColors[slot] || slots[slot] != kUnset) CustomColors[slot] = slots[slot];
  }
  Color = *chosen;
  return true;
}

}  // namespace vcl
