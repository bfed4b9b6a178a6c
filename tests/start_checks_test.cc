/*
 * Tests CheckEntries, which reads a window's typed entries against an in-memory file system and
 * returns a StartCheck. The StartCheck holds a verdict (start, refused or overflow), a message, a
 * reason, the entry and option it concerns, and the settings handed to the run. Entries are
 * checked in a fixed order, and the first problem found decides the verdict. This holds whether
 * that problem is a refusal or an overflow. The Entries helper below builds each case from strings
 * as a user would type them.
 */
#include "convert/start_checks.h"

#include <gtest/gtest.h>

#include "convert/filter/thinning.h"
#include "convert/write/dxf_writer.h"
#include "convert/write/output_kinds.h"
#include "memory_files.h"
#include "wrong_entries.h"

namespace ptconv {
namespace {

// The entries of a window: the files, and the radius, scale, colour, cell
// (empty: none) and label decimals as typed.
TypedEntries Entries(std::string input, std::string output, std::string radius, std::string scale,
                     std::string colour = "#FF0000", std::string cell = "", std::string decimals = "6") {
  // The files are set directly, while every option goes in through Type as raw text, so the
  // parsing under test is CheckEntries' own.
  TypedEntries entries{.input = std::move(input), .output = std::move(output)};
  entries.Type(kRadiusOption, std::move(radius));
  entries.Type(kScaleOption, std::move(scale));
  entries.Type(kColourOption, std::move(colour));
  // An empty cell leaves the thin option untyped rather than typed as blank, which is why the
  // run's thin_cell comes out as 0.
  if (!cell.empty()) entries.Type(kThinOption, std::move(cell));
  entries.Type(kLabelDecimalsOption, std::move(decimals));
  return entries;
}

TEST(CheckEntries, RefusesTheFirstWrongEntryWithItsMessageAndWhichEntryItIsAbout) {
  testing::MemoryFileSystem files;
  files.files["in.txt"] = "";
  files.other_kinds = {{"folder", PathKind::kFolder}};
  // Each wrong case picks its input from an existing file, a missing one or a folder, and drops
  // the output name when its output flag is false.
  for (const testing::WrongEntry& wrong : testing::WrongEntries()) {
    const std::string input = wrong.InputPath("in.txt", "missing.txt", "folder");
    const StartCheck check = CheckEntries(
        Entries(input, wrong.output ? "out.txt" : "", wrong.radius, wrong.scale, "#FF0000", wrong.cell, wrong.decimals),
        files);
    EXPECT_EQ(check.verdict, StartCheck::Verdict::kRefused) << wrong.message;
    EXPECT_EQ(check.message, wrong.message);
    // A non-empty reason is reported prefixed with the input path and ": ", as the file system's
    // own messages are.
    EXPECT_EQ(check.reason, wrong.reason.empty() ? "" : input + ": " + wrong.reason) << wrong.message;
    EXPECT_EQ(check.entry, wrong.entry) << wrong.message;
    EXPECT_EQ(check.option, wrong.option) << wrong.message;
  }
}

TEST(CheckEntries, SaysWhyAnInputIsNoFileAndTakesADeviceOrPipeOnlyWhenAsked) {
  testing::MemoryFileSystem files;
  files.files["in.txt"] = "";
  // "fifo" is neither a file nor a folder, so it stands for the stream kind that only
  // reads_streams admits.
  files.other_kinds = {{"folder", PathKind::kFolder}, {"fifo", PathKind::kStream}};
  struct Case {
    std::string input;
    bool reads_streams;
    std::string reason;  // empty: taken
  };
  const std::vector<Case> cases = {
      {"missing.txt", true, "missing.txt: " + testing::NoSuchFileReason()},
      {"folder", true, "folder: a folder, not a file"},
      {"fifo", false, "fifo: a device, a pipe or a socket, not a file"},
      {"fifo", true, ""},
      {"in.txt", false, ""},
  };
  for (const Case& c : cases) {
    TypedEntries entries = Entries(c.input, "out.txt", "1", "1");
    // The flag decides only the stream case: a missing input or a folder is refused even when it
    // is set.
    entries.reads_streams = c.reads_streams;
    const StartCheck check = CheckEntries(entries, files);
    EXPECT_EQ(check.verdict, c.reason.empty() ? StartCheck::Verdict::kStart : StartCheck::Verdict::kRefused) << c.input;
    EXPECT_EQ(check.message, c.reason.empty() ? "" : "入力ファイルが存在しません　指示して下さい") << c.input;
    EXPECT_EQ(check.reason, c.reason) << c.input;
  }
}

TEST(CheckEntries, ReportsAnEntryBeyondTheDoubleRangeWhenItIsRead) {
  testing::MemoryFileSystem files;
  files.files["in.txt"] = "";
  // Each of radius, scale and thin cell at 1e400 must overflow and name its own option, not a
  // neighbour's.
  for (const auto& [entries, option] :
       {std::pair{Entries("in.txt", "out.txt", "1e400", "1"), &kRadiusOption},
        {Entries("in.txt", "out.txt", "1", "1e400"), &kScaleOption},
        {Entries("in.txt", "out.txt", "1", "1", "#FF0000", "1e400"), &kThinOption}}) {
    const StartCheck check = CheckEntries(entries, files);
    EXPECT_EQ(check.verdict, StartCheck::Verdict::kOverflow) << option->name;
    EXPECT_EQ(check.entry, StartCheck::Entry::kOption) << option->name;
    EXPECT_EQ(check.option, option) << option->name;
  }
  // The order matters here: radius 1e400 with scale 0 overflows, because the radius is read before
  // the zero scale is refused. Radius 0 with scale 1e400 is refused instead, because the radius is
  // reported before the scale is read.
  EXPECT_EQ(CheckEntries(Entries("in.txt", "out.txt", "1e400", "0"), files).verdict, StartCheck::Verdict::kOverflow);
  EXPECT_EQ(CheckEntries(Entries("in.txt", "out.txt", "1", "1e400"), files).message, "浮動小数点数のオーバーフロー");
  EXPECT_EQ(CheckEntries(Entries("in.txt", "out.txt", "0", "1e400"), files).verdict, StartCheck::Verdict::kRefused);
  // Above the largest double, though it rounds to it.
  EXPECT_EQ(CheckEntries(Entries("in.txt", "out.txt", "1.7976931348623158e308", "1"), files).verdict,
            StartCheck::Verdict::kOverflow);
  // Unlike the ...158e308 text above, this one lies within the double range and so is taken.
  EXPECT_EQ(CheckEntries(Entries("in.txt", "out.txt", "1", "1.7976931348623157e308"), files).verdict,
            StartCheck::Verdict::kStart);
}

TEST(CheckEntries, PassesTheValuesReadToTheRun) {
  testing::MemoryFileSystem files;
  files.files["in.txt"] = "";
  const StartCheck check = CheckEntries(Entries("in.txt", "out.txt", "0.001", "0.0000011", "#00FF00"), files);
  ASSERT_EQ(check.verdict, StartCheck::Verdict::kStart);
  EXPECT_EQ(check.settings.src, "in.txt");
  EXPECT_EQ(check.settings.dst, "out.txt");
  // "#00FF00" is read as hex RGB: 0x00FF00 = 255 × 256 = 65280.
  EXPECT_EQ(check.settings.co, 65280);
  EXPECT_EQ(check.settings.cr, 0.001);
  EXPECT_EQ(check.settings.sc, 0.0000011);
  EXPECT_EQ(check.settings.points.thin_cell, 0);  // an empty cell keeps every point
  EXPECT_EQ(check.settings.label_decimals, 6);
  // The decimals entry takes a leading blank and a plus sign; "0" gives labels with no decimals.
  for (const auto& [typed, decimals] : {std::pair{"0", 0}, {" 3", 3}, {"+6", 6}}) {
    EXPECT_EQ(CheckEntries(Entries("in.txt", "out.txt", "1", "1", "#FF0000", "", typed), files).settings.label_decimals, decimals);
  }

  TypedEntries thinned = Entries("in.txt", "out.txt", "1", "1", "#FF0000", "0.25");
  thinned.Type(kKeepOption, "median");
  const StartCheck with_cell = CheckEntries(thinned, files);
  EXPECT_EQ(with_cell.settings.points.thin_cell, 0.25);
  EXPECT_EQ(with_cell.settings.points.keep, KeepRule::kMedian);
  // The cell's overflow is reported even when no keep rule is typed.
  EXPECT_EQ(CheckEntries(Entries("in.txt", "out.txt", "1", "1", "#FF0000", "1e400"), files).verdict, StartCheck::Verdict::kOverflow);
  // The least cell that gives a coordinate of a unit its cell number.
  const StartCheck least = CheckEntries(Entries("in.txt", "out.txt", "1", "1", "#FF0000", "5.6e-309"), files);
  EXPECT_EQ(least.verdict, StartCheck::Verdict::kStart);
  EXPECT_EQ(least.settings.points.thin_cell, 5.6e-309);
}

TEST(CheckEntries, TakesATextHeightOfMoreThanZeroOrTheRadiusAndPassesTheKindOfOutput) {
  testing::MemoryFileSystem files;
  files.files["in.txt"] = "";
  TypedEntries entries = Entries("in.txt", "out", "0.5", "1");
  entries.Type(kFormatOption, "dxf");
  entries.Type(kDxfVersionOption, "R2000");
  const StartCheck radius = CheckEntries(entries, files);
  ASSERT_EQ(radius.verdict, StartCheck::Verdict::kStart);
  // With no text height typed, nothing is stored, and the writer falls back to the radius.
  EXPECT_EQ(radius.settings.stage_values.Find<double>(kTextHeightOption), nullptr);  // the writer takes the radius
  EXPECT_EQ(radius.settings.output_kind, OutputKindNamed("dxf"));
  ASSERT_NE(radius.settings.stage_values.Find<DxfVersion>(kDxfVersionOption), nullptr);
  EXPECT_EQ(*radius.settings.stage_values.Find<DxfVersion>(kDxfVersionOption), DxfVersion::kR2000);
  // Without --format, the output's name says the kind, settled here once.
  EXPECT_EQ(CheckEntries(Entries("in.txt", "out.DXF", "1", "1"), files).settings.output_kind, OutputKindNamed("dxf"));
  // A name with no extension and no --format falls back to the first listed output kind.
  EXPECT_EQ(CheckEntries(Entries("in.txt", "out", "1", "1"), files).settings.output_kind, &OutputKinds().front());
  entries.Type(kTextHeightOption, "2.5");
  EXPECT_EQ(*CheckEntries(entries, files).settings.stage_values.Find<double>(kTextHeightOption), 2.5);
  // Zero, a negative, a non-number and a blank are all refused with the same message, naming the
  // text height.
  for (const std::string height : {"0", "-1", "abc", " "}) {
    entries.Type(kTextHeightOption, height);
    const StartCheck check = CheckEntries(entries, files);
    EXPECT_EQ(check.verdict, StartCheck::Verdict::kRefused) << height;
    EXPECT_EQ(check.message, "文字高さを指示して下さい(0より大きい値)") << height;
    EXPECT_EQ(check.option, &kTextHeightOption) << height;
  }
  entries.Type(kTextHeightOption, "1e400");
  EXPECT_EQ(CheckEntries(entries, files).verdict, StartCheck::Verdict::kOverflow);
  EXPECT_EQ(CheckEntries(entries, files).option, &kTextHeightOption);
  // A zero radius is refused ahead of the text height's overflow, because the radius is checked
  // first.
  entries.Type(kRadiusOption, "0");  // the entries before come first
  EXPECT_EQ(CheckEntries(entries, files).option, &kRadiusOption);
}

}  // namespace
}  // namespace ptconv
