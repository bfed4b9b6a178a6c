#include "cli/command_line.h"

#include <sys/wait.h>

#include <gtest/gtest.h>

#include <cstdlib>

#include "temp_folder.h"

namespace ptconv::cli {
namespace {

using testing::ReadFile;
using testing::WriteFile;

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

TEST(ParseColour, ReadsHexadecimalOrDecimalComponents) {
  EXPECT_EQ(ParseColour("#FF0000"), 255);
  EXPECT_EQ(ParseColour("#0000ff"), 16711680);
  EXPECT_EQ(ParseColour("0,255,0"), 65280);
  EXPECT_EQ(ParseColour("255,255,255"), 16777215);
  for (const std::string text : {"#FF00", "#GG0000", "256,0,0", "-1,0,0", "1,2", "1,2,3,4", "+1,0,0", " 1,0,0", ""}) {
    EXPECT_EQ(ParseColour(text), -1) << text;
  }
}

// The batch converter as a user runs it.
struct Result {
  int status;
  std::string out, err;
};

class BatchConverter : public ::testing::Test {
 protected:
  Result Run(const std::string& arguments) {
    const std::string command = std::string(PTCONV_CLI) + " " + arguments + " >" + folder_ / "stdout" + " 2>" +
                                folder_ / "stderr" + " </dev/null";
    const int status = std::system(command.c_str());
    return {WEXITSTATUS(status), ReadFile(folder_ / "stdout"), ReadFile(folder_ / "stderr")};
  }

  testing::TempFolder folder_;
  const std::string input_ = folder_ / "in.txt";
  const std::string hint_ = "Try 'ptconv-cli --help' for more information.\n";
};

TEST_F(BatchConverter, ConvertsToAFileOrStandardOutput) {
  WriteFile(input_, "1.5,2,3\r\n4 5 6 0 0 255\r\n");
  const std::string expected = ReadFile(std::string(PTCONV_FIXTURES) + "/sample.expected");
  const Result to_file = Run("--radius 0.5 --scale=2 " + input_ + " " + folder_ / "out.txt");
  EXPECT_EQ(to_file.status, 0);
  EXPECT_EQ(to_file.out, "");
  EXPECT_EQ(to_file.err, "");
  EXPECT_EQ(ReadFile(folder_ / "out.txt"), expected);

  const Result to_stdout = Run("--verbose --colour 255,0,0 --radius 0.5 --scale 2 " + input_ + " -");
  EXPECT_EQ(to_stdout.status, 0);
  EXPECT_EQ(to_stdout.out, expected);
  EXPECT_EQ(to_stdout.err, "完了 (2)\n");
}

TEST_F(BatchConverter, ExitsWithTwoAndTheMessageForAWrongEntry) {
  WriteFile(input_, "1 2 3\n");
  const std::string out = folder_ / "out.txt";
  struct Case {
    std::string arguments, message;
  };
  const std::vector<Case> cases = {
      {folder_ / "missing.txt " + out, "入力ファイルが存在しません　指示して下さい"},
      {"'' " + out, "入力ファイルを指示して下さい"},
      {input_ + " ''", "出力ファイルを指示して下さい"},
      {"--radius '' " + input_ + " " + out, "円半径を指示して下さい"},
      {"--radius=-1 " + input_ + " " + out, "円半径を指示して下さい(0.001以上)"},
      {"--scale 0.000001 " + input_ + " " + out, "倍率を指示して下さい"},
      {"--scale 1e400 " + input_ + " " + out, "浮動小数点数のオーバーフロー"},
      {input_, "INPUT and OUTPUT are needed"},
  };
  for (const Case& c : cases) {
    const Result result = Run(c.arguments);
    EXPECT_EQ(result.status, 2) << c.arguments;
    EXPECT_EQ(result.err, "ptconv-cli: " + c.message + "\n" + hint_) << c.arguments;
  }
  EXPECT_FALSE(std::filesystem::exists(out));
}

TEST_F(BatchConverter, ExitsWithOneAndLeavesNothingWhenTheRunFails) {
  WriteFile(input_, "1 2 3\n1e400 0 0\n");
  const Result overflow = Run(input_ + " " + folder_ / "out.txt");
  EXPECT_EQ(overflow.status, 1);
  EXPECT_EQ(overflow.err, "失敗 (2)：浮動小数点数のオーバーフロー\n");
  EXPECT_FALSE(std::filesystem::exists(folder_ / "out.txt"));

  const Result into_itself = Run(input_ + " " + input_);
  EXPECT_EQ(into_itself.status, 1);
  EXPECT_EQ(into_itself.err, "失敗 (0)：出力ファイルを作成できません\n");
  EXPECT_EQ(ReadFile(input_), "1 2 3\n1e400 0 0\n");
}

TEST_F(BatchConverter, RefusesToAppendTheOutputToItsOwnInput) {
  WriteFile(input_, "1 2 3\n");
  const std::string command = std::string(PTCONV_CLI) + " " + input_ + " - >>" + input_ + " 2>/dev/null";
  EXPECT_EQ(WEXITSTATUS(std::system(command.c_str())), 1);
  EXPECT_EQ(ReadFile(input_), "1 2 3\n");
}

TEST_F(BatchConverter, PrintsHelpAndVersion) {
  const Result help = Run("--help");
  EXPECT_EQ(help.status, 0);
  EXPECT_TRUE(help.out.starts_with("Usage: ptconv-cli [OPTION]... INPUT OUTPUT\n"));
  const Result version = Run("--version");
  EXPECT_EQ(version.status, 0);
  EXPECT_TRUE(version.out.starts_with("ptconv-cli "));
}

}  // namespace
}  // namespace ptconv::cli
