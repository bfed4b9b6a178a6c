#include "cli/command_line.h"

#include <gtest/gtest.h>

#include "cli/summary.h"

namespace ptconv::cli {
namespace {

TEST(ParseCommandLine, TakesOptionsWithTheirValuesAndTwoPaths) {
  const CommandLine command =
      ParseCommandLine({"--colour", "#00FF80", "--radius=-1", "--scale", "", "--verbose", "in.txt", "-"});
  EXPECT_EQ(command.error, "");
  EXPECT_EQ(command.entries.colour, 0x80FF00);
  EXPECT_EQ(command.entries.radius, "-1");
  EXPECT_EQ(command.entries.scale, "");
  EXPECT_TRUE(command.verbose);
  EXPECT_EQ(command.entries.input, "in.txt");
  EXPECT_EQ(command.entries.output, "-");

  const CommandLine defaults = ParseCommandLine({"--", "--in", "out"});
  EXPECT_EQ(defaults.error, "");
  EXPECT_EQ(defaults.entries.colour, 255);
  EXPECT_EQ(defaults.entries.radius, "1");
  EXPECT_EQ(defaults.entries.scale, "1");
  EXPECT_EQ(defaults.entries.input, "--in");
}

TEST(ParseCommandLine, NamesWhatIsWrong) {
  struct Case {
    std::vector<std::string> arguments;
    std::string error;
  };
  const std::vector<Case> cases = {
      {{}, "INPUT and OUTPUT are needed"},
      {{"a"}, "INPUT and OUTPUT are needed"},
      {{"a", "b", "c"}, "only INPUT and OUTPUT may be given"},
      {{"--size", "a", "b"}, "unknown option '--size'"},
      {{"-r", "a", "b"}, "unknown option '-r'"},
      {{"a", "b", "--radius"}, "option '--radius' needs a value"},
      {{"--verbose=yes", "a", "b"}, "option '--verbose' takes no value"},
      {{"--colour", "red", "a", "b"}, "colour 'red' is neither #RRGGBB nor R,G,B with each from 0 to 255"},
  };
  for (const Case& c : cases) EXPECT_EQ(ParseCommandLine(c.arguments).error, c.error);
}

TEST(SummaryLines, CountsInWordsAndGivesTheRangeOnceAPointWasWritten) {
  RunSummary summary;
  EXPECT_EQ(SummaryLines(summary), (std::vector<std::string>{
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
  EXPECT_EQ(SummaryLines(summary), (std::vector<std::string>{
                                       "1 point written, 1 colour line",
                                       "1 line skipped (fewer than three fields)",
                                       "1 coordinate field was no number and read as 0, the first in line 7",
                                       "scaled X from 0.000000 to 0.000000, Y from 1E18 to 1E18, Z from 2.000000 to 2.500000",
                                   }));
}

TEST(ParseColour, ReadsHexadecimalOrDecimalComponents) {
  EXPECT_EQ(ParseColour("#FF0000"), 255);
  EXPECT_EQ(ParseColour("#0000ff"), 16711680);
  EXPECT_EQ(ParseColour("0,255,0"), 65280);
  EXPECT_EQ(ParseColour("255,255,255"), 16777215);
  for (const std::string text : {"#FF00", "#GG0000", "256,0,0", "-1,0,0", "1,2", "1,2,3,4", "+1,0,0", " 1,0,0", ""}) {
    EXPECT_EQ(ParseColour(text), -1) << text;
  }
}

}  // namespace
}  // namespace ptconv::cli
