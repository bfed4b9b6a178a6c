// The window's behaviour, the same on every back end: each test runs on the
// platform's own back end (a real window) and on the fake one.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "convert/filter/thinning.h"
#include "convert/write/output_kinds.h"
#include "fake_backend.h"
#include "las_writer.h"
#include "system/files.h"
#include "system/paths.h"
#include "vcl/vcl.h"
#include "temp_folder.h"
#include "ui/Unit1.h"
#include "ui/file_filters.h"
#include "window_tests.h"
#include "wrong_entries.h"

namespace {

using ptconv::testing::ReadFile;
using ptconv::testing::WriteFile;

// Calls `action` at every round of message processing, as long as it lives.
class EachRound {
 public:
  // The shared state outlives this object. The call already queued still holds it when the
  // destructor runs, finds running false and stops, so nothing runs after the scope ends. Because
  // a call posted during a round runs in the next round, `action` runs once per round. The
  // application is captured by reference, so it must outlive that last queued call.
  EachRound(vcl::TApplication& application, std::function<void()> action)
      : state_(std::make_shared<State>(State{std::move(action), true})) {
    Repost(application, state_);
  }
  ~EachRound() { state_->running = false; }

 private:
  struct State {
    std::function<void()> action;
    bool running;
  };
  // Each call checks the flag first, then runs the action, then queues the next call.
  static void Repost(vcl::TApplication& application, const std::shared_ptr<State>& state) {
    application.Post([&application, state] {
      if (!state->running) return;
      state->action();
      Repost(application, state);
    });
  }
  std::shared_ptr<State> state_;
};

// The designed bounds (at 96 dots per inch) of the window's rows and of what
// they hold.
std::vector<std::pair<vcl::TControl*, vcl::TRect>> DesignedBounds(TForm1& form) {
  // Bounds are left, top, width and height in the parent's coordinates, so Label1 lies 1, 1 inside
  // Panel1. The rows stack one below the other: 0 + 25 = 25, 25 + 56 = 81, 81 + 33 = 114, 114 + 33
  // = 147, and 147 + 25 = 172 is the top of the status label.
  return {
      {&form.Panel1, {0, 0, 447, 25}},      {&form.Label1, {1, 1, 64, 23}},     {&form.Edit1, {65, 1, 306, 23}},
      {&form.Button1, {371, 1, 75, 23}},    {&form.Panel2, {0, 25, 447, 56}},   {&form.Label3, {8, 12, 68, 13}},
      {&form.Panel4, {76, 5, 61, 28}},      {&form.Label4, {152, 12, 48, 13}},  {&form.Edit3, {200, 6, 57, 27}},
      {&form.Label5, {282, 12, 60, 13}},    {&form.Edit4, {342, 6, 57, 27}},    {&form.Panel5, {0, 81, 447, 33}},
      {&form.Label7, {8, 9, 68, 13}},       {&form.Edit5, {76, 3, 57, 27}},     {&form.Label8, {152, 9, 48, 13}},
      {&form.ComboBox1, {200, 3, 105, 27}}, {&form.CheckBox1, {320, 3, 81, 27}}, {&form.Panel6, {0, 114, 447, 33}},
      {&form.Label9, {8, 9, 84, 13}},       {&form.Edit6, {92, 3, 57, 27}},     {&form.Panel3, {0, 147, 447, 25}},
      {&form.Label2, {1, 1, 64, 23}},       {&form.Edit2, {65, 1, 306, 23}},    {&form.Button2, {371, 1, 75, 23}},
      {&form.Label6, {0, 172, 447, 41}},    {&form.Button3, {8, 178, 129, 27}}, {&form.Button4, {312, 178, 129, 27}},
  };
}

// `designed` in the pixels of a screen that takes `scale` of them a designed one.
vcl::TRect Scaled(const vcl::TRect& designed, double scale) {
  // Adds 0.5 before truncating, so halves round up: at a scale of 1.5, a designed 9 becomes 13.5
  // and then 14, while a designed 8 becomes exactly 12.
  const auto s = [scale](int length) { return static_cast<int>(length * scale + 0.5); };
  return {s(designed.left), s(designed.top), s(designed.width), s(designed.height)};
}

// Every point is the same line, "1 2 3" ended by CR LF, so `count` points make `count` lines.
std::string Points(int count) {
  std::string points;
  for (int i = 0; i < count; ++i) points += "1 2 3\r\n";
  return points;
}

class WindowBehaviour : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    // The fake back end gets an application of its own for each test, kept in fake_, while the
    // platform one is shared. The platform may show the window later, so the setup waits for it
    // for at most ten seconds.
    if (GetParam() == "fake") {
      fake_ = std::make_unique<vcl::TApplication>(std::make_unique<vcl::testing::FakeBackend>());
      application_ = fake_.get();
    } else {
      application_ = &window_tests::PlatformApplication();
    }
    form_ = std::make_unique<TForm1>(*application_, *files_);
    form_->Show();
    ASSERT_TRUE(WaitUntil([&] { return form_->Visible(); }));
    WriteFile(input_, "1.5,2,3\r\n4 5 6 0 0 255\r\n");
  }
  void TearDown() override {
    // The form is destroyed first, while the application it was built on still exists.
    form_.reset();
    fake_.reset();
  }

  // Handles messages until `done` holds; false when it never did.
  bool WaitUntil(const std::function<bool()>& done) {
    // The condition is tested before any message is handled, so a condition that already holds
    // returns true at once.
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done()) {
      if (std::chrono::steady_clock::now() > give_up) return false;
      application_->ProcessMessages();
    }
    return true;
  }

  // The message box that `action` shows, answered with OK.
  std::optional<vcl::TMessage> MessageOf(const std::function<void()>& action) {
    std::optional<vcl::TMessage> seen;
    // The preset answer records the message instead of a box being shown, keeping the last one
    // when several come. It is cleared afterwards so that later boxes are not caught, and an empty
    // result means no box at all.
    application_->PresetMessageAnswer([&](const vcl::TMessage& message) { seen = message; });
    action();
    application_->PresetMessageAnswer(nullptr);
    return seen;
  }

  // fake_ stays null on the platform run, and application_ points at whichever application the
  // test uses.
  std::unique_ptr<vcl::TApplication> fake_;
  vcl::TApplication* application_ = nullptr;
  std::unique_ptr<ptconv::FileSystem> files_ = ptconv::MakeSystemFileSystem();
  std::unique_ptr<TForm1> form_;
  ptconv::testing::TempFolder folder_;
  const std::string input_ = folder_ / "points.txt";
};

TEST_P(WindowBehaviour, ShowsItsInitialState) {
  TForm1& form = *form_;
  EXPECT_EQ(form.Caption(), "3D点座標ファイル変換");
  EXPECT_EQ(form.Label1.Text(), "入力ファイル：");
  EXPECT_EQ(form.Label2.Text(), "出力ファイル：");
  EXPECT_EQ(form.Label3.Text(), "デフォルト色：");
  EXPECT_EQ(form.Label4.Text(), "円半径：");
  EXPECT_EQ(form.Label5.Text(), "座標倍率：");
  EXPECT_EQ(form.Label7.Text(), "間引き：");
  EXPECT_EQ(form.Label8.Text(), "残す点：");
  EXPECT_EQ(form.CheckBox1.Text(), "地表のみ");
  EXPECT_FALSE(form.CheckBox1.Checked());
  EXPECT_EQ(form.Label9.Text(), "標高の小数桁：");
  EXPECT_EQ(form.Button1.Text(), "参照");
  EXPECT_EQ(form.Button2.Text(), "参照");
  EXPECT_EQ(form.Button3.Text(), "開始 (&S)");
  EXPECT_EQ(form.Button4.Text(), "閉じる (&C)");
  EXPECT_EQ(form.Edit1.Text(), "");
  EXPECT_TRUE(form.Edit1.ReadOnly());
  EXPECT_EQ(form.Edit2.Text(), ptconv::InitialOutputPath());
  EXPECT_TRUE(form.Edit2.ReadOnly());
  EXPECT_EQ(form.Edit3.Text(), "1");
  EXPECT_EQ(form.Edit4.Text(), "1");
  EXPECT_EQ(form.Edit5.Text(), "");
  EXPECT_EQ(form.Edit6.Text(), "6");
  // Only the four number entries switch the input method off.
  EXPECT_TRUE(form.Edit3.ImeOff() && form.Edit4.ImeOff() && form.Edit5.ImeOff() && form.Edit6.ImeOff() &&
              !form.Edit1.ImeOff() && !form.Edit2.ImeOff());
  EXPECT_EQ(form.ComboBox1.Items(), (std::vector<std::string>{"中心に近い点", "最低点", "最高点", "中央値", "最初の点"}));
  EXPECT_EQ(form.ComboBox1.ItemIndex(), 0);
  EXPECT_EQ(form.ComboBox1.Text(), "中心に近い点");
  EXPECT_EQ(form.Panel4.Color(), 0x0000FF);
  EXPECT_EQ(form.Label6.Text(), "");
  EXPECT_TRUE(form.Button3.Enabled());

  // An empty input stops the start with a plain message and leaves the status empty.
  const std::optional<vcl::TMessage> message = MessageOf([&] { form.Button3.Click(); });
  ASSERT_TRUE(message);
  EXPECT_EQ(*message, (vcl::TMessage{vcl::TMessage::Kind::kMessage, application_->Title(), "入力ファイルを指示して下さい"}));
  EXPECT_EQ(form.Label6.Text(), "");
}

TEST_P(WindowBehaviour, LaysOutRowsThatWidenWithTheWindow) {
  const double scale = form_->Widget().Scale();
  // Expected bounds are the designed ones times the back end's scale, rounded as Scaled rounds
  // them.
  const auto at = [scale](int left, int top, int width, int height) {
    return Scaled({left, top, width, height}, scale);
  };
  const vcl::TRect client = form_->Widget().ClientRect();
  EXPECT_EQ((vcl::TRect{0, 0, client.width, client.height}), at(0, 0, 447, 213));
  for (const auto& [control, designed] : DesignedBounds(*form_)) {
    EXPECT_EQ(control->BoundsRect(), Scaled(designed, scale)) << control->Name();
  }

  // The window becomes 153 wider and 20 higher than designed. The rows and Edit1 widen by 153 (306
  // becomes 459), Button2 moves right by 153 (371 becomes 524), and the status label grows from 41
  // to 61. The controls of the thinning and label rows and both lower buttons keep their designed
  // places.
  form_->SetClientSize(600, 233);
  // The platform may apply the new size later, so the test waits for Panel1 to reach the new
  // width.
  ASSERT_TRUE(WaitUntil([&] { return form_->Panel1.BoundsRect().width == at(0, 0, 600, 0).width; }));
  EXPECT_EQ(form_->Panel5.BoundsRect(), at(0, 81, 600, 33));
  EXPECT_EQ(form_->Panel6.BoundsRect(), at(0, 114, 600, 33));
  EXPECT_EQ(form_->Label6.BoundsRect(), at(0, 172, 600, 61));
  EXPECT_EQ(form_->Button2.BoundsRect(), at(524, 1, 75, 23));
  EXPECT_EQ(form_->Edit1.BoundsRect(), at(65, 1, 459, 23));
  EXPECT_EQ(form_->ComboBox1.BoundsRect(), at(200, 3, 105, 27));
  EXPECT_EQ(form_->CheckBox1.BoundsRect(), at(320, 3, 81, 27));
  EXPECT_EQ(form_->Edit6.BoundsRect(), at(92, 3, 57, 27));
  EXPECT_EQ(form_->Button3.BoundsRect(), at(8, 178, 129, 27));  // measured from the top-left corner
  EXPECT_EQ(form_->Button4.BoundsRect(), at(312, 178, 129, 27));
}

TEST_P(WindowBehaviour, RefusesWrongEntriesInOrderWithTheFocusOnTheEntry) {
  using Entry = ptconv::StartCheck::Entry;
  // Says which entry takes the focus for each wrong entry: input and output are matched by kind
  // alone, with a null option row, and each option is matched by its row.
  const std::map<std::pair<Entry, const ptconv::OptionRow*>, vcl::TEdit*> edits = {
      {{Entry::kInput, nullptr}, &form_->Edit1},
      {{Entry::kOutput, nullptr}, &form_->Edit2},
      {{Entry::kOption, &ptconv::kRadiusOption}, &form_->Edit3},
      {{Entry::kOption, &ptconv::kScaleOption}, &form_->Edit4},
      {{Entry::kOption, &ptconv::kThinOption}, &form_->Edit5},
      {{Entry::kOption, &ptconv::kLabelDecimalsOption}, &form_->Edit6}};
  const std::string out = folder_ / "out.txt";
  // Each wrong case sets every entry, so nothing is carried over from the previous case.
  for (const ptconv::testing::WrongEntry& wrong : ptconv::testing::WrongEntries()) {
    const std::string input = wrong.InputPath(input_, folder_ / "missing.txt", folder_.Path());
    form_->Edit1.SetText(input);
    // The output path is empty when the case has none.
    form_->Edit2.SetText(wrong.output ? out : "");
    form_->Edit3.SetText(wrong.radius);
    form_->Edit4.SetText(wrong.scale);
    form_->Edit5.SetText(wrong.cell);
    form_->Edit6.SetText(wrong.decimals);
    form_->Button3.SetFocus();  // as a click on it leaves it
    const std::optional<vcl::TMessage> message = MessageOf([&] { form_->Button3.Click(); });
    ASSERT_TRUE(message) << wrong.message << " " << wrong.cell;
    // When there is a reason, it follows a blank line after the input path: message "m", input
    // "/t/p.txt" and reason "r" make "m\n\n/t/p.txt: r".
    EXPECT_EQ(message->text, wrong.message + (wrong.reason.empty() ? "" : "\n\n" + input + ": " + wrong.reason));
    EXPECT_EQ(message->kind, vcl::TMessage::Kind::kMessage);
    EXPECT_TRUE(edits.at({wrong.entry, wrong.option})->Focused()) << wrong.message << " " << wrong.cell;
    EXPECT_EQ(form_->Label6.Text(), "");
    EXPECT_TRUE(form_->Button3.Enabled());
  }
  // No wrong case writes an output.
  EXPECT_FALSE(std::filesystem::exists(ptconv::testing::PathOf(out)));
}

TEST_P(WindowBehaviour, ReportsAnOverflowingEntryAndGoesOn) {
  form_->Edit1.SetText(input_);
  // The radius and the thinning cell each get a value beyond the range of a double, one after the
  // other, while the other entry keeps its valid value.
  for (vcl::TEdit* entry : {&form_->Edit3, &form_->Edit5}) {
    const std::string before = entry->Text();
    entry->SetText("1e400");
    form_->Button3.SetFocus();
    const std::optional<vcl::TMessage> message = MessageOf([&] { form_->Button3.Click(); });
    ASSERT_TRUE(message) << entry->Name();
    EXPECT_EQ(*message, (vcl::TMessage{vcl::TMessage::Kind::kError, application_->Title(), "浮動小数点数のオーバーフロー."}));
    EXPECT_TRUE(entry->Focused()) << entry->Name();
    EXPECT_TRUE(form_->Button3.Enabled());
    EXPECT_EQ(form_->Label6.Text(), "");
    // Restored, so that in the next round only the next entry is wrong.
    entry->SetText(before);
  }
}

TEST_P(WindowBehaviour, ThinsByTheCellAndKeepsThePointTheListNames) {
  // A cell of side 1 takes all five points, and each rule keeps another.
  WriteFile(input_, "0.1 0.1 3\r\n0.9 0.9 1\r\n0.5 0.5 7\r\n0.2 0.8 9\r\n0.8 0.2 5\r\n");
  // The Z values 3, 1, 7, 9 and 5 make each rule pick a different point: the point nearest the
  // centre 0.5, 0.5 has Z 7, the lowest Z 1, the highest Z 9, the median of 1, 3, 5, 7, 9 is 5,
  // and the first point has Z 3.
  const std::string out = folder_ / "out.txt";
  struct Case {
    std::string cell, kept, output;
  };
  const std::vector<Case> cases = {
      {"1", "中心に近い点",
       "cn0 2.5 2.5 0 5\r\ncc0\r\nc2 0.500000 0.500000 10 0 \"7.000000 , 7.000000\r\nlc10 255\r\n"
       "sc 0.500000 0.500000 1.000 1 0 0 6.28318530717959 100\r\n"},
      {"1", "最低点",
       "cn0 2.5 2.5 0 5\r\ncc0\r\nc2 0.900000 0.900000 10 0 \"1.000000 , 1.000000\r\nlc10 255\r\n"
       "sc 0.900000 0.900000 1.000 1 0 0 6.28318530717959 100\r\n"},
      {"1", "最高点",
       "cn0 2.5 2.5 0 5\r\ncc0\r\nc2 0.200000 0.800000 10 0 \"9.000000 , 9.000000\r\nlc10 255\r\n"
       "sc 0.200000 0.800000 1.000 1 0 0 6.28318530717959 100\r\n"},
      {"1", "中央値",
       "cn0 2.5 2.5 0 5\r\ncc0\r\nc2 0.800000 0.200000 10 0 \"5.000000 , 5.000000\r\nlc10 255\r\n"
       "sc 0.800000 0.200000 1.000 1 0 0 6.28318530717959 100\r\n"},
      {"1", "最初の点",
       "cn0 2.5 2.5 0 5\r\ncc0\r\nc2 0.100000 0.100000 10 0 \"3.000000 , 3.000000\r\nlc10 255\r\n"
       "sc 0.100000 0.100000 1.000 1 0 0 6.28318530717959 100\r\n"},
      {"", "最低点",  // no cell: every point
       "cn0 2.5 2.5 0 5\r\ncc0\r\nc2 0.100000 0.100000 10 0 \"3.000000 , 3.000000\r\nlc10 255\r\n"
       "sc 0.100000 0.100000 1.000 1 0 0 6.28318530717959 100\r\n"
       "c2 0.900000 0.900000 10 0 \"1.000000 , 1.000000\r\nsc 0.900000 0.900000 1.000 1 0 0 6.28318530717959 100\r\n"
       "c2 0.500000 0.500000 10 0 \"7.000000 , 7.000000\r\nsc 0.500000 0.500000 1.000 1 0 0 6.28318530717959 100\r\n"
       "c2 0.200000 0.800000 10 0 \"9.000000 , 9.000000\r\nsc 0.200000 0.800000 1.000 1 0 0 6.28318530717959 100\r\n"
       "c2 0.800000 0.200000 10 0 \"5.000000 , 5.000000\r\nsc 0.800000 0.200000 1.000 1 0 0 6.28318530717959 100\r\n"},
  };
  form_->Edit1.SetText(input_);
  form_->Edit2.SetText(out);
  const std::vector<std::string>& items = form_->ComboBox1.Items();
  for (const Case& c : cases) {
    form_->Edit5.SetText(c.cell);
    // The index comes from the item's name, and the assertion catches a name missing from the
    // list.
    form_->ComboBox1.SetItemIndex(static_cast<int>(std::find(items.begin(), items.end(), c.kept) - items.begin()));
    ASSERT_EQ(form_->ComboBox1.Text(), c.kept);
    form_->Button3.Click();
    // The status counts the points read, five, even where only one is written.
    EXPECT_EQ(form_->Label6.Text(), "完了 (5)") << c.cell << " " << c.kept;
    EXPECT_EQ(ReadFile(out), c.output) << c.cell << " " << c.kept;
  }
}

TEST_P(WindowBehaviour, ConvertsWithProgressWhileTheWindowStaysUsable) {
  // 2500 points give progress reports at 1000 and 2000 before the end.
  WriteFile(input_, Points(2500));
  const std::string out = folder_ / "out.txt";
  form_->Edit1.SetText(input_);
  form_->Edit2.SetText(out);
  form_->Edit3.SetText("0.5");
  form_->Edit4.SetText("2");
  std::vector<std::string> seen;
  bool disabled_while_running = false;
  {
    // Records each status that differs from the last one seen. While the run keeps the start
    // button disabled, the scale is changed, and the output must not show that change.
    EachRound watcher(*application_, [&] {
      if (seen.empty() || seen.back() != form_->Label6.Text()) seen.push_back(form_->Label6.Text());
      if (!form_->Button3.Enabled()) {
        disabled_while_running = true;
        form_->Edit4.SetText("1000");  // changes nothing of the running conversion
      }
    });
    form_->Button3.Click();
  }
  // The last status may come after the last round, so it is added here.
  if (seen.back() != form_->Label6.Text()) seen.push_back(form_->Label6.Text());  // the end came after the last round
  EXPECT_TRUE(disabled_while_running);
  EXPECT_TRUE(form_->Button3.Enabled());
  // Drops what came before the run's first status.
  seen.erase(seen.begin(), std::find(seen.begin(), seen.end(), "開始"));
  EXPECT_EQ(seen, (std::vector<std::string>{"開始", "読込中：1000", "読込中：2000", "完了 (2500)"}));
  const std::string output = ReadFile(out);
  // The first point, 1 2 3 at scale 2, is drawn at 2, 4 with Z 6 and radius 0.5, so the scale
  // changed during the run had no effect.
  EXPECT_TRUE(output.starts_with("cn0 2.5 2.5 0 5\r\ncc0\r\nc2 2.000000 4.000000 10 0 \"6.000000 , 6.000000\r\n"
                                 "lc10 255\r\nsc 2.000000 4.000000 0.500 1 0 0 6.28318530717959 100\r\n"));
  // Two header lines, two lines per point and one colour line: 2 + 5000 + 1 = 5003.
  EXPECT_EQ(std::count(output.begin(), output.end(), '\n'), 2 + 2500 * 2 + 1);
}

// The output's name decides the kind of drawing file; the labels take the
// radius as their height.
TEST_P(WindowBehaviour, WritesDxfIntoAnOutputNamedSoAndSaysSo) {
  // The case of the extension does not matter: ".Dxf" still gives DXF.
  const std::string out = folder_ / "plan.Dxf";
  form_->Edit1.SetText(input_);
  form_->Edit2.SetText(out);
  form_->Edit3.SetText("0.5");
  const std::optional<vcl::TMessage> message = MessageOf([&] { form_->Button3.Click(); });
  EXPECT_FALSE(message) << message->text;
  EXPECT_EQ(form_->Label6.Text(), "完了 (2)：DXF R12");
  const std::string dxf = ReadFile(out);
  // The file starts with the DXF header of release R12, as the status says.
  EXPECT_TRUE(dxf.starts_with("0\r\nSECTION\r\n2\r\nHEADER\r\n9\r\n$ACADVER\r\n1\r\nAC1009\r\n"));
  // The radius 0.5 appears among a label's values next to its text, 3.000000, the Z of the first
  // point.
  EXPECT_NE(dxf.find("\r\n10\r\n2\r\n20\r\n2\r\n40\r\n0.5\r\n1\r\n3.000000\r\n"), std::string::npos);
}

TEST_P(WindowBehaviour, AcceptsTheSmallestRadius) {
  const std::string out = folder_ / "small.txt";
  form_->Edit1.SetText(input_);
  form_->Edit2.SetText(out);
  // Both a radius of 0.001 and a very small scale pass the start checks.
  form_->Edit3.SetText("0.001");
  form_->Edit4.SetText("0.0000011");
  const std::optional<vcl::TMessage> message = MessageOf([&] { form_->Button3.Click(); });
  EXPECT_FALSE(message) << message->text;
  EXPECT_EQ(form_->Label6.Text(), "完了 (2)");
  // The radius is written with three decimals, as " 0.001".
  EXPECT_NE(ReadFile(out).find(" 0.001 1 0 0 6.28318530717959 100\r\n"), std::string::npos);
}

// The status strip shows the short status whole; the box says what went
// wrong, as the batch converter does, and the focus is on the output.
TEST_P(WindowBehaviour, ReportsAFailedRunInAnErrorBox) {
  // A path inside a folder that does not exist. The reason comes from the same file system, so the
  // expected text does not depend on how the platform words it.
  const std::string missing_folder = folder_ / ptconv::testing::Utf8(ptconv::testing::PathOf("missing") / "out.txt");
  const std::string no_folder_reason = files_->CreateWrite(missing_folder).error;
  ASSERT_FALSE(no_folder_reason.empty());
  struct Case {
    std::string output, report;
  };
  // An output that is the input itself is refused with its own reason.
  const std::vector<Case> cases = {
      {input_, "失敗 (0)：出力ファイルを作成できません\n" + input_ + ": in use by another program, or it is the input file"},
      {missing_folder, "失敗 (0)：出力ファイルを作成できません\n" + missing_folder + ": " + no_folder_reason},
  };
  form_->Edit1.SetText(input_);
  for (const Case& c : cases) {
    form_->Edit2.SetText(c.output);
    form_->Button3.SetFocus();
    const std::optional<vcl::TMessage> message = MessageOf([&] { form_->Button3.Click(); });
    ASSERT_TRUE(message) << c.output;
    EXPECT_EQ(*message, (vcl::TMessage{vcl::TMessage::Kind::kError, application_->Title(), c.report}));
    // The status keeps only the short "失敗 (0)", while the box holds the full report and the focus
    // goes to the output entry.
    EXPECT_EQ(form_->Label6.Text(), "失敗 (0)");
    EXPECT_TRUE(form_->Edit2.Focused()) << c.output;
    EXPECT_TRUE(form_->Button3.Enabled());
  }
  // The input is left as it was.
  EXPECT_EQ(ReadFile(input_), "1.5,2,3\r\n4 5 6 0 0 255\r\n");
}

// What a run passed over or read otherwise is told once the status is set;
// a text file read by the rules alone tells nothing, as it always did.
TEST_P(WindowBehaviour, TellsInABoxWhatARunPassedOverUnlessItReadTextByTheRules) {
  struct Case {
    std::string contents, cell, notice;  // notice: empty for no box
  };
  // A record with an unreadable coordinate is skipped and brings a notice. Text with extra columns
  // that are not numbers gives no box when it is read without thinning, but does with a cell of
  // 0.5. A line of two numbers with a cell says it was read but nothing was written, and without a
  // cell it gives no box.
  const std::vector<Case> cases = {
      {"G00,01,x,\r\nA01,1,P1,10,20,3,\r\nA01,2,P2,11,21,,\r\n", "",
       "座標または標高が読めないレコード 1 件を読み飛ばしました"},
      {"1 2 3\r\n1 2 3 a b c\r\n", "", ""},
      {"1 2 3\r\n1 2 3 a b c\r\n", "0.5", "色の欄が 0～255 の整数でない点が 1 点ありました（整数でない欄は 0、範囲外の値は既定の色としました。最初は 2 行目）"},
      {"1 2\r\n", "1", "1 行を読みましたが、書き出した点はありません"},
      {"1 2\r\n", "", ""},
  };
  const std::string out = folder_ / "out.txt";
  form_->Edit1.SetText(input_);
  form_->Edit2.SetText(out);
  for (const Case& c : cases) {
    WriteFile(input_, c.contents);
    form_->Edit5.SetText(c.cell);
    std::string status_under_box;
    std::optional<vcl::TMessage> seen;
    // The status is read inside the answer, where the box would be showing over it, so the status
    // must already be final by then.
    application_->PresetMessageAnswer([&](const vcl::TMessage& message) {
      seen = message;
      status_under_box = form_->Label6.Text();
    });
    form_->Button3.Click();
    application_->PresetMessageAnswer(nullptr);
    // Every case ends with a "完了 (" status, whether a box came or not.
    EXPECT_TRUE(form_->Label6.Text().starts_with("完了 (")) << c.contents;
    if (c.notice.empty()) {
      EXPECT_FALSE(seen) << c.contents << seen->text;
      continue;
    }
    ASSERT_TRUE(seen) << c.contents;
    EXPECT_EQ(*seen, (vcl::TMessage{vcl::TMessage::Kind::kMessage, application_->Title(), c.notice}));
    EXPECT_EQ(status_under_box, form_->Label6.Text());
  }
}

// 地表のみ keeps the ground points of a LAS file (class 2) and means nothing
// to a text file; the label's decimals go to the Z texts.
TEST_P(WindowBehaviour, TakesTheGroundPointsAndTheLabelsDecimalsIntoTheRun) {
  ptconv::testing::LasFile las;
  las.format = 1;
  // With a scale of 0.001, the stored 12345 is 12.345, 6789 is 6.789 and -4 is -0.004; the points
  // of class 2 are the ground points.
  las.scale = {0.001, 0.001, 0.001};
  las.offset = {0, 0, 0};
  las.points = {{.x = 1000, .y = 2000, .z = 12345, .classification = 2},
                {.x = 3000, .y = 4000, .z = 6789, .classification = 5},
                {.x = 5000, .y = 6000, .z = -4, .classification = 2}};
  const std::string las_input = folder_ / "ground.las";
  WriteFile(las_input, ptconv::testing::WriteLas(las));
  const std::string text_input = folder_ / "points.txt";
  WriteFile(text_input, "1 2 12.345\r\n");
  const std::string header = "cn0 2.5 2.5 0 5\r\ncc0\r\n";
  const auto drawn = [](std::string xy, std::string z, std::string colour_line) {
    return "c2 " + xy + " 10 0 \"" + z + " , " + z + "\r\n" + colour_line + "sc " + xy +
           " 1.000 1 0 0 6.28318530717959 100\r\n";
  };
  struct Case {
    std::string input;
    bool ground;
    std::string decimals, output, status;
  };
  // With ground only and two decimals, the first and third points remain, as 12.35 and 0.00.
  // Without it and with no decimals, all three remain, as 12, 7 and 0. The text input's single
  // point keeps 12.3 with one decimal. Both LAS runs count all three points read, and only the
  // first point drawn has the colour line.
  const std::vector<Case> cases = {
      {las_input, true, "2",
       header + drawn("1.000000 2.000000", "12.35", "lc10 255\r\n") + drawn("5.000000 6.000000", "0.00", ""),
       "完了 (3)"},
      {las_input, false, "0",
       header + drawn("1.000000 2.000000", "12", "lc10 255\r\n") + drawn("3.000000 4.000000", "7", "") +
           drawn("5.000000 6.000000", "0", ""),
       "完了 (3)"},
      {text_input, true, "1", header + drawn("1.000000 2.000000", "12.3", "lc10 255\r\n"), "完了 (1)"},
  };
  const std::string out = folder_ / "out.txt";
  form_->Edit2.SetText(out);
  for (const Case& c : cases) {
    form_->Edit1.SetText(c.input);
    form_->CheckBox1.SetChecked(c.ground);
    form_->Edit6.SetText(c.decimals);
    const std::optional<vcl::TMessage> message = MessageOf([&] { form_->Button3.Click(); });
    EXPECT_FALSE(message) << message->text;
    EXPECT_EQ(form_->Label6.Text(), c.status) << c.input << " " << c.ground;
    EXPECT_EQ(ReadFile(out), c.output) << c.input << " " << c.ground;
  }
  // Where a LAS file holds no ground point, the box says which classes it holds.
  las.points[0].classification = 1;
  // Now no point has class 2: two are of class 1 and one is of class 5.
  las.points[2].classification = 1;
  WriteFile(las_input, ptconv::testing::WriteLas(las));
  form_->Edit1.SetText(las_input);
  form_->CheckBox1.SetChecked(true);
  const std::optional<vcl::TMessage> notice = MessageOf([&] { form_->Button3.Click(); });
  ASSERT_TRUE(notice);
  EXPECT_EQ(*notice, (vcl::TMessage{vcl::TMessage::Kind::kMessage, application_->Title(),
                                    "指定の分類の点はありません（このファイルの点は分類 1 が 2 点、分類 5 が 1 点）\n"
                                    "3 点を読みましたが、書き出した点はありません"}));
  EXPECT_EQ(form_->Label6.Text(), "完了 (3)");
}

TEST_P(WindowBehaviour, ChangesNothingWhenADialogIsCancelled) {
  form_->Edit1.SetText(input_);
  const std::string output = form_->Edit2.Text();
  // A null preset answer is a cancelled dialog.
  form_->OpenDialog1.PresetAnswer(std::nullopt);
  form_->Button1.Click();
  form_->SaveDialog1.PresetAnswer(std::nullopt);
  form_->Button2.Click();
  form_->ColorDialog1.PresetAnswer(std::nullopt);
  form_->Panel4.HandleClick();
  EXPECT_EQ(form_->Edit1.Text(), input_);
  EXPECT_EQ(form_->Edit2.Text(), output);
  EXPECT_EQ(form_->Panel4.Color(), 0x0000FF);
  EXPECT_EQ(form_->Label6.Text(), "");
}

TEST_P(WindowBehaviour, OpensTheDialogsOnTheValuesOfTheWindow) {
  form_->Edit1.SetText(input_);
  const std::string chosen = folder_ / "chosen.csv";
  form_->OpenDialog1.PresetAnswer(chosen);
  form_->Button1.Click();
  // The open dialog starts in the input's folder.
  EXPECT_EQ(form_->OpenDialog1.InitialDir, ptconv::SplitPath(input_).folder);
  EXPECT_EQ(form_->Edit1.Text(), chosen);

  form_->SaveDialog1.PresetAnswer(std::nullopt);
  form_->Button2.Click();
  // The save dialog starts in the default output's folder with that output's file name;
  // FilterIndex counts from 1.
  EXPECT_EQ(form_->SaveDialog1.InitialDir, ptconv::SplitPath(ptconv::InitialOutputPath()).folder);
  EXPECT_EQ(form_->SaveDialog1.FileName, "ZTEMP.TXT");
  ASSERT_EQ(form_->SaveDialog1.Filter.size(), 2u);
  EXPECT_EQ(form_->SaveDialog1.Filter[0].shown, "作図コマンドファイル(*.txt)");
  EXPECT_EQ(form_->SaveDialog1.Filter[0].patterns, std::vector<std::string>{"*.txt"});
  EXPECT_EQ(form_->SaveDialog1.Filter[1].shown, "DXFファイル(*.dxf)");
  EXPECT_EQ(form_->SaveDialog1.Filter[1].patterns, std::vector<std::string>{"*.dxf"});
  EXPECT_EQ(form_->SaveDialog1.DefaultExt, "txt");
  EXPECT_EQ(form_->SaveDialog1.FilterIndex, 1);
  form_->Edit2.SetText(folder_ / "plan.DXF");  // the type of the output's name is chosen
  form_->SaveDialog1.PresetAnswer(std::nullopt);
  form_->Button2.Click();
  // An output named .DXF selects the second type.
  EXPECT_EQ(form_->SaveDialog1.FilterIndex, 2);

  form_->ColorDialog1.PresetAnswer(0x80FF00);
  form_->Panel4.HandleClick();
  EXPECT_EQ(form_->ColorDialog1.Color, 0x80FF00);
  EXPECT_EQ(form_->Panel4.Color(), 0x80FF00);
  form_->ColorDialog1.PresetAnswer(std::nullopt);
  form_->Panel4.HandleClick();
  // The picker was cancelled this time, yet its colour is the swatch's, set before it opened.
  EXPECT_EQ(form_->ColorDialog1.Color, 0x80FF00);  // the picker starts from the swatch
}

TEST_P(WindowBehaviour, ClosesOnlyAfterTheRunHasFinished) {
  WriteFile(input_, Points(3000));
  form_->Edit1.SetText(input_);
  form_->Edit2.SetText(folder_ / "out.txt");
  bool visible_after_close = false;
  {
    // While the run keeps the start button disabled, each round clicks Close, and the window must
    // still be visible at that moment.
    EachRound closer(*application_, [&] {
      if (form_->Button3.Enabled()) return;
      form_->Button4.Click();
      visible_after_close |= form_->Visible();
    });
    form_->Button3.Click();
  }
  EXPECT_TRUE(visible_after_close);
  EXPECT_EQ(form_->Label6.Text(), "完了 (3000)");
  // Once the run has ended, the window closes.
  EXPECT_TRUE(WaitUntil([&] { return !form_->Visible(); }));
}

TEST_P(WindowBehaviour, KeepsTheRunningConversionWhateverTheUserDoes) {
  WriteFile(input_, Points(20'000));
  const std::string out = folder_ / "out.txt";
  const std::string other = folder_ / "other.txt";
  WriteFile(other, "7 8 9\r\n");
  form_->Edit1.SetText(input_);
  form_->Edit2.SetText(out);
  int starts = 0;
  int rounds = 0;
  std::string last_status;
  {
    // Each round counts the starts and, while the run goes on, tries everything at once: another
    // click, a direct HandleClick, a drop of another file, new radius and scale entries, and at
    // round 10 a close.
    EachRound user(*application_, [&] {
      if (form_->Label6.Text() == "開始" && last_status != "開始") ++starts;
      last_status = form_->Label6.Text();
      if (form_->Button3.Enabled()) return;
      ++rounds;
      form_->Button3.Click();
      form_->Button3.HandleClick();  // as a shortcut that reaches a disabled button would
      form_->HandleDropFiles({other});
      form_->Edit3.SetText("5");
      form_->Edit4.SetText("abc");
      if (rounds == 10) form_->Close();
    });
    form_->Button3.Click();
  }
  EXPECT_GE(rounds, 10);
  // The run began only once.
  EXPECT_EQ(starts, 1);
  EXPECT_EQ(form_->Label6.Text(), "完了 (20000)");
  EXPECT_EQ(form_->Edit1.Text(), input_);
  const std::string output = ReadFile(out);
  EXPECT_EQ(std::count(output.begin(), output.end(), '\n'), 2 + 20'000 * 2 + 1);
  // The last point is drawn with radius 1, the "1.000", so the radius typed during the run had no
  // effect.
  EXPECT_TRUE(output.ends_with("sc 1.000000 2.000000 1.000 1 0 0 6.28318530717959 100\r\n"));
  // The close asked for at round 10 takes effect after the run.
  EXPECT_TRUE(WaitUntil([&] { return !form_->Visible(); }));
}

TEST_P(WindowBehaviour, TakesASingleFileDroppedOnIt) {
  // Two files dropped at once are refused.
  form_->HandleDropFiles({input_, folder_ / "b.txt"});
  EXPECT_EQ(form_->Edit1.Text(), "");
  form_->HandleDropFiles({input_});
  EXPECT_EQ(form_->Edit1.Text(), input_);
}

TEST_P(WindowBehaviour, ComesBackReadyAfterAnErrorInsideTheRun) {
  // Files that throw instead of reporting a failure.
  class Throwing final : public ptconv::FileSystem {
   public:
    // OpenRead throws instead of returning, and Examine calls every path a regular file, so the
    // start checks pass and the throw comes only inside the run.
    ptconv::Opened<ptconv::InputFile> OpenRead(const std::string&) override {
      throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
    }
    ptconv::Opened<ptconv::OutputFile> CreateWrite(const std::string&) override { return {}; }
    ptconv::PathLookup Examine(const std::string&) override { return {ptconv::PathKind::kRegularFile, {}}; }
  } throwing;
  // A form of its own, built on the throwing files; its output entry keeps the default path.
  TForm1 form(*application_, throwing);
  form.Edit1.SetText(input_);
  const std::optional<vcl::TMessage> message = MessageOf([&] { form.Button3.Click(); });
  ASSERT_TRUE(message);
  // The report joins the generic text and the error's own message with a newline.
  EXPECT_EQ(message->text, "失敗 (0)：予期しないエラーが発生しました\n" +
                               std::make_error_code(std::errc::resource_unavailable_try_again).message());
  EXPECT_EQ(form.Label6.Text(), "失敗 (0)");
  EXPECT_TRUE(form.Button3.Enabled());
}

TEST_P(WindowBehaviour, RunsACallPostedDuringARoundInTheNextRound) {
  std::vector<std::string> ran;
  // The first call posts a second one during the round, and that one runs only at the next
  // ProcessMessages, which is the rule EachRound relies on.
  application_->Post([&] {
    ran.push_back("first");
    application_->Post([&] { ran.push_back("posted by the first"); });
  });
  application_->ProcessMessages();
  EXPECT_EQ(ran, std::vector<std::string>{"first"});
  application_->ProcessMessages();
  EXPECT_EQ(ran, (std::vector<std::string>{"first", "posted by the first"}));
}

TEST_P(WindowBehaviour, ReportsAnErrorOfAnyTypeThatLeavesAHandler) {
  // A throw of a value that is not an exception, here an int, still gives the generic error box,
  // and the window stays open.
  form_->Button1.OnClick = [] { throw 42; };
  const std::optional<vcl::TMessage> message = MessageOf([&] { form_->Button1.Click(); });
  ASSERT_TRUE(message);
  EXPECT_EQ(*message, (vcl::TMessage{vcl::TMessage::Kind::kError, application_->Title(), "予期しないエラーが発生しました."}));
  EXPECT_TRUE(form_->Visible());
}

// The window's font is the first of a list in which every caption fits:
// IPAGothic's kana are too wide for the caption of the input row, those of
// IPAPGothic are not.
TEST_P(WindowBehaviour, TakesTheFirstFontInWhichEveryCaptionFits) {
  struct Case {
    std::vector<std::string> families;
    std::string chosen;
  };
  const std::vector<Case> cases = {
      {{"IPAGothic", "IPAPGothic"}, "IPAPGothic"},
      {{"No Such Font", "IPAPGothic", "IPAGothic"}, "IPAPGothic"},
      {{"IPAGothic"}, "IPAGothic"},  // none fits: the one that needs the least room beyond
      {{"No Such Font"}, ""},
  };
  // A missing family is passed over, and when none of the families exists, the family is empty.
  for (const Case& c : cases) {
    // A bare form with one label of the input caption at its designed bounds, 64 wide.
    vcl::TForm form(*application_);
    vcl::TLabel caption(&form, "入力ファイル：");
    caption.SetBounds(1, 1, 64, 23);
    form.SetFont(c.families, 8);
    EXPECT_EQ(form.FontFamily(), c.chosen) << c.families.front();
  }
}

// Each back end's name becomes the suffix of the test names.
INSTANTIATE_TEST_SUITE_P(EveryBackEnd, WindowBehaviour, ::testing::Values("platform", "fake"),
                         [](const ::testing::TestParamInfo<std::string>& info) { return info.param; });

TEST(FileFilters, EachRowOfTheOutputTableIsAFileTypeOfTheSaveDialog) {
  // A table of two rows: the filters follow the rows in order, with the caption and patterns of
  // each row copied.
  constexpr std::string_view kCommands[] = {"*.txt"};
  constexpr std::string_view kOther[] = {"*.out", "*.o2"};
  const ptconv::OutputKind kinds[] = {
      {.name = "commands", .patterns = kCommands, .dialog_caption = "作図コマンドファイル(*.txt)", .make = nullptr},
      {.name = "other", .patterns = kOther, .dialog_caption = "他のファイル(*.out,*.o2)", .make = nullptr},
  };
  const std::vector<vcl::TFileFilter> filters = SaveFilters(kinds);
  ASSERT_EQ(filters.size(), 2u);
  EXPECT_EQ(filters[1].shown, "他のファイル(*.out,*.o2)");
  EXPECT_EQ(filters[1].patterns, (std::vector<std::string>{"*.out", "*.o2"}));
}

TEST(FileFilters, TheOpenDialogHasAFileTypeForEachGroupOfTheInputTable) {
  const std::vector<vcl::TFileFilter> filters = OpenFilters(ptconv::InputKinds());
  // Four groups: text, point cloud, SIMA and all files, whose pattern is "*" while its caption
  // says *.*.
  ASSERT_EQ(filters.size(), 4u);
  const std::pair<std::string, std::vector<std::string>> expected[] = {
      {"テキストファイル(*.txt,*.csv)", {"*.txt", "*.csv"}},
      {"点群ファイル(*.las,*.laz,*.ply)", {"*.las", "*.laz", "*.ply"}},
      {"SIMAファイル(*.sim)", {"*.sim"}},
      {"すべてのファイル(*.*)", {"*"}},
  };
  for (std::size_t i = 0; i < filters.size(); ++i) {
    EXPECT_EQ(filters[i].shown, expected[i].first);
    EXPECT_EQ(filters[i].patterns, expected[i].second);
  }
  // A row of its own group, or of one there is.
  constexpr std::string_view kOther[] = {"*.xyz"};
  // The XYZ kind names an existing group, so its pattern joins that group's filter after the LAS
  // patterns, and three filters result.
  const ptconv::InputKind other{.name = "XYZ", .recognises = nullptr, .make = nullptr, .dialog_group = "点群ファイル",
                                .patterns = kOther, .counts_points = true, .northing_first = false};
  const ptconv::InputKind* kinds[] = {&ptconv::kTextInput, &ptconv::kLasInput, &other};
  const std::vector<vcl::TFileFilter> grouped = OpenFilters(kinds);
  ASSERT_EQ(grouped.size(), 3u);
  EXPECT_EQ(grouped[1].shown, "点群ファイル(*.las,*.laz,*.xyz)");
}

// On a screen of 144 dots per inch the thinning and label rows take their
// designed bounds half as large again, and the output row follows right
// below them.
TEST(WindowAt144Dpi, ScalesTheThinningAndLabelRows) {
  // A fake back end at a scale of 1.5.
  vcl::TApplication application(std::make_unique<vcl::testing::FakeBackend>(1.5));
  const std::unique_ptr<ptconv::FileSystem> files = ptconv::MakeSystemFileSystem();
  TForm1 form(application, *files);
  form.Show();
  const vcl::TRect client = form.Widget().ClientRect();
  // 447 × 1.5 = 670.5 and 213 × 1.5 = 319.5, rounded up to 671 and 320.
  EXPECT_EQ((vcl::TRect{0, 0, client.width, client.height}), (vcl::TRect{0, 0, 671, 320}));
  EXPECT_EQ(form.Panel5.Children(),
            (std::vector<vcl::TControl*>{&form.Label7, &form.Edit5, &form.Label8, &form.ComboBox1, &form.CheckBox1}));
  EXPECT_EQ(form.Panel6.Children(), (std::vector<vcl::TControl*>{&form.Label9, &form.Edit6}));
  std::vector<vcl::TControl*> in_rows = form.Panel5.Children();
  in_rows.insert(in_rows.end(), form.Panel6.Children().begin(), form.Panel6.Children().end());
  for (const auto& [control, designed] : DesignedBounds(form)) {
    if (std::find(in_rows.begin(), in_rows.end(), control) == in_rows.end()) continue;
    // The controls inside the rows take exactly their designed bounds times 1.5, rounded as Scaled
    // rounds them.
    EXPECT_EQ(control->BoundsRect(), Scaled(designed, 1.5)) << control->Name();
  }
  // The rows lie one below the other, each as high as designed.
  const vcl::TRect thinning = form.Panel5.BoundsRect(), label = form.Panel6.BoundsRect();
  // The thinning row's top, 81 × 1.5 = 121.5, becomes 122, and the label row starts at 122 + 50 =
  // 172 rather than at 114 × 1.5 = 171.
  EXPECT_EQ(thinning, (vcl::TRect{0, 122, 671, 50}));
  EXPECT_EQ(label, (vcl::TRect{0, 172, 671, 50}));
  EXPECT_EQ(form.Panel3.BoundsRect().top, label.top + label.height);
}

// Where Tahoma's Japanese is drawn too wide, the window takes a narrower UI font.
TEST(WindowFont, FallsBackWhenTahomaIsTooWide) {
  struct Case {
    vcl::testing::FontWidths fonts;
    std::string chosen;
  };
  // Each case gives the fake back end its families, with a value for each; families not listed do
  // not exist there. Tahoma is kept when its value lets every caption fit; otherwise the first
  // following family that fits is taken.
  const std::vector<Case> cases = {
      {{{"Tahoma", 8}, {"MS UI Gothic", 9}}, "Tahoma"},
      {{{"Tahoma", 12}, {"MS UI Gothic", 10}, {"Meiryo UI", 9}}, "Meiryo UI"},  // 入力ファイル： needs 70 of 64
      {{{"Tahoma", 12}, {"IPAPGothic", 9}}, "IPAPGothic"},
  };
  for (const Case& c : cases) {
    vcl::TApplication application(std::make_unique<vcl::testing::FakeBackend>(1.0, c.fonts));
    const std::unique_ptr<ptconv::FileSystem> files = ptconv::MakeSystemFileSystem();
    TForm1 form(application, *files);
    EXPECT_EQ(form.FontFamily(), c.chosen);
    // The fake widget itself was given the chosen font.
    EXPECT_EQ(static_cast<vcl::testing::FakeWidget&>(form.Widget()).Font(), c.chosen);
  }
}

TEST(ApplicationTitle, FollowsTheExecutablesName) {
  // The title is the file's name without its folder and without everything from its first dot,
  // with the first letter in upper case and the rest in lower case: "ABC.def.ghi" gives "Abc", and
  // the dot in the folder "x.y" is ignored.
  EXPECT_EQ(vcl::ApplicationTitleOf("/usr/bin/ptconv"), "ptconv");
  EXPECT_EQ(vcl::ApplicationTitleOf("C:\\Programs\\PtConv.Exe"), "Ptconv");
  EXPECT_EQ(vcl::ApplicationTitleOf("/x.y/ABC.def.ghi"), "Abc");
  EXPECT_EQ(vcl::ApplicationTitleOf("/opt/fake/Window_Tests.exe"), "Window_tests");
  // In these cases an error text gets a full stop unless it already ends in '.' or '!'.
  EXPECT_EQ(vcl::ErrorReportText("abc"), "abc.");
  EXPECT_EQ(vcl::ErrorReportText("abc."), "abc.");
  EXPECT_EQ(vcl::ErrorReportText("abc!"), "abc!");  // '!' comes before '.'
  EXPECT_EQ(vcl::ErrorReportText("オーバーフロー"), "オーバーフロー.");
}

}  // namespace
