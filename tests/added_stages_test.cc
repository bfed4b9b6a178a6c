// A kind of input, a writer and a filter added from this file alone, each
// with an option of its own: ptconv-cli's parser, --help, the record of the
// options given, the notices, the start checks, the window (on the fake
// back end) and the run take them from the tables they are passed.
#include <gtest/gtest.h>

#include <charconv>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "cli/command_line.h"
#include "cli/summary.h"
#include "convert/run.h"
#include "convert/stages.h"
#include "convert/start_checks.h"
#include "convert/text_rules.h"
#include "fake_backend.h"
#include "las_writer.h"
#include "memory_files.h"
#include "ui/Unit1.h"

namespace {

using ptconv::OptionRow;
using ptconv::Refusal;
using ptconv::RunSettings;

// --xyz-skip N: the XYZ reader passes over its first N points.
const OptionRow kXyzSkipOption{
    .name = "--xyz-skip",
    .value = "N",
    .default_text = "0",
    .help = "XYZ files: pass over the first N points",
    .check = [](std::string_view typed, RunSettings& settings) -> Refusal {
      // A refusal here becomes the parser's error, word for word; "x" gives the text the help test
      // expects.
      const std::optional<int> skip = ptconv::ParseBounded(typed, 1000);
      if (!skip) return {.english = "--xyz-skip '" + std::string(typed) + "' is not a number of points"};
      // Stored under the row object itself: the reader's make finds it by the same kXyzSkipOption.
      settings.stage_values.Set(kXyzSkipOption, *skip);
      return {};
    },
    .of_points = true,
};

// "XYZ" on the first line, then a point a line: X, Y and Z apart by blanks.
class XyzReader final : public ptconv::PointReader {
 public:
  // The file is held by reference, so it must outlive the reader.
  XyzReader(ptconv::InputFile& file, int skip) : file_(file), skip_(skip) {}

  // Reads the whole file on the first call and returns every kept point at once; the limit is
  // ignored.
  Result Read(std::vector<ptconv::SourcePoint>& points, std::size_t) override {
    // Every later call ends at once.
    if (done_) return Result::kEnd;
    done_ = true;
    std::string text;
    char buffer[4096];
    // Reading stops at the first count of zero or less; a failed read only cuts the text short,
    // and Error reports the file's error.
    for (std::ptrdiff_t count; (count = file_.Read(buffer)) > 0;) text.append(buffer, static_cast<std::size_t>(count));
    // Parsing starts after the first newline, passing over the "XYZ" line; recognises requires
    // that newline.
    for (std::size_t begin = text.find('\n') + 1; begin < text.size();) {
      // A last line without a newline ends at the text's end.
      const std::size_t end = std::min(text.find('\n', begin), text.size());
      const std::vector<std::string_view> fields = ptconv::SplitFields(std::string_view(text).substr(begin, end - begin));
      ++records_;
      // Records are counted before the skip test, so each kept point carries its own record
      // number: with --xyz-skip 1, "4 5 6" is record 2.
      if (records_ > static_cast<std::uint64_t>(skip_)) {
        points.push_back({ptconv::ParseFloatField(fields[0]).value, ptconv::ParseFloatField(fields[1]).value,
                          ptconv::ParseFloatField(fields[2]).value, ptconv::kNoColour, {}, records_});
      }
      begin = end + 1;
    }
    // A file whose points are all passed over gives kEnd with nothing read.
    return points.empty() ? Result::kEnd : Result::kPoints;
  }
  std::uint64_t Records() const override { return records_; }
  std::string Error() const override { return file_.Error(); }
  std::vector<std::string> SummaryLines() const override {
    return {"XYZ: " + std::to_string(skip_) + " points passed over"};
  }
  // Goes through Read and encodes the batch into record bytes; points_ is cleared first so
  // MostPoints counts this call's batch only.
  Result ReadRecords(std::vector<char>& records, std::size_t, std::size_t max_points) override {
    points_.clear();
    const Result result = Read(points_, max_points);
    decoder_.Append(points_, nullptr, records);
    return result;
  }
  const ptconv::RecordDecoder* Decoder() const override { return &decoder_; }
  // The size of the last batch, whatever is asked.
  std::uint64_t MostPoints(std::uint64_t) const override { return points_.size(); }

 private:
  ptconv::InputFile& file_;
  int skip_;
  std::uint64_t records_ = 0;
  bool done_ = false;
  const ptconv::PointRecords decoder_{false};
  std::vector<ptconv::SourcePoint> points_;  // of a call of ReadRecords
};

constexpr std::string_view kXyzPatterns[] = {"*.xyz"};
const OptionRow* const kXyzOptions[] = {&kXyzSkipOption};
const ptconv::InputKind kXyzInput{
    .name = "XYZ",
    .recognises = [](std::string_view start) { return start.starts_with("XYZ\n"); },
    .make = [](ptconv::InputFile& file, const ptconv::ReadSettings&,
               const ptconv::StageValues& values) -> std::unique_ptr<ptconv::PointReader> {
      // Dereferenced without a test: the run settles each of a kind's rows, from default_text
      // where the option was not typed, as the window test's "unmarked" output shows.
      return std::make_unique<XyzReader>(file, *values.Find<int>(kXyzSkipOption));
    },
    .dialog_group = "XYZファイル",
    .patterns = kXyzPatterns,
    .counts_points = true,
    .northing_first = false,
    .options = kXyzOptions,
};

// --fake-mark TEXT: the first line of a fake drawing.
const OptionRow kFakeMarkOption{
    .name = "--fake-mark",
    .value = "TEXT",
    .default_text = "unmarked",
    .help = "fake files: the text of their first line",
    .check = [](std::string_view typed, RunSettings& settings) -> Refusal {
      // Any text is taken, an empty one too; the check never refuses.
      settings.stage_values.Set(kFakeMarkOption, std::string(typed));
      return {};
    },
};

// A line "FAKE MARK", then a line "X Y Z" a point, then "END".
class FakeWriter final : public ptconv::DrawingWriter {
 public:
  // The header is built once, so Header can hand out a view of it.
  explicit FakeWriter(const std::string& mark) : header_("FAKE " + mark + "\r\n") {}
  std::string_view Header() const override { return header_; }
  std::string_view Trailer() const override { return "END\r\n"; }
  std::string_view Format() const override { return "fake"; }
  std::size_t MaxPointBytes() const override { return 100; }
  // Writes "x y z" with CRLF in %g form, so 4.0 prints as "4"; the returned pointer is just past
  // the line.
  char* Point(char* out, double x, double y, double z, std::int32_t, std::int32_t before, char*& join_at,
              ptconv::PointTally&) const override {
    // Where no point comes before, the join position is this point's start; Join writes nothing
    // and MaxJoinBytes is 0, so joins add no bytes.
    if (before == ptconv::kNoPointBefore) join_at = out;
    return out + std::snprintf(out, MaxPointBytes(), "%g %g %g\r\n", x, y, z);
  }
  std::size_t MaxJoinBytes() const override { return 0; }
  char* Join(char* out, std::int32_t, std::int32_t, std::uint64_t&) const override { return out; }

 private:
  std::string header_;
};

constexpr std::string_view kFakePatterns[] = {"*.fake"};
const OptionRow* const kFakeOptions[] = {&kFakeMarkOption};

// --fake-top Z: drops the LAS points above Z; at least -1000.
template <const OptionRow& kRow>
Refusal CheckTop(std::string_view typed, RunSettings& settings) {
  const ptconv::RealReading top = ptconv::ReadReal(typed);
  if (top.status != ptconv::RealReading::Status::kValid) {
    return {.english = "--fake-top '" + std::string(typed) + "' is no number"};
  }
  // A value below -1000 is refused with Japanese text only; the window test expects exactly this
  // text in its message box.
  if (top.value < -1000) return {.japanese = "上限を指示して下さい(-1000以上)"};
  settings.stage_values.Set(kRow, top.value);
  return {};
}
extern const OptionRow kFakeTopOption;
// A default of 100 passes the check, so a run without --fake-top still settles a value for the
// filter.
const OptionRow kFakeTopOption{.name = "--fake-top",
                               .value = "Z",
                               .default_text = "100",
                               .help = "LAS files: drop the points above Z",
                               .check = CheckTop<kFakeTopOption>,
                               .of_points = true};

class TopFilter final : public ptconv::PointFilter {
 public:
  explicit TopFilter(double top) : top_(top) {}
  // A point at the top is kept: with top 5 and Z of 1 to 8, Z 6, 7 and 8 are dropped, three
  // points.
  bool Keeps(const ptconv::SourcePoint& point) const override { return point.z <= top_; }

 private:
  double top_;
};

// The program's tables with the three rows added.
struct AddedStages {
  // The row for --fake-top is chosen per object; passing kBadTopOption gives tables whose default
  // the check refuses.
  explicit AddedStages(const OptionRow& top = kFakeTopOption) : top_options{&top} {
    const std::span<const ptconv::OutputKind> program_outputs = ptconv::OutputKinds();
    outputs.assign(program_outputs.begin(), program_outputs.end());
    // Appended after the program's outputs, so the first output is still the drawing-command file
    // and the last is fake, and --format lists "commands|dxf|fake".
    outputs.push_back({.name = "fake",
                       .patterns = kFakePatterns,
                       .dialog_caption = "偽ファイル(*.fake)",
                       .make = [](const ptconv::DrawingSettings&,
                                  const ptconv::StageValues& values) -> std::unique_ptr<ptconv::DrawingWriter> {
                         return std::make_unique<FakeWriter>(*values.Find<std::string>(kFakeMarkOption));
                       },
                       .options = kFakeOptions,
                       .files_called = "fake files",
                       .file_called = "this fake file"});
    const std::span<const ptconv::FilterRow> program_filters = ptconv::FilterRows();
    filters.assign(program_filters.begin(), program_filters.end());
    // The filter's option table is top_options, whose only row is the one the constructor was
    // given.
    filters.push_back({"above --fake-top", true, top_options,
                       [](const ptconv::PointOptions&,
                          const ptconv::StageValues& values) -> std::unique_ptr<ptconv::PointFilter> {
                         // The table's row settles its value under the row it is.
                         for (const OptionRow* row : {&kFakeTopOption, &kBadTopOption()}) {
                           if (const double* top = values.Find<double>(*row)) return std::make_unique<TopFilter>(*top);
                         }
                         return nullptr;
                       }});
    const std::span<const ptconv::InputKind* const> program_inputs = ptconv::InputKinds();
    inputs.assign(program_inputs.begin(), program_inputs.end());
    inputs.push_back(&kXyzInput);
    // Set once every vector holds all its rows, so stages sees the added rows too.
    stages.inputs = inputs;
    stages.outputs = outputs;
    stages.filters = filters;
  }

  // --fake-top with a default that its check refuses.
  static const OptionRow& kBadTopOption() {
    // A function-local static lets the initializer name the row itself as CheckTop's argument; its
    // -5000 default is below -1000 and so is refused.
    static const OptionRow row{.name = "--fake-top",
                               .value = "Z",
                               .default_text = "-5000",
                               .help = "LAS files: drop the points above Z",
                               .check = CheckTop<row>,
                               .of_points = true};
    return row;
  }

  // One row, referred to by the filter row, so it lives as long as the object.
  const OptionRow* top_options[1];
  std::vector<ptconv::OutputKind> outputs;
  std::vector<ptconv::FilterRow> filters;
  std::vector<const ptconv::InputKind*> inputs;
  ptconv::Stages stages;
};

// The outcome of ptconv-cli's `arguments` on `files`, through the start
// checks; the run's settings in `settled`.
ptconv::RunOutcome Convert(const ptconv::Stages& stages, const std::vector<std::string>& arguments,
                           ptconv::testing::MemoryFileSystem& files, ptconv::cli::CommandLine& command) {
  // Parses with the given tables; an error or a start check other than kStart fails the test but
  // the run still goes on.
  command = ptconv::cli::ParseCommandLine(arguments, stages);
  EXPECT_EQ(command.error, "");
  const ptconv::StartCheck check = ptconv::CheckEntries(command.entries, files);
  EXPECT_EQ(check.verdict, ptconv::StartCheck::Verdict::kStart) << check.message;
  struct Quiet final : ptconv::RunObserver {
    void SetStatus(std::string_view) override {}
    void ProcessMessages() override {}
  } quiet;
  // The run takes the settings the start checks settled, not the parser's.
  return ptconv::RunConversion(files, check.settings, quiet);
}

TEST(AddedStages, ReachHelpAndTheRecordOfOptionsGiven) {
  const AddedStages added;
  const std::string help = ptconv::cli::OptionsHelp(added.stages);
  // Newlines on both sides make each expectation match a whole help line.
  for (const std::string line : {"\n  --format commands|dxf|fake\n",
                                 "\n  --fake-mark TEXT   fake files: the text of their first line\n",
                                 "\n  --fake-top Z       LAS files: drop the points above Z\n",
                                 "\n  --xyz-skip N       XYZ files: pass over the first N points\n"}) {
    EXPECT_NE(help.find(line), std::string::npos) << line;
  }
  EXPECT_LT(help.find("--fake-top"), help.find("--xyz-skip"));
  const ptconv::cli::CommandLine command = ptconv::cli::ParseCommandLine(
      {"--xyz-skip", "1", "--fake-mark=M", "--fake-top", "4", "--format", "fake", "a", "b"}, added.stages);
  EXPECT_EQ(command.error, "");
  // Each option is recorded once, in the order typed, by its name alone, also when given as
  // "--fake-mark=M".
  EXPECT_EQ(command.given, (std::vector<std::string>{"--xyz-skip", "--fake-mark", "--fake-top", "--format"}));
  EXPECT_EQ(ptconv::cli::ParseCommandLine({"--xyz-skip", "x", "a", "b"}, added.stages).error,
            "--xyz-skip 'x' is not a number of points");
  EXPECT_EQ(ptconv::cli::ParseCommandLine({"--fake-top", "x", "a", "b"}, added.stages).error,
            "--fake-top 'x' is no number");
  EXPECT_EQ(ptconv::cli::ParseCommandLine({"--format", "svg", "a", "b"}, added.stages).error,
            "--format 'svg' is none of commands, dxf, fake");
  // The program's own tables know none of them.
  EXPECT_EQ(ptconv::cli::ParseCommandLine({"--xyz-skip", "1", "a", "b"}).error, "unknown option '--xyz-skip'");
}

TEST(AddedStages, ReadWriteAndFilterWithWhatTheirRowsSettledAndReachTheSummary) {
  const AddedStages added;
  ptconv::testing::MemoryFileSystem files;
  files.files["in.xyz"] = "XYZ\n1 2 3\n4 5 6\n7 8 9\n";
  ptconv::cli::CommandLine command;
  // With one point passed over, "1 2 3" is dropped and two points remain, so the ranges run from 4
  // to 7, 5 to 8 and 6 to 9.
  const ptconv::RunOutcome outcome = Convert(added.stages, {"--xyz-skip", "1", "in.xyz", "out.fake"}, files, command);
  ASSERT_EQ(outcome.failure, ptconv::RunFailure::kNone) << outcome.detail;
  // No --fake-mark is given, so the default "unmarked" heads the file.
  EXPECT_EQ(files.files.at("out.fake"), "FAKE unmarked\r\n4 5 6\r\n7 8 9\r\nEND\r\n");
  EXPECT_EQ(ptconv::cli::SummaryLines(outcome), (std::vector<std::string>{
                                                    "2 points written as fake",
                                                    "scaled X from 4.000000 to 7.000000, Y from 5.000000 to "
                                                    "8.000000, Z from 6.000000 to 9.000000",
                                                    "read as a XYZ file",
                                                    "XYZ: 1 points passed over",
                                                }));

  ptconv::testing::LasFile las;
  las.format = 0;
  las.scale = {1, 1, 1};
  las.offset = {0, 0, 0};
  for (int z = 1; z <= 8; ++z) las.points.push_back({0, 0, z});
  files.files["in.las"] = ptconv::testing::WriteLas(las);
  const ptconv::RunOutcome las_outcome =
      Convert(added.stages, {"--fake-top", "5", "--fake-mark", "M", "in.las", "out.fake"}, files, command);
  ASSERT_EQ(las_outcome.failure, ptconv::RunFailure::kNone) << las_outcome.detail;
  // The first and last kept points: Z 1 and Z 5.
  EXPECT_TRUE(files.files.at("out.fake").starts_with("FAKE M\r\n0 0 1\r\n"));
  EXPECT_TRUE(files.files.at("out.fake").ends_with("\r\n0 0 5\r\nEND\r\n"));
  // Passing the point settings adds the filter's dropped count to the summary.
  const std::vector<std::string> lines = ptconv::cli::SummaryLines(las_outcome, command.settings.points);
  EXPECT_NE(std::ranges::find(lines, "8 points read, 3 dropped above --fake-top"), lines.end());
}

TEST(AddedStages, ReachTheNoticesOfOptionsAKindDoesNotTake) {
  const AddedStages added;
  ptconv::testing::MemoryFileSystem files;
  files.files["in.txt"] = "1 2 3\n";
  ptconv::cli::CommandLine command;
  // A text input and a text output take none of the three added options, so each gets a notice.
  const ptconv::RunOutcome text =
      Convert(added.stages, {"--xyz-skip", "1", "--fake-mark", "M", "--fake-top", "1", "in.txt", "out.txt"}, files,
              command);
  // The front output is the drawing-command file, against which --fake-mark is reported.
  EXPECT_EQ(ptconv::cli::OptionNoticeLines(command, text, added.outputs.front()),
            (std::vector<std::string>{
                "--fake-mark are for fake files: not used for the drawing-command file",
                "--classes, --returns, --intensity and --fake-top are for LAS files: not used for this text file",
                "--xyz-skip are for XYZ files: not used for this text file",
            }));
  files.files["in.xyz"] = "XYZ\n1 2 3\n";
  const ptconv::RunOutcome xyz =
      Convert(added.stages, {"--columns", "1,2,3", "--dxf-version", "R2000", "in.xyz", "out.fake"}, files, command);
  // The back output is the fake kind, which takes none of the DXF options.
  EXPECT_EQ(ptconv::cli::OptionNoticeLines(command, xyz, added.outputs.back()),
            (std::vector<std::string>{
                "--label-decimals, --dxf-version, --text-height and --name-column are for DXF files: not used for "
                "this fake file",
                "--columns, --skip-lines and --name-column are for text files: not used for this XYZ file",
            }));
}

class AddedStagesInTheWindow : public ::testing::Test {
 protected:
  // Declared first so the application exists before the form built on it, and goes after it.
  std::unique_ptr<vcl::TApplication> application_ =
      std::make_unique<vcl::TApplication>(std::make_unique<vcl::testing::FakeBackend>());
  ptconv::testing::MemoryFileSystem files_;
};

TEST_F(AddedStagesInTheWindow, ReachItsDialogsChecksAndRun) {
  const AddedStages added;
  TForm1 form(*application_, files_, added.stages);
  const auto offers = [](const std::vector<vcl::TFileFilter>& filters, std::string_view pattern) {
    return std::ranges::any_of(filters, [&](const vcl::TFileFilter& filter) {
      return std::ranges::find(filter.patterns, pattern) != filter.patterns.end();
    });
  };
  // The dialogs take their patterns and captions from the tables passed to the form.
  EXPECT_TRUE(offers(form.OpenDialog1.Filter, "*.xyz"));
  EXPECT_TRUE(offers(form.SaveDialog1.Filter, "*.fake"));
  EXPECT_NE(std::ranges::find(form.SaveDialog1.Filter, "偽ファイル(*.fake)", &vcl::TFileFilter::shown),
            form.SaveDialog1.Filter.end());
  files_.files["in.xyz"] = "XYZ\n1 2 3\n4 5 6\n";
  form.Edit1.SetText("in.xyz");
  form.Edit2.SetText("out.fake");
  // Runs a conversion from the two entries.
  form.Button3.Click();
  // The rows the window has no entry for take their defaults.
  EXPECT_EQ(files_.files.at("out.fake"), "FAKE unmarked\r\n1 2 3\r\n4 5 6\r\nEND\r\n");
}

TEST_F(AddedStagesInTheWindow, RefuseWhatTheirChecksRefuseInJapanese) {
  // Tables whose --fake-top default the check refuses, so a run from the window is refused before
  // it starts.
  const AddedStages added(AddedStages::kBadTopOption());
  TForm1 form(*application_, files_, added.stages);
  files_.files["in.xyz"] = "XYZ\n1 2 3\n";
  form.Edit1.SetText("in.xyz");
  form.Edit2.SetText("out.fake");
  std::optional<vcl::TMessage> seen;
  // The answer records the message instead of showing it; it is reset before seen goes out of
  // scope, since the lambda holds seen by reference.
  application_->PresetMessageAnswer([&](const vcl::TMessage& message) { seen = message; });
  form.Button3.Click();
  application_->PresetMessageAnswer(nullptr);
  ASSERT_TRUE(seen);
  EXPECT_EQ(seen->text, "上限を指示して下さい(-1000以上)");
  // A refused start writes no output at all.
  EXPECT_FALSE(files_.files.contains("out.fake"));
}

}  // namespace
