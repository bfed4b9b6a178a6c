/*
 * Tests the command-line layer. ParseCommandLine turns arguments into settings, option text as
 * typed, input and output paths, and a single error message. StreamReadTwice refuses inputs that
 * would read one stream twice; here it works through a FileSystem that answers from a map of
 * names. SummaryLines and NoticeLines turn a RunOutcome, and the options in use, into the lines
 * reported after a run. Every option row is also checked against the help text and the manual.
 * Values that the start checks read later are kept as typed text, so those options are compared as
 * strings here, not as numbers.
 */
#include "cli/command_line.h"

#include <gtest/gtest.h>

#include <map>

#include "cli/summary.h"
#include "convert/filter/thinning.h"
#include "convert/write/dxf_writer.h"
#include "convert/write/output_kinds.h"
#include "filter_rows.h"
#include "temp_folder.h"

namespace ptconv::cli {
namespace {

// What the command line typed for `row`, to go through the start checks;
// "(none)" where nothing was.
std::string TypedFor(const CommandLine& command, const OptionRow& row) {
  // Typed gives null for an option that was not typed. "(none)" keeps that case apart from an
  // option typed with an empty value, such as --scale "".
  const std::string* typed = command.entries.Typed(row);
  return typed ? *typed : "(none)";
}

TEST(ParseCommandLine, TakesOptionsWithTheirValuesAndTwoPaths) {
  // "--radius=-1" shows that the = form lets a value begin with a minus sign. "-" as the last path
  // is taken as OUTPUT.
  const CommandLine command =
      ParseCommandLine({"--colour", "#00FF80", "--radius=-1", "--scale", "", "--verbose", "in.txt", "-"});
  EXPECT_EQ(command.error, "");
  // Colours are stored with red in the lowest byte: #00FF80 has red 00, green FF and blue 80,
  // giving 0x80FF00.
  EXPECT_EQ(command.settings.co, 0x80FF00);
  EXPECT_EQ(TypedFor(command, kRadiusOption), "-1");
  EXPECT_EQ(TypedFor(command, kScaleOption), "");
  EXPECT_TRUE(command.verbose);
  EXPECT_EQ(command.entries.input, "in.txt");
  EXPECT_EQ(command.entries.output, "-");

  // "--" ends the options, so "--in" after it is taken as INPUT instead of an unknown option.
  const CommandLine defaults = ParseCommandLine({"--", "--in", "out"});
  EXPECT_EQ(defaults.error, "");
  // The start checks take the rows' defaults.
  EXPECT_EQ(TypedFor(defaults, kRadiusOption), "(none)");
  // The default colour text parses to 255, which is red alone in the low byte.
  EXPECT_EQ(ParseColour(kColourOption.default_text), 255);
  EXPECT_EQ(kRadiusOption.default_text, "1");
  EXPECT_EQ(kScaleOption.default_text, "1");
  EXPECT_EQ(kLabelDecimalsOption.default_text, "6");
  EXPECT_EQ(defaults.entries.input, "--in");
}

TEST(ParseCommandLine, TakesSeveralInputsInTheirOrderAndTheOutputLast) {
  // "1" is taken as the value of --thin, and --verbose is still read as an option between paths.
  // The last path is OUTPUT; the first path is input and the ones between go to more_inputs in
  // order.
  const CommandLine command = ParseCommandLine({"a.las", "--thin", "1", "-", "c.txt", "--verbose", "out.txt"});
  EXPECT_EQ(command.error, "");
  EXPECT_EQ(command.entries.input, "a.las");
  EXPECT_EQ(command.entries.more_inputs, (std::vector<std::string>{"-", "c.txt"}));
  EXPECT_EQ(command.entries.output, "out.txt");
  // One input and standard output: "-" twice is no repetition of an input.
  const CommandLine piped = ParseCommandLine({"-", "-"});
  // "-" as both INPUT and OUTPUT is allowed; only two "-" among the inputs is refused.
  EXPECT_EQ(piped.error, "");
  EXPECT_TRUE(piped.entries.more_inputs.empty());
}

TEST(ParseCommandLine, NamesWhatIsWrong) {
  struct Case {
    std::vector<std::string> arguments;
    std::string error;
  };
  // Options are checked wherever they stand, even after the paths. "-r" has no row and is reported
  // as unknown. A flag given with "=value" is refused rather than ignored.
  const std::vector<Case> cases = {
      {{}, "INPUT and OUTPUT are needed"},
      {{"a"}, "INPUT and OUTPUT are needed"},
      {{"-", "a", "-", "b"}, "only one INPUT may be - (standard input)"},
      {{"--size", "a", "b"}, "unknown option '--size'"},
      {{"-r", "a", "b"}, "unknown option '-r'"},
      {{"a", "b", "--radius"}, "option '--radius' needs a value"},
      {{"--verbose=yes", "a", "b"}, "option '--verbose' takes no value"},
      {{"--colour", "red", "a", "b"}, "colour 'red' is neither #RRGGBB nor R,G,B with each from 0 to 255"},
  };
  for (const Case& c : cases) EXPECT_EQ(ParseCommandLine(c.arguments).error, c.error);
}

// Paths as the system examines them: kinds and identities by name, "-"
// being standard input.
struct IdentifiedFiles final : FileSystem {
  // map::at throws for a name a case did not list, so each case can only use the names set below.
  std::map<std::string, PathLookup> paths;
  // StreamReadTwice is expected only to Examine paths; opening or creating a file here just
  // returns a null file with a message.
  Opened<InputFile> OpenRead(const std::string&) override { return {nullptr, "not opened here"}; }
  Opened<OutputFile> CreateWrite(const std::string&) override { return {nullptr, "not created here"}; }
  PathLookup Examine(const std::string& path) override { return paths.at(path); }
};

TEST(StreamReadTwice, RefusesOneStreamForTwoInputsByWhateverNames) {
  // kFifo and kFile share their first number and differ only in the second, so an identity matches
  // only when both numbers agree.
  constexpr FileIdentity kPipe{12, 345}, kFifo{2049, 77}, kFile{2049, 78};
  IdentifiedFiles files;
  // "-", /dev/stdin and /proc/self/fd/0 share kPipe, just as fifo and ./fifo share kFifo. The test
  // therefore refuses by identity, not by spelling.
  files.paths = {
      {"-", {PathKind::kStream, {}, kPipe}},
      {"/dev/stdin", {PathKind::kStream, {}, kPipe}},
      {"/proc/self/fd/0", {PathKind::kStream, {}, kPipe}},
      {"fifo", {PathKind::kStream, {}, kFifo}},
      {"./fifo", {PathKind::kStream, {}, kFifo}},
      {"a.txt", {PathKind::kRegularFile, {}, kFile}},
      {"./a.txt", {PathKind::kRegularFile, {}, kFile}},
      {"COM1", {PathKind::kStream, {}}},  // a system that tells no identity
  };
  struct Case {
    std::vector<std::string> inputs;
    std::string error;
  };
  // In the second case a.txt is a regular file and fifo appears only once, so /dev/stdin and
  // /proc/self/fd/0 are the first pair found and are named in input order. Inputs sharing kPipe,
  // the identity given to "-", are reported as standard input even without "-" among them. kFifo
  // is reported as a pipe or device. COM1 twice passes because it has no identity to compare.
  const std::vector<Case> cases = {
      {{"-", "/dev/stdin"}, "only one INPUT may be standard input: - and /dev/stdin both read it"},
      {{"a.txt", "/dev/stdin", "fifo", "/proc/self/fd/0"},
       "only one INPUT may be standard input: /dev/stdin and /proc/self/fd/0 both read it"},
      {{"/dev/stdin", "/dev/stdin"}, "only one INPUT may be standard input: /dev/stdin and /dev/stdin both read it"},
      {{"fifo", "-", "./fifo"}, "only one INPUT may read a pipe or device: fifo and ./fifo are the same one"},
      // A file is read anew by each name.
      {{"a.txt", "./a.txt", "-"}, ""},
      {{"-", "fifo", "COM1", "COM1"}, ""},
      {{"/dev/stdin"}, ""},
  };
  for (const Case& c : cases) {
    TypedEntries entries;
    // The entries are laid out as ParseCommandLine lays them out: the first input in input and the
    // others in more_inputs.
    entries.input = c.inputs.front();
    entries.more_inputs.assign(c.inputs.begin() + 1, c.inputs.end());
    EXPECT_EQ(StreamReadTwice(entries, files), c.error) << c.inputs.size() << " " << c.inputs.back();
  }
}

TEST(ParseCommandLine, ReadsThePointOptions) {
  // --columns here has six numbers: the first three are X, Y and Z and the last three R, G and B.
  // The = form and the spaced form are mixed freely.
  const CommandLine command =
      ParseCommandLine({"--thin", "0.5", "--keep=median", "--z-range", "-1.5,2e1", "--clip=0,-1,10,1", "--swap-xy",
                        "--columns", "3,4,5,7,8,9", "--skip-lines=2", "--name-column", "1000", "in.las", "out.txt"});
  ASSERT_EQ(command.error, "");
  const PointOptions& points = command.settings.points;
  EXPECT_EQ(TypedFor(command, kThinOption), "0.5");  // read by the start checks, as typed
  EXPECT_EQ(points.keep, KeepRule::kMedian);
  // "2e1" is read as the number 20.
  EXPECT_EQ(points.z_range, (std::array<double, 2>{-1.5, 20}));
  EXPECT_EQ(points.clip, (std::array<double, 4>{0, -1, 10, 1}));
  EXPECT_TRUE(points.swap_xy);
  EXPECT_EQ(points.xyz_columns, (std::array<std::size_t, 3>{3, 4, 5}));
  EXPECT_EQ(points.rgb_columns, (std::array<std::size_t, 3>{7, 8, 9}));
  EXPECT_EQ(points.skip_lines, 2u);
  EXPECT_EQ(points.name_column, 1000u);
  // Options of text columns were given (--columns, --skip-lines and --name-column here), so
  // text_options_given is set. --thin alone leaves it unset.
  EXPECT_TRUE(points.text_options_given);
  // Three columns: no colour fields.
  EXPECT_FALSE(ParseCommandLine({"--columns", "2,1,3", "a", "b"}).settings.points.rgb_columns);
  // The spelling "center" maps to kCentre as well as "centre".
  EXPECT_EQ(ParseCommandLine({"--thin", "1", "--keep", "center", "a", "b"}).settings.points.keep, KeepRule::kCentre);
  // Thinning, --z-range and --clip do not count as filters of LAS attributes.
  EXPECT_FALSE(points.FiltersLasAttributes());
}

TEST(ParseCommandLine, ReadsTheLasOptionsAndTheLabelsDecimals) {
  const CommandLine command = ParseCommandLine({"--classes", "2,9,3-5,255,0-0", "--returns=last", "--intensity",
                                                "10,65535", "--label-decimals", "x", "in.las", "out.txt"});
  ASSERT_EQ(command.error, "");
  const PointOptions& points = command.settings.points;
  ASSERT_TRUE(points.classes);
  // "3-5" sets classes 3, 4 and 5, and "0-0" sets class 0 alone. Duplicates and unsorted items
  // merge into one set, with 255 as the highest class allowed.
  EXPECT_EQ(*points.classes, std::bitset<256>().set(0).set(2).set(3).set(4).set(5).set(9).set(255));
  EXPECT_EQ(points.returns, ReturnRule::kLast);
  // 65535 is allowed as the maximum intensity, so the upper bound is inclusive.
  EXPECT_EQ(points.intensity, (std::array<std::uint16_t, 2>{10, 65535}));
  EXPECT_TRUE(points.FiltersLasAttributes());
  // Only LAS options were given, so the flag for text options stays false.
  EXPECT_FALSE(points.text_options_given);
  EXPECT_EQ(TypedFor(command, kLabelDecimalsOption), "x");  // read by the start checks, as typed
  EXPECT_EQ(ParseCommandLine({"--returns", "first", "a", "b"}).settings.points.returns, ReturnRule::kFirst);
  EXPECT_EQ(ParseCommandLine({"--returns", "single", "a", "b"}).settings.points.returns, ReturnRule::kSingle);
}

TEST(ParseCommandLine, RefusesAWrongPointOption) {
  // Each case gives the whole error text, which quotes the value as typed. --z-range refuses MIN
  // above MAX, a single number, a non-number, and 1e999, which is beyond the range of a double.
  // "--thin=" with an empty value gets its own message, unlike --scale, which keeps "" as typed.
  // --keep is refused unless --thin is given too.
  const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
      {{"--thin", "1", "--keep", "middle", "a", "b"}, "--keep 'middle' is none of centre, lowest, highest, median, first"},
      {{"--z-range", "5,1", "a", "b"}, "--z-range '5,1' is not MIN,MAX: two numbers, MIN not above MAX"},
      {{"--z-range", "1", "a", "b"}, "--z-range '1' is not MIN,MAX: two numbers, MIN not above MAX"},
      {{"--z-range", "1,x", "a", "b"}, "--z-range '1,x' is not MIN,MAX: two numbers, MIN not above MAX"},
      {{"--z-range", "1,1e999", "a", "b"}, "--z-range '1,1e999' is not MIN,MAX: two numbers, MIN not above MAX"},
      {{"--clip", "0,0,1", "a", "b"},
       "--clip '0,0,1' is not XMIN,YMIN,XMAX,YMAX: four numbers, each minimum not above its maximum"},
      {{"--clip", "0,2,1,1", "a", "b"},
       "--clip '0,2,1,1' is not XMIN,YMIN,XMAX,YMAX: four numbers, each minimum not above its maximum"},
      {{"--columns", "0,1,2", "a", "b"}, "--columns '0,1,2' is not X,Y,Z or X,Y,Z,R,G,B: field numbers from 1 to 1000"},
      {{"--columns", "1,2", "a", "b"}, "--columns '1,2' is not X,Y,Z or X,Y,Z,R,G,B: field numbers from 1 to 1000"},
      {{"--columns", "1,2,3,4", "a", "b"}, "--columns '1,2,3,4' is not X,Y,Z or X,Y,Z,R,G,B: field numbers from 1 to 1000"},
      {{"--columns", "1,2,1001", "a", "b"}, "--columns '1,2,1001' is not X,Y,Z or X,Y,Z,R,G,B: field numbers from 1 to 1000"},
      {{"--columns", "1,,3", "a", "b"}, "--columns '1,,3' is not X,Y,Z or X,Y,Z,R,G,B: field numbers from 1 to 1000"},
      {{"--skip-lines", "-1", "a", "b"}, "--skip-lines '-1' is not a number of lines"},
      {{"--skip-lines", "", "a", "b"}, "--skip-lines '' is not a number of lines"},
      {{"--name-column", "0", "a", "b"}, "--name-column '0' is not a field number from 1 to 1000"},
      {{"--name-column", "1001", "a", "b"}, "--name-column '1001' is not a field number from 1 to 1000"},
      {{"--name-column", "1,2", "a", "b"}, "--name-column '1,2' is not a field number from 1 to 1000"},
      {{"--swap-xy=1", "a", "b"}, "option '--swap-xy' takes no value"},
      {{"a", "b", "--thin"}, "option '--thin' needs a value"},
      {{"--thin=", "a", "b"}, "--thin needs a cell size"},
      {{"--keep", "lowest", "a", "b"}, "--keep chooses the point of a --thin cell: give --thin too"},
  };
  for (const auto& [arguments, error] : cases) EXPECT_EQ(ParseCommandLine(arguments).error, error);
  // Empty items, a trailing or leading comma, reversed ranges, 256, signs, spaces and decimals
  // each make the whole list refused.
  for (const std::string classes : {"", "2,", ",2", "5-3", "256", "0-256", "a", "-1", "2-", "1,,2", " 2", "+2", "2.0"}) {
    EXPECT_EQ(ParseCommandLine({"--classes", classes, "a", "b"}).error,
              "--classes '" + classes + "' is not a list of classes from 0 to 255 and ranges of them, such as 2,9 or 3-5");
  }
  EXPECT_EQ(ParseCommandLine({"--returns", "both", "a", "b"}).error, "--returns 'both' is none of first, last, single");
  // Intensity needs exactly two decimal whole numbers from 0 to 65535 with MIN not above MAX, so
  // "0x10", a missing half, or three numbers are all refused.
  for (const std::string range : {"", "1", "5,1", "0,65536", "-1,3", "1,2,3", "1,", ",1", "0x10,20"}) {
    EXPECT_EQ(ParseCommandLine({"--intensity", range, "a", "b"}).error,
              "--intensity '" + range + "' is not MIN,MAX: two whole numbers from 0 to 65535, MIN not above MAX");
  }
}

TEST(ParseCommandLine, ReadsTheKindOfDrawingFileAndItsDxfOptions) {
  const CommandLine defaults = ParseCommandLine({"a", "b.dxf"});
  EXPECT_EQ(defaults.settings.output_kind, nullptr);  // OUTPUT's name decides
  EXPECT_EQ(kDxfVersionOption.default_text, "R12");
  EXPECT_EQ(TypedFor(defaults, kTextHeightOption), "(none)");  // the radius
  // With --format dxf, "-" can still be OUTPUT, since the kind no longer comes from the name.
  const CommandLine dxf = ParseCommandLine({"--format", "dxf", "--dxf-version=R2004", "--text-height", "2.5", "a", "-"});
  ASSERT_EQ(dxf.error, "");
  EXPECT_EQ(dxf.settings.output_kind, OutputKindNamed("dxf"));
  EXPECT_EQ(*dxf.settings.stage_values.Find<DxfVersion>(kDxfVersionOption), DxfVersion::kR2004);
  EXPECT_EQ(TypedFor(dxf, kTextHeightOption), "2.5");  // read by the start checks, as typed
  // --format=commands picks the first row of OutputKinds, even when OUTPUT ends in .dxf.
  EXPECT_EQ(ParseCommandLine({"--format=commands", "a", "b.dxf"}).settings.output_kind, &OutputKinds().front());
  EXPECT_EQ(*ParseCommandLine({"--dxf-version", "R2000", "a", "b"}).settings.stage_values.Find<DxfVersion>(kDxfVersionOption),
            DxfVersion::kR2000);
  // Format names must match exactly, so "DXF" is refused. Only three DXF versions are offered, and
  // "12" without the R is refused.
  const std::vector<std::pair<std::vector<std::string>, std::string>> wrong = {
      {{"--format", "svg", "a", "b"}, "--format 'svg' is none of commands, dxf"},
      {{"--format", "DXF", "a", "b"}, "--format 'DXF' is none of commands, dxf"},
      {{"--dxf-version", "R2007", "a", "b"}, "--dxf-version 'R2007' is none of R12, R2000, R2004"},
      {{"--dxf-version", "12", "a", "b"}, "--dxf-version '12' is none of R12, R2000, R2004"},
      {{"--text-height=", "a", "b"}, "--text-height needs a height"},
  };
  for (const auto& [arguments, error] : wrong) EXPECT_EQ(ParseCommandLine(arguments).error, error);
}

// The outcome of a run that succeeded with `summary`.
RunOutcome Converted(const RunSummary& summary, std::uint64_t lines = 0) { return {RunFailure::kNone, lines, "", summary}; }

TEST(SummaryLines, CountsInWordsAndGivesTheRangeOnceAPointWasWritten) {
  RunSummary summary;
  // With no point written, the range line is left out and the three count lines still appear.
  EXPECT_EQ(SummaryLines(Converted(summary)), (std::vector<std::string>{
                                       "0 points written, 0 colour lines",
                                       "0 lines skipped (fewer than three fields)",
                                       "0 coordinate fields were no number and read as 0",
                                   }));
  summary = {.points = 1,
             .skipped_lines = 1,
             .colour_lines = 1,
             .coordinates_read_as_zero = 1,
             .first_line_read_as_zero = 7,
             .least = {-0.0000001, 1e18, 2},
             .greatest = {-0.0000001, 1e18, 2.5},
             .input_notes = {}};
  EXPECT_EQ(SummaryLines(Converted(summary, 2)), (std::vector<std::string>{
                                       "1 point written, 1 colour line",
                                       "1 line skipped (fewer than three fields)",
                                       "1 coordinate field was no number and read as 0, the first in line 7",
                                       "scaled X from 0.000000 to 0.000000, Y from 1E18 to 1E18, Z from 2.000000 to 2.500000",
                                   }));
}

TEST(SummaryLines, NamesTheFormatOfADrawingFileOtherThanTheDrawingCommandFile) {
  // A summary that names a format replaces the colour-line count with "as" followed by the format.
  const std::vector<std::string> lines = SummaryLines(Converted({.points = 2, .format = "DXF R2000"}, 2));
  EXPECT_EQ(lines.front(), "2 points written as DXF R2000");
  // A failure outranks the format: the first line then says nothing was written.
  EXPECT_EQ(SummaryLines({RunFailure::kWriteOutput, 1, "", {.format = "DXF R12"}}).front(),
            "nothing written: the conversion failed");
}

TEST(SummaryLines, SaysWhatTheOptionsInUseDidAndWhatTheReaderSays) {
  PointOptions options;
  options.thin_cell = 0.5;
  options.z_range = {{0, 1}};
  options.clip = {{0, 0, 1, 1}};
  // The dropped counts are kept per filter row and reported in that order.
  const RunSummary las{.points = 2,
                       .points_read = 9,
                       .dropped = {{testing::FilterRowOf("outside --z-range"), 3}, {testing::FilterRowOf("outside --clip"), 1}},
                       .cells = 2,
                       .input_kind = &kLasInput,
                       .input_notes = {"LAS 1.2, point format 2: 8-bit colour, taken as it is"}};
  // For a LAS input, the lines about skipped lines and zero fields are left out. In their place
  // come the points read with each drop, the thinning cell as typed ("0.5") with its cell count,
  // the input kind and the reader's notes.
  EXPECT_EQ(SummaryLines(Converted(las, 9), options, "0.5"), (std::vector<std::string>{
                                            "2 points written, 0 colour lines",
                                            "scaled X from 0.000000 to 0.000000, Y from 0.000000 to 0.000000, Z from 0.000000 to 0.000000",
                                            "9 points read, 3 dropped outside --z-range, 1 dropped outside --clip",
                                            "thinned on cells of 0.5: 2 cells, a point kept in each",
                                            "read as a LAS file",
                                            "LAS 1.2, point format 2: 8-bit colour, taken as it is",
                                        }));
  // With --columns given, skipped lines are described as lacking the X, Y and Z fields. Header
  // lines skipped by --skip-lines are counted too.
  PointOptions columns;
  columns.skip_lines = 1;
  columns.xyz_columns = {2, 3, 4};
  const RunSummary text{.header_lines = 1, .input_notes = {}};
  EXPECT_EQ(SummaryLines(Converted(text), columns), (std::vector<std::string>{
                                             "0 points written, 0 colour lines",
                                             "0 lines skipped (without the fields of X, Y and Z)",
                                             "0 coordinate fields were no number and read as 0",
                                             "1 header line skipped",
                                         }));
}

// The classes a LAS file holds, in --verbose; that --classes kept none of
// them, also unasked.
TEST(SummaryLines, ListsThePointsOfEachClassAndTellsUnaskedWhenTheClassesKeptNone) {
  // A --classes drop count of 0 still has its row in dropped, yet no drop line is reported,
  // because the filter dropped nothing.
  RunSummary las{.points = 3, .points_read = 3, .dropped = {{testing::FilterRowOf("outside --classes"), 0}}, .input_kind = &kLasInput,
                 .input_notes = {"LAS 1.2, point format 1: no colour, points take the default colour"}};
  las.classes = {{1, 83893}, {2, 26107}};
  PointOptions options;
  options.classes = std::bitset<256>().set(2);
  const std::vector<std::string> lines = SummaryLines(Converted(las, 3), options);
  EXPECT_EQ(std::vector<std::string>(lines.end() - 2, lines.end()),
            (std::vector<std::string>{"LAS 1.2, point format 1: no colour, points take the default colour",
                                      "class 1: 83893; class 2: 26107"}));
  // Points were written, so nothing is noticed unasked even though --classes is in use.
  EXPECT_EQ(NoticeLines(Converted(las, 3), options), std::vector<std::string>{});

  las.points = 0;
  las.dropped = {{testing::FilterRowOf("outside --classes"), 3}};
  las.no_point_of_classes = true;
  // With no_point_of_classes set, the notice lists the classes the file holds, taken from
  // las.classes, so the user can see which ones to ask for.
  const std::string none = "--classes keeps no point: the file holds class 1: 83893; class 2: 26107";
  EXPECT_EQ(NoticeLines(Converted(las, 3), options),
            (std::vector<std::string>{none, "no point written from the 3 points read"}));
  // Under --verbose the notices follow the summary lines, and the class counts line is replaced by
  // the notice that already names them.
  EXPECT_EQ(SummaryLines(Converted(las, 3), options), (std::vector<std::string>{
                                                         "0 points written, 0 colour lines",
                                                         "3 points read, 3 dropped outside --classes",
                                                         "read as a LAS file",
                                                         "LAS 1.2, point format 1: no colour, points take the default colour",
                                                         none,
                                                         "no point written from the 3 points read",
                                                     }));
}

TEST(SummaryLines, SaysNothingWasWrittenAfterAFailure) {
  const RunOutcome failed{RunFailure::kWriteOutput, 10, "out.txt: No space left on device",
                          {.points = 10, .colour_lines = 1, .least = {1, 2, 3}, .greatest = {4, 5, 6}}};
  // After a failure, the summary's ten points, colour line and range are not reported; only the
  // first line changes and the count lines stay.
  EXPECT_EQ(SummaryLines(failed), (std::vector<std::string>{
                                      "nothing written: the conversion failed",
                                      "0 lines skipped (fewer than three fields)",
                                      "0 coordinate fields were no number and read as 0",
                                  }));
  // A failed run gives no notices.
  EXPECT_EQ(NoticeLines(failed), std::vector<std::string>{});
}

TEST(NoticeLines, TellUnaskedWhatTheRunPassedOverOrReadOtherwise) {
  PointOptions columns;
  // Column 9 for Z explains why lines lack fields, so the skipped lines are noticed unasked.
  // Without --columns, only the lack of any point is noticed.
  columns.xyz_columns = {1, 2, 9};
  const RunOutcome text{RunFailure::kNone, 3, "", {.skipped_lines = 3}};
  const std::vector<std::string> no_point_of_text = {
      "3 lines skipped (without the fields of X, Y and Z)",
      "no point written from the 3 lines read",
  };
  EXPECT_EQ(NoticeLines(text, columns), no_point_of_text);
  EXPECT_EQ(NoticeLines(text), std::vector<std::string>{"no point written from the 3 lines read"});
  // Lines of fewer than three fields are the rules' way, said only when asked.
  EXPECT_EQ(NoticeLines({RunFailure::kNone, 3, "", {.points = 1, .skipped_lines = 2}}), std::vector<std::string>{});

  const RunOutcome survey{RunFailure::kNone, 9, "",
                          {.points = 1, .input_kind = &kSimaInput, .records_skipped = 7,
                           .input_notices = {"SIMA: 7 A01 records without Z skipped, the first in line 2"},
                           .colours_not_components = 2, .first_line_colour_not_component = 4}};
  EXPECT_EQ(NoticeLines(survey), (std::vector<std::string>{
                                     "SIMA: 7 A01 records without Z skipped, the first in line 2",
                                     "2 points with a red, green or blue field that is no whole number from 0 to 255 "
                                     "(read as 0, or beyond 0..255 and so the default colour), the first in line 4",
                                 }));
  // An input that counts points says "points read" instead of "lines read".
  EXPECT_EQ(NoticeLines({RunFailure::kNone, 20000, "", {.input_kind = &kLasInput}}),
            std::vector<std::string>{"no point written from the 20000 points read"});
  EXPECT_EQ(NoticeLines({RunFailure::kNone, 0, "", {}}), std::vector<std::string>{});  // an empty file
}

TEST(SummaryLines, NameTheKindOfTheInputByItsRow) {
  // A row made here shows that the kind's name fills "read as a ... file", and counts_points makes
  // its records count as points.
  const InputKind xyz{.name = "XYZ", .recognises = nullptr, .make = nullptr, .dialog_group = "", .patterns = {},
                      .counts_points = true, .northing_first = false};
  EXPECT_EQ(SummaryLines(Converted({.points = 1, .input_kind = &xyz}, 1)),
            (std::vector<std::string>{"1 point written, 0 colour lines",
                                      "scaled X from 0.000000 to 0.000000, Y from 0.000000 to 0.000000, Z from "
                                      "0.000000 to 0.000000",
                                      "read as a XYZ file"}));
  EXPECT_EQ(NoticeLines({RunFailure::kNone, 5, "", {.input_kind = &xyz}}),
            std::vector<std::string>{"no point written from the 5 points read"});
}

TEST(SummaryLines, NameEachOfSeveralInputsAndTheLinesWithinThem) {
  // A text file of 3 lines, a LAS file of 4 points, a text file of 5 lines.
  const RunSummary tiles{
      .points = 1,
      .coordinates_read_as_zero = 2,
      .first_line_read_as_zero = 10,
      .input_notices = {"b.las: LAS: 1 point skipped"},
      .colours_not_components = 1,
      .first_line_colour_not_component = 3,
      .inputs = {{"a.txt", &kTextInput, 0, {}, false},
                 {"b.las", &kLasInput, 3, {"LAS 1.2, point format 1: no colour", "second note"}, false},
                 {"c.txt", &kTextInput, 7, {}, true}},
  };
  EXPECT_EQ(SummaryLines(Converted(tiles, 12)), (std::vector<std::string>{
                                            "1 point written, 0 colour lines",
                                            "0 lines skipped (fewer than three fields)",
                                            "2 coordinate fields were no number and read as 0, the first in line 3 of c.txt",
                                            "1 point with a red, green or blue field that is no whole number from 0 to 255 (read as 0, or beyond 0..255 and so the default colour), the first in line 3 of a.txt",
                                            "scaled X from 0.000000 to 0.000000, Y from 0.000000 to 0.000000, Z from 0.000000 to 0.000000",
                                            "a.txt: read as a text file, 3 lines",
                                            "b.las: read as a LAS file, 4 points; LAS 1.2, point format 1: no colour; second note",
                                            "c.txt: read as a text file, 5 lines",
                                            "b.las: LAS: 1 point skipped",
                                        }));
  // Nothing written from inputs of lines and points alike: records.
  EXPECT_EQ(NoticeLines(Converted({.inputs = tiles.inputs}, 12)),
            std::vector<std::string>{"no point written from the 12 records read"});
  // Offsets 0 and 4 out of 6 give 4 and 2 points. Both inputs count points, so the notice says
  // "points read".
  const RunSummary points{.inputs = {{"a.las", &kLasInput, 0, {}, false}, {"b.ply", &kPlyInput, 4, {}, false}}};
  EXPECT_EQ(SummaryLines(Converted(points, 6)), (std::vector<std::string>{
                                             "0 points written, 0 colour lines",
                                             "a.las: read as a LAS file, 4 points",
                                             "b.ply: read as a PLY file, 2 points",
                                             "no point written from the 6 points read",
                                         }));
}

TEST(ParseCommandLine, RecordsWhichOptionsWereGivenWhateverTheirValues) {
  // given records each option's main name in command-line order: "--color" is recorded as
  // "--colour", and "--skip-lines=0" counts as given even with a default value.
  const CommandLine command = ParseCommandLine({"--columns", "1,2,3", "--color=#000000", "--skip-lines=0", "a", "b"});
  EXPECT_EQ(command.given, (std::vector<std::string>{"--columns", "--colour", "--skip-lines"}));
  EXPECT_TRUE(command.settings.points.text_options_given);
  EXPECT_FALSE(ParseCommandLine({"--thin", "1", "a", "b"}).settings.points.text_options_given);
}

// roff's way of writing `text`: a minus sign as "\-".
std::string Roff(std::string_view text) {
  std::string roff;
  // Each minus becomes "\-" because the manual's roff source writes option names that way, and a
  // plain search would otherwise miss them.
  for (const char c : text) roff += c == '-' ? std::string("\\-") : std::string(1, c);
  return roff;
}

TEST(Options, EachIsInTheHelpAndTheManualAndTakesAValueOrNone) {
  const std::string help = OptionsHelp();
  // PTCONV_MANUAL gives the manual's path; an empty read would make every lookup below fail, so
  // the test stops there.
  const std::string manual = testing::ReadFile(PTCONV_MANUAL);
  ASSERT_FALSE(manual.empty());
  for (const OptionRow* row : CommandLineOptions()) {
    const OptionRow& option = *row;
    // An option may have a second spelling (such as --color), and both must appear and parse; an
    // empty spelling means there is none.
    for (const std::string_view written : {option.name, option.spelling}) {
      if (written.empty()) continue;
      EXPECT_NE(help.find(written), std::string::npos) << written;
      EXPECT_NE(manual.find(Roff(written)), std::string::npos) << written << " is not in the manual";
      const CommandLine command = ParseCommandLine({std::string(written), "x", "a", "b"});
      // An option with no value text and no choices is a flag, so "=x" is refused. Any other
      // option given last without its value is refused.
      if (option.value.empty() && option.choices == nullptr) {
        EXPECT_EQ(ParseCommandLine({std::string(written) + "=x", "a", "b"}).error,
                  "option '" + std::string(written) + "' takes no value");
      } else {
        EXPECT_EQ(ParseCommandLine({"a", "b", std::string(written)}).error,
                  "option '" + std::string(written) + "' needs a value");
      }
      // Whichever spelling is typed, given records the option's main name.
      EXPECT_EQ(command.given.front(), option.name) << written;
    }
  }
}

TEST(Options, HelpPutsTheTextAtItsColumnAndLongSynopsesOnALineOfTheirOwn) {
  const std::string help = OptionsHelp();
  // Help text starts after 21 characters: two spaces, "--radius R" and nine more spaces. A
  // synopsis too long for that column, such as --clip's, takes a line of its own, and its text
  // follows on the next line after 21 spaces.
  EXPECT_NE(help.find("\n  --radius R         circle radius, at least 0.001 (default 1)\n"), std::string::npos);
  EXPECT_NE(help.find("\n  --clip XMIN,YMIN,XMAX,YMAX\n                     drop the points outside"), std::string::npos);
  EXPECT_NE(help.find("\n\nPoints (in the file's units, before the scale; X and Y as drawn):\n  --thin CELL "),
            std::string::npos);
  EXPECT_NE(help.find("\n  -h, --help         print this help\n"), std::string::npos);
  EXPECT_TRUE(help.starts_with("  --colour #RRGGBB or R,G,B (also --color)\n                     colour of points"));
}

TEST(ParseColour, ReadsHexadecimalOrDecimalComponents) {
  // With red in the low byte, #FF0000 gives 255, #0000ff gives 0xFF0000 (16711680), and 0,255,0
  // gives 0xFF00 (65280). Lowercase hexadecimal is accepted.
  EXPECT_EQ(ParseColour("#FF0000"), 255);
  EXPECT_EQ(ParseColour("#0000ff"), 16711680);
  EXPECT_EQ(ParseColour("0,255,0"), 65280);
  EXPECT_EQ(ParseColour("255,255,255"), 16777215);
  // Any malformed text gives -1: too few hex digits, a non-hex digit, a component outside 0 to
  // 255, a sign, a space, the wrong count of components, or empty text.
  for (const std::string text : {"#FF00", "#GG0000", "256,0,0", "-1,0,0", "1,2", "1,2,3,4", "+1,0,0", " 1,0,0", ""}) {
    EXPECT_EQ(ParseColour(text), -1) << text;
  }
}

}  // namespace
}  // namespace ptconv::cli
