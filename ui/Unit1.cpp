#include "ui/Unit1.h"

#include <chrono>
#include <iterator>
#include <span>
#include <string>

#include "convert/colour.h"
#include "convert/filter/class_filter.h"
#include "convert/filter/thinning.h"
#include "convert/run.h"
#include "convert/start_checks.h"
#include "convert/write/output_kinds.h"
#include "system/paths.h"
#include "ui/file_filters.h"

namespace {

// The swatch's colour and the drawing commands' colour value: both are laid
// out 0x00BBGGRR, so the value passes unchanged.
vcl::TColor SwatchColour(ptconv::ColourValue colour) { return colour; }
ptconv::ColourValue ColourValueOf(vcl::TColor swatch) { return swatch; }

// A colour value as --colour's row reads it: "#RRGGBB".
std::string ColourText(ptconv::ColourValue colour) {
  constexpr char kDigits[] = "0123456789ABCDEF";
  std::string text = "#";
  for (const int shift : {0, 8, 16}) {
    const int component = (colour >> shift) & 0xFF;
    text += kDigits[component >> 4];
    text += kDigits[component & 0xF];
  }
  return text;
}

// Opens `dialog` on the folder and name of `edit`'s path; a confirmed choice
// replaces the path.
void BrowseFor(vcl::TEdit& edit, vcl::TFileDialog& dialog) {
  const ptconv::PathParts parts = ptconv::SplitPath(edit.Text());
  dialog.InitialDir = parts.folder;
  dialog.FileName = parts.name;
  if (dialog.Execute()) edit.SetText(dialog.FileName);
}

// The entry that a failed run's file is.
ptconv::StartCheck::Entry EntryOfFailure(ptconv::RunFailure failure) {
  switch (failure) {
    case ptconv::RunFailure::kOpenInput:
    case ptconv::RunFailure::kReadInput:
    case ptconv::RunFailure::kBadInput: return ptconv::StartCheck::Entry::kInput;
    case ptconv::RunFailure::kCreateOutput:
    case ptconv::RunFailure::kWriteOutput: return ptconv::StartCheck::Entry::kOutput;
    default: return ptconv::StartCheck::Entry::kNone;
  }
}

// Whether a run read a text file by the rules alone, without thinning or
// filters: such a run tells nothing beyond its status, as it always has.
bool PlainTextRun(const ptconv::RunSummary& summary, const ptconv::PointOptions& options) {
  return summary.input_kind->text_lines && options.thin_cell == 0 && !options.z_range && !options.clip;
}

// Which point a thinning cell keeps, as the drop-down list names the rules:
// an item's index is its rule's.
constexpr const char* kKeepRuleItems[] = {"中心に近い点", "最低点", "最高点", "中央値", "最初の点"};
static_assert(std::size(ptconv::kKeepRuleNames) == std::size(kKeepRuleItems));

// The class of ground points, the same in every LAS version.
constexpr std::size_t kGroundClass = 2;

// A strip across the window: the caption at the left edge, the read-only
// path filling the middle, the browse button at the right edge.
void LayOutPathRow(vcl::TPanel& panel, int top, vcl::TLabel& caption, vcl::TEdit& path, vcl::TButton& browse) {
  panel.Align = vcl::TAlign::alTop;
  panel.SetBounds(0, top, 447, 25);
  caption.Align = vcl::TAlign::alLeft;
  caption.SetBounds(1, 1, 64, 23);
  caption.SetAlignment(vcl::TAlignment::taLeftJustify);
  path.Align = vcl::TAlign::alClient;
  path.SetReadOnly(true);
  browse.Align = vcl::TAlign::alRight;
  browse.SetBounds(371, 1, 75, 23);
}

// The run's status goes to the status label, and messages are let through,
// as often as the run reports. The label is painted at the display's pace at
// most: a repaint of the status strip (with the two buttons over it) costs
// far more than a thousand lines.
class StatusLabel final : public ptconv::RunObserver {
 public:
  StatusLabel(vcl::TLabel& label, vcl::TApplication& application) : label_(label), application_(application) {}
  ~StatusLabel() override { label_.SetUpdatesEnabled(true); }

  void SetStatus(std::string_view text) override {
    const auto now = std::chrono::steady_clock::now();
    const bool paint = now - painted_ >= kRepaintInterval;
    if (paint) painted_ = now;
    label_.SetUpdatesEnabled(paint);
    label_.SetText(std::string(text));
  }
  void ProcessMessages() override { application_.ProcessMessages(); }
  bool StopRequested() override { return application_.Terminated(); }
  bool StopSignalled() const override { return application_.Terminated(); }

 private:
  static constexpr std::chrono::milliseconds kRepaintInterval{15};
  vcl::TLabel& label_;
  vcl::TApplication& application_;
  std::chrono::steady_clock::time_point painted_;
};

}  // namespace

TForm1::TForm1(vcl::TApplication& application, ptconv::FileSystem& files, const ptconv::Stages& stages)
    : vcl::TForm(application),
      Panel1(this),
      Label1(&Panel1, "入力ファイル："),
      Edit1(&Panel1),
      Button1(&Panel1, "参照"),
      Panel2(this),
      Label3(&Panel2, "デフォルト色："),
      Panel4(&Panel2),
      Label4(&Panel2, "円半径："),
      Edit3(&Panel2),
      Label5(&Panel2, "座標倍率："),
      Edit4(&Panel2),
      Panel5(this),
      Label7(&Panel5, "間引き："),
      Edit5(&Panel5),
      Label8(&Panel5, "残す点："),
      ComboBox1(&Panel5),
      CheckBox1(&Panel5, "地表のみ"),
      Panel6(this),
      Label9(&Panel6, "標高の小数桁："),
      Edit6(&Panel6),
      Panel3(this),
      Label2(&Panel3, "出力ファイル："),
      Edit2(&Panel3),
      Button2(&Panel3, "参照"),
      Label6(this, ""),
      Button3(this, "開始 (&S)"),
      Button4(this, "閉じる (&C)"),
      OpenDialog1(*this, vcl::TFileDialog::Kind::kOpen),
      SaveDialog1(*this, vcl::TFileDialog::Kind::kSave),
      ColorDialog1(*this),
      files_(files),
      stages_(stages),
      entries_{{{&ptconv::kRadiusOption, &Edit3},
                {&ptconv::kScaleOption, &Edit4},
                {&ptconv::kThinOption, &Edit5},
                {&ptconv::kLabelDecimalsOption, &Edit6}}} {
  SetCaption("3D点座標ファイル変換");

  LayOutPathRow(Panel1, 0, Label1, Edit1, Button1);

  Panel2.Align = vcl::TAlign::alTop;
  Panel2.SetBounds(0, 25, 447, 56);
  Label3.SetBounds(8, 12, 68, 13);
  Panel4.SetBounds(76, 5, 61, 28);
  Panel4.SetColor(SwatchColour(ptconv::kDefaultColour));
  Panel4.SetCursor(vcl::TCursor::crHandPoint);
  Panel4.SetTabStop();
  Label4.SetBounds(152, 12, 48, 13);
  Edit3.SetBounds(200, 6, 57, 27);
  Edit3.SetText(std::string(ptconv::kRadiusOption.default_text));
  Edit3.SetImeOff();
  Label5.SetBounds(282, 12, 60, 13);
  Edit4.SetBounds(342, 6, 57, 27);
  Edit4.SetText(std::string(ptconv::kScaleOption.default_text));
  Edit4.SetImeOff();

  Panel5.Align = vcl::TAlign::alTop;
  Panel5.SetBounds(0, 81, 447, 33);
  Label7.SetBounds(8, 9, 68, 13);
  Edit5.SetBounds(76, 3, 57, 27);
  Edit5.SetImeOff();
  Label8.SetBounds(152, 9, 48, 13);
  ComboBox1.SetBounds(200, 3, 105, 27);
  ComboBox1.SetItems({std::begin(kKeepRuleItems), std::end(kKeepRuleItems)});
  ComboBox1.SetItemIndex(static_cast<int>(ptconv::KeepRule::kCentre));
  CheckBox1.SetBounds(320, 3, 81, 27);

  Panel6.Align = vcl::TAlign::alTop;
  Panel6.SetBounds(0, 114, 447, 33);
  Label9.SetBounds(8, 9, 84, 13);
  Edit6.SetBounds(92, 3, 57, 27);
  Edit6.SetText(std::string(ptconv::kLabelDecimalsOption.default_text));
  Edit6.SetImeOff();

  LayOutPathRow(Panel3, 147, Label2, Edit2, Button2);
  Edit2.SetText(ptconv::InitialOutputPath());

  Label6.Align = vcl::TAlign::alClient;
  Label6.SetAlignment(vcl::TAlignment::taCenter);
  Button3.SetBounds(8, 178, 129, 27);
  Button4.SetBounds(312, 178, 129, 27);
  Label6.SendToBack();  // the buttons lie over the status strip

  OpenDialog1.Filter = OpenFilters(stages_.inputs);
  SaveDialog1.Filter = SaveFilters(stages_.outputs);
  // The default kind's extension, without "*.".
  SaveDialog1.DefaultExt = std::string(stages_.outputs.front().patterns.front().substr(2));

  const std::pair<vcl::TControl*, const char*> names[] = {
      {this, "Form1"},           {&Panel1, "Panel1"},       {&Label1, "Label1"},   {&Edit1, "Edit1"},
      {&Button1, "Button1"},     {&Panel2, "Panel2"},       {&Label3, "Label3"},   {&Panel4, "Panel4"},
      {&Label4, "Label4"},       {&Edit3, "Edit3"},         {&Label5, "Label5"},   {&Edit4, "Edit4"},
      {&Panel5, "Panel5"},       {&Label7, "Label7"},       {&Edit5, "Edit5"},     {&Label8, "Label8"},
      {&ComboBox1, "ComboBox1"}, {&CheckBox1, "CheckBox1"}, {&Panel6, "Panel6"},   {&Label9, "Label9"},
      {&Edit6, "Edit6"},         {&Panel3, "Panel3"},       {&Label2, "Label2"},   {&Edit2, "Edit2"},
      {&Button2, "Button2"},     {&Label6, "Label6"},       {&Button3, "Button3"}, {&Button4, "Button4"}};
  for (const auto& [control, name] : names) control->SetName(name);
  SetTabOrder({&Edit1, &Button1, &Panel4, &Edit3, &Edit4, &Edit5, &ComboBox1, &CheckBox1, &Edit6, &Edit2, &Button2,
               &Button3, &Button4});

  // The first font in which every caption fits: Tahoma as designed; then
  // Japanese UI fonts, narrow ones first, for a system whose font linking
  // draws Tahoma's Japanese too wide; the last is Linux's.
  SetFont({"Tahoma", "MS UI Gothic", "Meiryo UI", "Yu Gothic UI", "IPAPGothic"}, 8);
  SetClientSize(447, 213);
  OnShow = [this] { FormShow(); };
  OnDropFiles = [this](const std::vector<std::string>& paths) { FormDropFiles(paths); };
  Panel4.OnClick = [this] { Panel4Click(); };
  Button1.OnClick = [this] { Button1Click(); };
  Button2.OnClick = [this] { Button2Click(); };
  Button3.OnClick = [this] { Button3Click(); };
  Button4.OnClick = [this] { Button4Click(); };
}

void TForm1::FormShow() { Label6.SetText(""); }

void TForm1::Panel4Click() {
  ColorDialog1.Color = Panel4.Color();
  if (ColorDialog1.Execute()) Panel4.SetColor(ColorDialog1.Color);
}

void TForm1::Button1Click() { BrowseFor(Edit1, OpenDialog1); }

void TForm1::Button2Click() {
  // The type of the output's name is chosen.
  const std::span<const ptconv::OutputKind> kinds = stages_.outputs;
  SaveDialog1.FilterIndex = static_cast<int>(&ptconv::OutputKindOf(Edit2.Text(), kinds) - kinds.data()) + 1;
  BrowseFor(Edit2, SaveDialog1);
}

void TForm1::Button3Click() {
  if (running_) return;
  ptconv::TypedEntries entries{.input = Edit1.Text(), .output = Edit2.Text(), .stages = &stages_};
  entries.Type(ptconv::kColourOption, ColourText(ColourValueOf(Panel4.Color())));
  for (const auto& [option, edit] : Entries()) {
    // An empty cell draws every point.
    if (option != &ptconv::kThinOption || !edit->Text().empty()) entries.Type(*option, edit->Text());
  }
  entries.Type(ptconv::kKeepOption, std::string(ptconv::kKeepRuleNames[ComboBox1.ItemIndex()]));
  // Used for LAS files, whose points carry a class; others ignore it.
  if (CheckBox1.Checked()) entries.Type(ptconv::kClassesOption, std::to_string(kGroundClass));
  const ptconv::StartCheck check = ptconv::CheckEntries(entries, files_);
  // The focus goes to the entry first: it is there again once the box is closed.
  if (vcl::TEdit* edit = EditOf(check.entry, check.option)) edit->SetFocus();
  switch (check.verdict) {
    case ptconv::StartCheck::Verdict::kRefused:
      Application().ShowMessage(*this, check.reason.empty() ? std::string(check.message)
                                                            : std::string(check.message) + "\n\n" + check.reason);
      return;
    case ptconv::StartCheck::Verdict::kOverflow: throw vcl::EUserError(std::string(check.message));
    case ptconv::StartCheck::Verdict::kStart: break;
  }
  // Whichever way this handler is left, the window is ready for the next run.
  struct Running {
    TForm1& form;
    explicit Running(TForm1& running_form) : form(running_form) {
      form.running_ = true;
      form.Button3.SetEnabled(false);
    }
    ~Running() {
      form.running_ = false;
      form.Button3.SetEnabled(true);
    }
  } running(*this);
  Label6.SetText("開始");
  Application().ProcessMessages();
  ProcStart(check.settings);
}

void TForm1::Button4Click() { Close(); }

void TForm1::FormDropFiles(const std::vector<std::string>& paths) {
  if (paths.size() == 1 && !running_) Edit1.SetText(paths.front());
}

std::span<const std::pair<const ptconv::OptionRow*, vcl::TEdit*>> TForm1::Entries() { return entries_; }

vcl::TEdit* TForm1::EditOf(ptconv::StartCheck::Entry entry, const ptconv::OptionRow* option) {
  switch (entry) {
    case ptconv::StartCheck::Entry::kInput: return &Edit1;
    case ptconv::StartCheck::Entry::kOutput: return &Edit2;
    case ptconv::StartCheck::Entry::kOption:
      for (const auto& [row, edit] : entries_) {
        if (row == option) return edit;
      }
      break;  // an option the window has no entry for (the text height: its labels take the radius)
    case ptconv::StartCheck::Entry::kNone: break;
  }
  return nullptr;
}

void TForm1::ProcStart(const ptconv::RunSettings& settings) {
  const ptconv::RunOutcome outcome = [&] {
    StatusLabel status(Label6, Application());
    return ptconv::RunConversion(files_, settings, status);
  }();
  // The whole text of a failure is wider than the strip: it goes to the box.
  Label6.SetText(ptconv::ShortCompletionText(outcome));
  if (outcome.failure == ptconv::RunFailure::kNone) {
    if (const std::string notice = ptconv::NoticeText(outcome);
        !notice.empty() && !PlainTextRun(outcome.summary, settings.points)) {
      Application().ShowMessage(*this, notice);
    }
    return;
  }
  if (outcome.failure == ptconv::RunFailure::kInterrupted) return;
  if (vcl::TEdit* edit = EditOf(EntryOfFailure(outcome.failure), nullptr)) edit->SetFocus();
  Application().ShowError(*this, ptconv::FailureReport(outcome));
}
