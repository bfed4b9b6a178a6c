// The batch converter as a user runs it on POSIX: exit statuses, messages,
// signals and simultaneous starts.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <string>

#include "convert/filter/filters.h"
#include "eventually.h"
#include "las_writer.h"
#include "numbers_as_n.h"
#include "repeated_points.h"
#include "wrong_entries.h"
#include "temp_folder.h"

namespace ptconv::cli {
namespace {

using testing::Eventually;
using testing::ReadFile;
using testing::WriteFile;

// One run of the converter: its exit code, and everything it wrote to standard output and to
// standard error.
struct Result {
  int status;
  std::string out, err;
};

// Each test gets a fresh TempFolder. After the first Run call the folder also holds the files
// "stdout" and "stderr", so tests that count the folder's entries include those two files.
class BatchConverter : public ::testing::Test {
 protected:
  // Builds one shell command. The arguments are pasted in unquoted, so a caller whose paths or
  // values hold spaces or are empty quotes them itself. Standard input defaults to /dev/null, so
  // no run waits on the test's terminal. Both output streams go to files in the folder, and each
  // call overwrites them.
  Result Run(const std::string& arguments, const std::string& standard_input = "/dev/null") {
    const std::string command = std::string(PTCONV_CLI) + " " + arguments + " >" + folder_ / "stdout" + " 2>" +
                                folder_ / "stderr" + " <" + standard_input;
    // Only the exit code is kept, through WEXITSTATUS. Tests that must tell a normal exit from a
    // death by signal call std::system or waitpid themselves and check WIFEXITED.
    const int status = std::system(command.c_str());
    return {WEXITSTATUS(status), ReadFile(folder_ / "stdout"), ReadFile(folder_ / "stderr")};
  }

  // Declared before the paths below it because members are initialised in declaration order, and
  // those paths are built from folder_.
  testing::TempFolder folder_;
  const std::string input_ = folder_ / "in.txt";
  // Expected only after a mistake in the command line itself. Failures of files or values end
  // without it.
  const std::string hint_ = "Try 'ptconv-cli --help' for more information.\n";
};

// The same two lines are converted three ways. One line is comma-separated, the other
// space-separated with a colour, and both end in CRLF. Every way must give the fixture's bytes.
TEST_F(BatchConverter, ConvertsToAFileOrStandardOutput) {
  WriteFile(input_, "1.5,2,3\r\n4 5 6 0 0 255\r\n");
  const std::string expected = ReadFile(std::string(PTCONV_FIXTURES) + "/sample.expected");
  // The option forms "--scale=2" and "--scale 2" are both accepted and give identical output.
  const Result to_file = Run("--radius 0.5 --scale=2 " + input_ + " " + folder_ / "out.txt");
  EXPECT_EQ(to_file.status, 0);
  EXPECT_EQ(to_file.out, "");
  EXPECT_EQ(to_file.err, "");
  EXPECT_EQ(ReadFile(folder_ / "out.txt"), expected);

  const Result to_stdout = Run("--verbose --color 255,0,0 --radius 0.5 --scale 2 " + input_ + " -");
  EXPECT_EQ(to_stdout.status, 0);
  EXPECT_EQ(to_stdout.out, expected);
  // The verbose summary goes to standard error, so standard output carries only the drawing. The
  // scaled ranges are the input ranges times 2. X runs 1.5..4 and becomes 3..8, Y runs 2..5 and
  // becomes 4..10, Z runs 3..6 and becomes 6..12.
  EXPECT_EQ(to_stdout.err,
            "ptconv-cli: 完了 (2)\n"
            "ptconv-cli: 2 points written, 2 colour lines\n"
            "ptconv-cli: 0 lines skipped (fewer than three fields)\n"
            "ptconv-cli: 0 coordinate fields were no number and read as 0\n"
            "ptconv-cli: scaled X from 3.000000 to 8.000000, Y from 4.000000 to 10.000000, Z from 6.000000 to 12.000000\n");

  // The first "-" reads standard input, fed here from the input file, and the second writes to
  // standard output.
  const Result from_stdin = Run("--radius 0.5 --scale 2 - -", input_);
  EXPECT_EQ(from_stdin.status, 0);
  EXPECT_EQ(from_stdin.out, expected);
  EXPECT_EQ(from_stdin.err, "");
}

// The output name alone selects DXF, with an upper-case extension here and a lower-case one
// further down.
TEST_F(BatchConverter, WritesDxfForAnOutputNamedSoOrAsTheFormatSays) {
  WriteFile(input_, "1.5,2,3\r\n4 5 6 0 0 255\r\n");
  const Result named = Run("--radius 0.5 --scale 2 " + input_ + " " + folder_ / "plan.DXF");
  EXPECT_EQ(named.status, 0);
  EXPECT_EQ(named.err, "");
  const std::string dxf = ReadFile(folder_ / "plan.DXF");
  // DXF text is pairs of group code and value, each on its own CRLF-ended line. The file must open
  // with the header section and end with the end-of-file marker.
  EXPECT_TRUE(dxf.starts_with("0\r\nSECTION\r\n2\r\nHEADER\r\n9\r\n$ACADVER\r\n1\r\nAC1009\r\n")) << dxf;
  EXPECT_TRUE(dxf.ends_with("0\r\nENDSEC\r\n0\r\nEOF\r\n"));

  const Result to_stdout = Run("--verbose --format dxf --radius 0.5 --scale 2 " + input_ + " -");
  EXPECT_EQ(to_stdout.status, 0);
  EXPECT_EQ(to_stdout.out, dxf);
  EXPECT_EQ(to_stdout.err,
            "ptconv-cli: 完了 (2)：DXF R12\n"
            "ptconv-cli: 2 points written as DXF R12\n"
            "ptconv-cli: 0 lines skipped (fewer than three fields)\n"
            "ptconv-cli: 0 coordinate fields were no number and read as 0\n"
            "ptconv-cli: scaled X from 3.000000 to 8.000000, Y from 4.000000 to 10.000000, Z from 6.000000 to 12.000000\n");
  // No --scale here, so the first point's Z stays 3. Its label text "3.000000" must follow group
  // code 40 with the requested height 2.
  const Result r2004 = Run("--format=dxf --dxf-version R2004 --text-height 2 " + input_ + " -");
  EXPECT_EQ(r2004.status, 0);
  EXPECT_NE(r2004.out.find("$ACADVER\r\n1\r\nAC1018\r\n"), std::string::npos);
  EXPECT_NE(r2004.out.find("\r\n40\r\n2\r\n1\r\n3.000000\r\n"), std::string::npos);  // the label's height

  // The drawing-command file, as asked, whatever the name; the DXF options
  // then do nothing, and it says so.
  const std::string expected = ReadFile(std::string(PTCONV_FIXTURES) + "/sample.expected");
  // "--format commands" wins over the .dxf name, and the file gets the drawing-command bytes.
  const Result commands = Run("--format commands --radius 0.5 --scale 2 " + input_ + " " + folder_ / "plan.dxf");
  EXPECT_EQ(commands.status, 0);
  EXPECT_EQ(ReadFile(folder_ / "plan.dxf"), expected);
  // A DXF-only option with drawing-command output still succeeds. The note that it went unused
  // appears without --verbose.
  const Result unused = Run("--text-height 2 --radius 0.5 --scale 2 " + input_ + " -");
  EXPECT_EQ(unused.status, 0);
  EXPECT_EQ(unused.out, expected);
  EXPECT_EQ(unused.err,
            "ptconv-cli: --dxf-version, --text-height and --name-column are for DXF files: not used for the drawing-command file\n");

  // Names of a text file, only in DXF, and how many said.
  WriteFile(input_, "1,2,3,KBM1\r\n4,5,6\r\n");
  // Field 4 exists only on the first line, so exactly one name is counted. It is written under
  // group code 1.
  const Result with_names = Run("--verbose --name-column 4 " + input_ + " " + folder_ / "named.dxf");
  EXPECT_EQ(with_names.status, 0);
  EXPECT_NE(with_names.err.find("\nptconv-cli: 1 name written beside its point\n"), std::string::npos)
      << with_names.err;
  EXPECT_NE(ReadFile(folder_ / "named.dxf").find("\r\n1\r\nKBM1\r\n"), std::string::npos);
  EXPECT_EQ(Run("--name-column 4 " + input_ + " -").err,
            "ptconv-cli: --dxf-version, --text-height and --name-column are for DXF files: not used for the "
            "drawing-command file\n");

  // A zero text height is a wrong entry and gives exit 2. 1e400 overflows a double and is reported
  // with the option and the value as typed.
  const Result flat = Run("--text-height 0 " + input_ + " plan.dxf");
  EXPECT_EQ(flat.status, 2);
  EXPECT_EQ(flat.err, "ptconv-cli: 文字高さを指示して下さい(0より大きい値)\n");
  const Result huge = Run("--text-height 1e400 " + input_ + " plan.dxf");
  EXPECT_EQ(huge.status, 2);
  EXPECT_EQ(huge.err, "ptconv-cli: --text-height '1e400': 浮動小数点数のオーバーフロー\n");
}

// A SIMA survey file, found by its contents. The second A01 record has an empty Z field. In the
// drawing, the first record's fourth and fifth fields (-100.5, 200.25) come out in the other
// order: X is 200.25 and Y is -100.5.
TEST_F(BatchConverter, ReadsASurveyFileAndSaysWhatItSkippedUnasked) {
  const std::string survey = folder_ / "points.sim";
  WriteFile(survey, "G00,01,ptconv,\r\nA00,\r\nA01,1,P1,-100.5,200.25,3,\r\nA01,2,P2,1,2,,\r\nA99,\r\n");
  const std::string drawing =
      "cn0 2.5 2.5 0 5\r\ncc0\r\n"
      "c2 200.250000 -100.500000 10 0 \"3.000000 , 3.000000\r\n"
      "lc10 255\r\n"
      "sc 200.250000 -100.500000 1.000 1 0 0 6.28318530717959 100\r\n";
  // The skipped record is reported even without --verbose, and the run still exits 0.
  const Result quiet = Run(survey + " -");
  EXPECT_EQ(quiet.status, 0);
  EXPECT_EQ(quiet.out, drawing);
  EXPECT_EQ(quiet.err, "ptconv-cli: SIMA: 1 A01 record without Z skipped, in line 4\n");

  // The count in the first line is 5, the file's five lines. "read as a SIMA file" appears only
  // with --verbose.
  const Result verbose = Run("--verbose " + survey + " -");
  EXPECT_EQ(verbose.status, 0);
  EXPECT_EQ(verbose.out, drawing);
  EXPECT_EQ(verbose.err,
            "ptconv-cli: 完了 (5)\n"
            "ptconv-cli: 1 point written, 1 colour line\n"
            "ptconv-cli: scaled X from 200.250000 to 200.250000, Y from -100.500000 to -100.500000, Z from 3.000000 to 3.000000\n"
            "ptconv-cli: read as a SIMA file\n"
            "ptconv-cli: SIMA: 1 A01 record without Z skipped, in line 4\n");
}

TEST_F(BatchConverter, TakesTheTextOptionsAsSayingWhatTheFileIs) {
  // Labels of points such as A01 make a CSV look like a survey file.
  const std::string labelled = folder_ / "labelled.csv";
  WriteFile(labelled, "A01,10,20,30\r\nA02,11,21,31\r\n");
  // Columns 2,3,4 skip the label in field 1, so each line gives X, Y and Z of 10,20,30 and
  // 11,21,31.
  const Result csv = Run("--columns 2,3,4 " + labelled + " -");
  EXPECT_EQ(csv.status, 0);
  EXPECT_EQ(csv.out,
            "cn0 2.5 2.5 0 5\r\ncc0\r\n"
            "c2 10.000000 20.000000 10 0 \"30.000000 , 30.000000\r\nlc10 255\r\n"
            "sc 10.000000 20.000000 1.000 1 0 0 6.28318530717959 100\r\n"
            "c2 11.000000 21.000000 10 0 \"31.000000 , 31.000000\r\n"
            "sc 11.000000 21.000000 1.000 1 0 0 6.28318530717959 100\r\n");
  // The text options decided the format against the SIMA look of the first line, and the user is
  // told so without asking.
  EXPECT_EQ(csv.err,
            "ptconv-cli: read as a text file, as --columns, --skip-lines or --name-column say, although its first line looks like a "
            "SIMA record\n");

  // A point cloud is what its bytes say, whatever the values of the options.
  const std::string cloud = folder_ / "points.ply";
  // A minimal ASCII PLY file with one vertex. Its header decides the format, whatever text options
  // are given.
  WriteFile(cloud, "ply\nformat ascii 1.0\nelement vertex 1\nproperty float x\nproperty float y\nproperty float z\n"
                   "end_header\n1 2 3\n");
  // Each set of options would change how a text file is read. The PLY note is the same for all of
  // them.
  for (const std::string options : {"--columns 1,2,3", "--skip-lines 0", "--columns=4,5,6 --skip-lines 2"}) {
    const Result ply = Run(options + " " + cloud + " -");
    EXPECT_EQ(ply.status, 0) << options;
    EXPECT_EQ(ply.err, "ptconv-cli: --columns, --skip-lines and --name-column are for text files: not used for this PLY file\n")
        << options;
  }
  // Without text options, no note is written.
  EXPECT_EQ(Run(cloud + " -").err, "");
}

// Every filter of the table, each dropping a point of its own: the summary
// names each with its count, in the table's order.
TEST_F(BatchConverter, SaysWhatEachFilterDropped) {
  // Raw LAS integers times the scales: the kept point (100, 200, 1000) is at (1, 2, 1). Each other
  // point differs from it in one field, which one filter rejects. Class 3 fails --classes 2,
  // return 2 of 2 fails --returns first, intensity 5 fails 10..100, Z 9000 (9.0) fails 0..5, and X
  // 900 (9.0) fails the clip 0..5. Each filter therefore drops one point, whatever order the
  // filters are applied in.
  testing::LasFile las;
  las.scale = {0.01, 0.01, 0.001};
  las.offset = {0, 0, 0};
  const testing::LasPoint kept{.x = 100, .y = 200, .z = 1000, .intensity = 50, .classification = 2};
  testing::LasPoint other_class = kept, second_return = kept, faint = kept, high = kept, east = kept;
  other_class.classification = 3;
  second_return.return_number = second_return.number_of_returns = 2;
  faint.intensity = 5;
  high.z = 9000;
  east.x = 900;
  las.points = {other_class, second_return, faint, high, east, kept};
  const std::string cloud = folder_ / "tile.las";
  WriteFile(cloud, testing::WriteLas(las));
  const Result run =
      Run("--verbose --classes 2 --returns first --intensity 10,100 --z-range 0,5 --clip 0,0,5,5 " + cloud + " -");
  EXPECT_EQ(run.status, 0);
  const std::string read = "ptconv-cli: 6 points read, 1 dropped outside --classes, 1 dropped outside --returns, "
                           "1 dropped outside --intensity, 1 dropped outside --z-range, 1 dropped outside --clip\n";
  // The class census counts all six points read, before any filter: five of class 2 and one of
  // class 3.
  EXPECT_EQ(run.err, "ptconv-cli: 完了 (6)\n"
                     "ptconv-cli: 1 point written, 1 colour line\n"
                     "ptconv-cli: scaled X from 1.000000 to 1.000000, Y from 2.000000 to 2.000000, Z from 1.000000 to "
                     "1.000000\n" +
                         read +
                         "ptconv-cli: read as a LAS file\n"
                         "ptconv-cli: LAS 1.2, point format 0: no colour, points take the default colour\n"
                         "ptconv-cli: class 2: 5; class 3: 1\n");
  // A filter added to the table is given here, or this fails.
  for (const FilterRow& row : FilterRows()) {
    // Each row's own text must follow ", 1 dropped " in the summary.
    EXPECT_NE(read.find(", 1 dropped " + std::string(row.outside)), std::string::npos) << row.outside;
  }
}

// A LAS 1.4 file with point format 6. The first point's Z is 12345 × 0.001 = 12.345. With
// --label-decimals 2 its label reads "12.35", while the coordinate line keeps six decimals.
TEST_F(BatchConverter, KeepsTheClassesOfALasFileAndSaysWhatItHolds) {
  testing::LasFile las;
  las.format = 6;
  las.minor = 4;
  las.scale = {0.01, 0.01, 0.001};
  las.offset = {0, 0, 0};
  las.points = {{.x = 100, .y = 200, .z = 12345, .classification = 2},
                {.x = 300, .y = 400, .z = 5, .classification = 5},
                {.x = 500, .y = 600, .z = 7, .classification = 5}};
  const std::string cloud = folder_ / "tile.las";
  WriteFile(cloud, testing::WriteLas(las));
  const Result ground = Run("--verbose --classes 2 --label-decimals 2 " + cloud + " -");
  EXPECT_EQ(ground.status, 0);
  EXPECT_EQ(ground.out, "cn0 2.5 2.5 0 5\r\ncc0\r\nc2 1.000000 2.000000 10 0 \"12.35 , 12.35\r\nlc10 255\r\n"
                        "sc 1.000000 2.000000 1.000 1 0 0 6.28318530717959 100\r\n");
  EXPECT_EQ(ground.err,
            "ptconv-cli: 完了 (3)\n"
            "ptconv-cli: 1 point written, 1 colour line\n"
            "ptconv-cli: scaled X from 1.000000 to 1.000000, Y from 2.000000 to 2.000000, Z from 12.345000 to 12.345000\n"
            "ptconv-cli: 3 points read, 2 dropped outside --classes\n"
            "ptconv-cli: read as a LAS file\n"
            "ptconv-cli: LAS 1.4, point format 6: no colour, points take the default colour\n"
            "ptconv-cli: class 2: 1; class 5: 2\n");
  // Where the classes keep no point, the user hears which the file holds.
  const Result water = Run("--classes 9 " + cloud + " -");
  EXPECT_EQ(water.status, 0);
  EXPECT_EQ(water.err,
            "ptconv-cli: --classes keeps no point: the file holds class 2: 1; class 5: 2\n"
            "ptconv-cli: no point written from the 3 points read\n");
  // Another kind of file is converted whole, and the user hears why.
  WriteFile(input_, "1 2 3\n");
  // LAS-only filters on a text file: the one point is converted whole, with a note for each set of
  // options.
  for (const std::string options : {"--classes 2", "--returns first", "--intensity 0,10 --classes 2"}) {
    const Result text = Run(options + " " + input_ + " -");
    EXPECT_EQ(text.status, 0) << options;
    EXPECT_EQ(text.out, "cn0 2.5 2.5 0 5\r\ncc0\r\nc2 1.000000 2.000000 10 0 \"3.000000 , 3.000000\r\nlc10 255\r\n"
                        "sc 1.000000 2.000000 1.000 1 0 0 6.28318530717959 100\r\n") << options;
    EXPECT_EQ(text.err, "ptconv-cli: --classes, --returns and --intensity are for LAS files: not used for this text file\n")
        << options;
  }
}

// The label's decimals change the two Z texts of each label and nothing else.
TEST_F(BatchConverter, WritesTheLabelsZTextsWithTheDecimalsAsked) {
  // The Z values include -0.004, which shows how a small negative value is rounded at 0 and 1
  // decimals ("0" and "0.0").
  WriteFile(input_, "1.5,2,3.14159\r\n-4 5.25 -0.004 0 0 255\r\n7 8 2.5\r\n");
  // The default output, with six decimals, is the base from which each expected output is built.
  const std::string six = Run(input_ + " -").out;
  // Each case pairs a --label-decimals value with the three Z texts expected for the three points,
  // in input order.
  const std::vector<std::pair<std::string, std::vector<std::string>>> cases = {
      {"0", {"3", "0", "3"}}, {"1", {"3.1", "0.0", "2.5"}}, {"3", {"3.142", "-0.004", "2.500"}},
  };
  for (const auto& [decimals, z] : cases) {
    // Only the label texts are swapped into the default output. Any other byte that changed with
    // the decimals, such as a coordinate, would break the comparison.
    std::string expected = six;
    const std::vector<std::string> z6 = {"3.141590", "-0.004000", "2.500000"};
    for (std::size_t i = 0; i < z6.size(); ++i) {
      const std::string label = "\"" + z6[i] + " , " + z6[i] + "\r\n";
      // The six-decimal labels all differ, so each find hits the one label meant.
      expected.replace(expected.find(label), label.size(), "\"" + z[i] + " , " + z[i] + "\r\n");
    }
    const Result result = Run("--label-decimals " + decimals + " " + input_ + " -");
    EXPECT_EQ(result.status, 0) << decimals;
    EXPECT_EQ(result.out, expected) << decimals;
  }
}

TEST_F(BatchConverter, SaysUnaskedWhatTheFileGaveOtherwiseThanItSeems) {
  WriteFile(input_, "1 2 3\n4 5 6\n7 8 9\n");
  // No line has field 9, so all three lines are skipped. Only the drawing's two opening command
  // lines are written.
  const Result empty = Run("--columns 1,2,9 " + input_ + " -");
  EXPECT_EQ(empty.status, 0);
  EXPECT_EQ(empty.out, "cn0 2.5 2.5 0 5\r\ncc0\r\n");
  // Both notes appear without --verbose, because the output is not what the file seems to hold.
  EXPECT_EQ(empty.err,
            "ptconv-cli: 3 lines skipped (without the fields of X, Y and Z)\n"
            "ptconv-cli: no point written from the 3 lines read\n");

  WriteFile(input_, "1 2 3 117.0 0 0\n4 5 6 0 0 255\n7 8 9 300 0 0\n");
  const Result colours = Run(input_ + " " + folder_ / "out.txt");
  EXPECT_EQ(colours.status, 0);
  EXPECT_EQ(colours.err,
            "ptconv-cli: 2 points with a red, green or blue field that is no whole number from 0 to 255 (read as 0, or "
            "beyond 0..255 and so the default colour), the first in line 1\n");
  // The cell as given, however small.
  const Result thinned = Run("--verbose --thin 1e-7 " + input_ + " " + folder_ / "out.txt");
  EXPECT_EQ(thinned.status, 0);
  EXPECT_NE(thinned.err.find("ptconv-cli: thinned on cells of 1e-7: 3 cells, a point kept in each\n"), std::string::npos)
      << thinned.err;
  // A name field that no line has: no name, said as for --columns.
  WriteFile(input_, "1 2 3 KBM1\n4 5 6\n7 8 9 BM2\n10 11 12\n");
  const Result unnamed = Run("--name-column 5 " + input_ + " " + folder_ / "named.dxf");
  EXPECT_EQ(unnamed.status, 0);
  const std::string no_names =
      "ptconv-cli: 4 points without a name (without field 5, which --name-column names), the first in line 1\n";
  EXPECT_EQ(unnamed.err, no_names);
  const Result some_named = Run("--verbose --name-column 4 " + input_ + " " + folder_ / "named.dxf");
  EXPECT_EQ(some_named.status, 0);
  EXPECT_NE(some_named.err.find("\nptconv-cli: 2 names written beside their points\n"), std::string::npos)
      << some_named.err;
  EXPECT_NE(some_named.err.find("\nptconv-cli: 2 points without a name (without field 4, which --name-column "
                                "names), the first in line 2\n"),
            std::string::npos)
      << some_named.err;
  // With --verbose the same nameless note still appears, after other summary lines.
  EXPECT_NE(Run("--verbose --name-column 5 " + input_ + " " + folder_ / "named.dxf").err.find("\n" + no_names),
            std::string::npos);
}

TEST_F(BatchConverter, ExitsWithTwoAndTheMessageForAWrongEntry) {
  WriteFile(input_, "1 2 3\n");
  const std::string out = folder_ / "out.txt";
  // Each entry of the shared table supplies the radius, scale, decimals, an optional thinning
  // cell, a choice among three candidate inputs, and whether an output is given. It also holds the
  // message and an optional reason line.
  for (const testing::WrongEntry& wrong : testing::WrongEntries()) {
    const std::string input = wrong.InputPath(input_, folder_ / "missing.txt", folder_ / "");
    // Every value is single-quoted, so empty or spaced values reach the converter as one argument
    // each. With no output the last argument is an empty string.
    const std::string arguments = "--radius '" + wrong.radius + "' --scale '" + wrong.scale +
                                  "' --label-decimals '" + wrong.decimals + "' " +
                                  (wrong.cell.empty() ? "" : "--thin '" + wrong.cell + "' ") + "'" + input + "' '" +
                                  (wrong.output ? out : "") + "'";
    const Result result = Run(arguments);
    EXPECT_EQ(result.status, 2) << arguments;
    // The reason line, when present, names the input path as it was passed.
    EXPECT_EQ(result.err, "ptconv-cli: " + wrong.message +
                              (wrong.reason.empty() ? "" : "\nptconv-cli: " + input + ": " + wrong.reason) + "\n")
        << arguments;
  }
  for (const std::string option : {"--radius", "--scale", "--thin"}) {
    // 1e400 overflows a double for each of these options, and the message quotes the option and
    // the value.
    const Result overflow = Run(option + " 1e400 " + input_ + " " + out);
    EXPECT_EQ(overflow.status, 2);
    EXPECT_EQ(overflow.err, "ptconv-cli: " + option + " '1e400': 浮動小数点数のオーバーフロー\n");
  }
  // Only a mistake of the command line itself is pointed to the help.
  const Result wrong_command = Run(input_);
  EXPECT_EQ(wrong_command.status, 2);
  EXPECT_EQ(wrong_command.err, "ptconv-cli: INPUT and OUTPUT are needed\n" + hint_);
  // None of the wrong entries above created the output.
  EXPECT_FALSE(std::filesystem::exists(out));
}

TEST_F(BatchConverter, ExitsWithOneAndLeavesNothingWhenTheRunFails) {
  // The second line's X overflows while the file is read.
  WriteFile(input_, "1 2 3\n1e400 0 0\n");
  const Result overflow = Run(input_ + " " + folder_ / "out.txt");
  EXPECT_EQ(overflow.status, 1);
  // The failure message counts the two lines read, and no output file is left behind.
  EXPECT_EQ(overflow.err, "ptconv-cli: 失敗 (2)：浮動小数点数のオーバーフロー\n");
  EXPECT_FALSE(std::filesystem::exists(folder_ / "out.txt"));

  // An output that is the input is refused before anything is written: exit 1, and the input keeps
  // its bytes.
  const Result into_itself = Run(input_ + " " + input_);
  EXPECT_EQ(into_itself.status, 1);
  EXPECT_EQ(into_itself.err, "ptconv-cli: 失敗 (0)：出力ファイルを作成できません\n"
                             "ptconv-cli: " + input_ + ": in use by another program, or it is the input file\n");
  EXPECT_EQ(ReadFile(input_), "1 2 3\n1e400 0 0\n");

  // A missing folder gives the system's error text on a second line.
  const Result into_missing_folder = Run(input_ + " " + folder_ / "missing/out.txt");
  EXPECT_EQ(into_missing_folder.err, "ptconv-cli: 失敗 (0)：出力ファイルを作成できません\n"
                                     "ptconv-cli: " + folder_ / "missing/out.txt" + ": No such file or directory\n");
}

TEST_F(BatchConverter, RefusesToAppendTheOutputToItsOwnInput) {
  WriteFile(input_, "1 2 3\n");
  // The shell opens the input for appending as standard output before the converter starts. The
  // converter must recognise that descriptor as its own input and write nothing.
  const std::string command = std::string(PTCONV_CLI) + " " + input_ + " - >>" + input_ + " 2>/dev/null";
  EXPECT_EQ(WEXITSTATUS(std::system(command.c_str())), 1);
  EXPECT_EQ(ReadFile(input_), "1 2 3\n");
}

TEST_F(BatchConverter, RefusesStandardOutputThatIsTheOpenFileItReads) {
  WriteFile(input_, "1 2 3\n");
  // "<>" opens the input for reading and writing on descriptor 0, and ">&0" makes standard output
  // the same open file. So "- -" would read and write one file.
  const std::string command = std::string(PTCONV_CLI) + " - - <>" + input_ + " >&0 2>" + folder_ / "stderr";
  EXPECT_EQ(WEXITSTATUS(std::system(command.c_str())), 1);
  EXPECT_EQ(ReadFile(folder_ / "stderr"), "ptconv-cli: 失敗 (0)：出力ファイルを作成できません\n"
                                          "ptconv-cli: -: in use by another program, or it is the input file\n");
  EXPECT_EQ(ReadFile(input_), "1 2 3\n");
}

TEST_F(BatchConverter, WritesANameOfStandardOutputOrAnotherDescriptorWhereItStands) {
  WriteFile(input_, "1.5,2,3\r\n4 5 6 0 0 255\r\n");
  const std::string expected = ReadFile(std::string(PTCONV_FIXTURES) + "/sample.expected");
  const std::string log = folder_ / "log.txt";
  struct Case {
    std::string output, redirection;
  };
  // Each output name refers to a descriptor the shell has opened on the log for appending. The
  // drawing must land after the existing line, so the converter writes into that descriptor
  // instead of replacing the log file.
  const std::vector<Case> cases = {
      {"/dev/stdout", ">>"}, {"/dev/stderr", "2>>"}, {"/dev/fd/3", "3>>"}, {"/proc/self/fd/3", "3>>"}};
  for (const Case& c : cases) {
    WriteFile(log, "the caller's log\n");
    const std::string command = std::string(PTCONV_CLI) + " --radius 0.5 --scale 2 " + input_ + " " + c.output +
                                " " + c.redirection + log;
    EXPECT_EQ(WEXITSTATUS(std::system(command.c_str())), 0) << c.output;
    EXPECT_EQ(ReadFile(log), "the caller's log\n" + expected) << c.output;
  }
  // /dev/stdout here names a pipe, so it cannot be replaced as a file.
  const std::string piped = std::string(PTCONV_CLI) + " --radius 0.5 --scale 2 " + input_ + " /dev/stdout | cat >" + log;
  EXPECT_EQ(WEXITSTATUS(std::system(piped.c_str())), 0);
  EXPECT_EQ(ReadFile(log), expected);
  // Run was never called, so the folder holds only the input and the log. No temporary file is
  // left.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder_ / ""), {}), 2);
}

TEST_F(BatchConverter, ConvertsSeveralInputsIntoOneDrawingAndSaysWhatEachWas) {
  // Two text tiles and a LAS tile. c's Z field "x" is no number and is read as 0.
  const std::string a = folder_ / "a.txt", b = folder_ / "b.las", c = folder_ / "c.txt", out = folder_ / "out.txt";
  testing::LasFile las;
  las.format = 1;
  las.scale = {0.001, 0.001, 0.001};
  las.offset = {0, 0, 0};
  // One LAS point at (4000, 5000, 6000) × 0.001 = (4, 5, 6).
  las.points = {{4000, 5000, 6000}};
  WriteFile(a, "X,Y,Z\n1 2 3\n");
  WriteFile(b, testing::WriteLas(las));
  WriteFile(c, "X,Y,Z\n7 8 x\n");
  const Result tiles = Run("--verbose --skip-lines 1 --classes 1 " + a + " " + b + " " + c + " " + out);
  EXPECT_EQ(tiles.status, 0);
  const std::string las_only = ": --classes, --returns and --intensity are for LAS files: not used for this text file\n";
  // The per-input notes come first, each prefixed with its path. The count 5 is the 2 + 2 lines of
  // the text files plus the one LAS point. Z spans 0, from c's "x", to 6, from the LAS point. One
  // header line is skipped in each text file, and --classes 1 keeps the only LAS point, of class
  // 1.
  EXPECT_EQ(tiles.err,
            "ptconv-cli: " + a + las_only +
            "ptconv-cli: " + b + ": --columns, --skip-lines and --name-column are for text files: not used for this LAS file\n"
            "ptconv-cli: " + c + las_only +
            "ptconv-cli: 完了 (5)\n"
            "ptconv-cli: 3 points written, 1 colour line\n"
            "ptconv-cli: 0 lines skipped (fewer than three fields)\n"
            "ptconv-cli: 1 coordinate field was no number and read as 0, the first in line 2 of " + c + "\n"
            "ptconv-cli: scaled X from 1.000000 to 7.000000, Y from 2.000000 to 8.000000, Z from 0.000000 to 6.000000\n"
            "ptconv-cli: 2 header lines skipped\n"
            "ptconv-cli: 3 points read, 0 dropped outside --classes\n"
            "ptconv-cli: " + a + ": read as a text file, 2 lines\n"
            "ptconv-cli: " + b + ": read as a LAS file, 1 point; LAS 1.2, point format 1: no colour, points take the default colour\n"
            "ptconv-cli: " + c + ": read as a text file, 2 lines\n"
            "ptconv-cli: class 1: 1\n");
  const std::string joined = folder_ / "joined.txt";
  WriteFile(joined, "1 2 3\n4 5 6\n7 8 x\n");
  // Converting the three tiles together must equal converting one file that holds their points in
  // order.
  EXPECT_EQ(ReadFile(out), Run(joined + " -").out);
  // Standard input as one of them.
  const Result piped = Run("--skip-lines 1 " + a + " - " + c + " -", b);
  EXPECT_EQ(piped.status, 0);
  EXPECT_EQ(piped.out, ReadFile(out));
}

TEST_F(BatchConverter, FailsAsAWholeForAnyInputAndNamesIt) {
  const std::string a = folder_ / "a.txt", b = folder_ / "b.las", missing = folder_ / "missing.txt",
                    out = folder_ / "out.txt";
  testing::LasFile las;
  // Default LasFile settings, with two points. Cutting 10 bytes leaves half of the second point's
  // 20-byte record.
  las.points = {{1, 2, 3}, {4, 5, 6}};
  std::string truncated = testing::WriteLas(las);
  truncated.resize(truncated.size() - 10);
  WriteFile(a, "1 2 3\n");
  WriteFile(b, truncated);
  struct Case {
    std::string arguments;
    int status;
    std::string err;
    bool output_kept;
  };
  // A missing input is a wrong entry (exit 2), caught before any file is touched. A truncated
  // input fails the run (exit 1), and the earlier drawing is then gone. The output named among the
  // inputs is refused.
  const std::vector<Case> cases = {
      {a + " " + missing + " " + a + " " + out, 2,
       "ptconv-cli: 入力ファイルが存在しません　指示して下さい\nptconv-cli: " + missing + ": No such file or directory\n",
       true},
      {a + " " + b + " " + out, 1,
       "ptconv-cli: 失敗 (2)：入力ファイルの形式が正しくありません\nptconv-cli: " + b +
           ": LAS: the file ends within point 2 of 2, after 10 of its 20 bytes\n",
       false},
      // The old drawing among the inputs: refused before anything changes.
      {a + " " + out + " " + out, 1,
       "ptconv-cli: 失敗 (0)：出力ファイルを作成できません\nptconv-cli: " + out +
           ": in use by another program, or it is the input file\n",
       true},
  };
  for (const Case& c : cases) {
    // Each case starts from an earlier drawing at the output path, so a case that keeps it can be
    // checked for unchanged bytes.
    WriteFile(out, "the last drawing");
    const Result result = Run(c.arguments);
    EXPECT_EQ(result.status, c.status) << c.arguments;
    EXPECT_EQ(result.err, c.err) << c.arguments;
    EXPECT_EQ(std::filesystem::exists(out), c.output_kept) << c.arguments;
    if (c.output_kept) {
      EXPECT_EQ(ReadFile(out), "the last drawing") << c.arguments;
    }
    // a.txt, b.las, the standard output and error, and the output if kept: no hidden file.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder_ / ""), {}), c.output_kept ? 5 : 4)
        << c.arguments;
  }
  EXPECT_TRUE(Run("--help").out.starts_with("Usage: ptconv-cli [OPTION]... INPUT OUTPUT\n"
                                            "  or:  ptconv-cli [OPTION]... INPUT... OUTPUT\n"));
  // "-" twice as input is a command-line mistake, with the hint.
  const Result twice = Run("- - " + out, a);
  EXPECT_EQ(twice.status, 2);
  EXPECT_EQ(twice.err, "ptconv-cli: only one INPUT may be - (standard input)\n" + hint_);
  // Standard input by its other names, from a pipe, which gives its lines once.
  std::filesystem::remove(out);
  // Each pair names standard input twice, under any of its names. The test calls std::system
  // directly so it can check that the shell exited normally.
  for (const std::string names : {"- /dev/stdin", "/dev/fd/0 /proc/self/fd/0", "/dev/stdin /dev/stdin"}) {
    const std::string command = "printf '1 2 3\\n' | " + std::string(PTCONV_CLI) + " " + names + " " + out + " 2>" +
                                folder_ / "stderr";
    const int status = std::system(command.c_str());
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 2) << names;
    // Each pair holds exactly one space: first is the text before it and second the text after.
    const std::string first = names.substr(0, names.find(' ')), second = names.substr(names.find(' ') + 1);
    EXPECT_EQ(ReadFile(folder_ / "stderr"), "ptconv-cli: only one INPUT may be standard input: " + first + " and " +
                                                second + " both read it\n" + hint_)
        << names;
    // The refusal happens before the output is created.
    EXPECT_FALSE(std::filesystem::exists(out)) << names;
  }
}

TEST_F(BatchConverter, PrintsHelpAndVersion) {
  for (const std::string option : {"--help", "-h"}) {
    const Result help = Run(option);
    EXPECT_EQ(help.status, 0);
    EXPECT_TRUE(help.out.starts_with("Usage: ptconv-cli [OPTION]... INPUT OUTPUT\n")) << option;
  }
  for (const std::string option : {"--version", "-V"}) {
    const Result version = Run(option);
    EXPECT_EQ(version.status, 0);
    EXPECT_TRUE(version.out.starts_with("ptconv-cli ")) << option;
  }
  // Into a full device they fail like any write.
  for (const std::string option : {"--help", "--version"}) {
    // /dev/full fails every write with ENOSPC. Help and version text must fail like any other
    // write: exit 1 and a message on standard error.
    const std::string command = std::string(PTCONV_CLI) + " " + option + " >/dev/full 2>" + folder_ / "stderr";
    EXPECT_EQ(WEXITSTATUS(std::system(command.c_str())), 1) << option;
    EXPECT_EQ(ReadFile(folder_ / "stderr"), "ptconv-cli: standard output: No space left on device\n") << option;
  }
}

// A conversion long enough to be stopped while it writes.
class LongConversion : public ::testing::Test {
 protected:
  // One million 28-byte lines, about 28 MB, so the run is still writing when the test acts.
  void SetUp() override {
    std::string points;
    for (int i = 0; i < 1'000'000; ++i) points += "12345.678,23456.789,123.456\n";
    WriteFile(input_, points);
  }

  // Starts the converter, after `in_child` in the new process; returns once
  // it has begun to write its output.
  pid_t Start(void (*in_child)() = [] {}) {
    // The child runs the hook first, then silences standard error and replaces itself with the
    // converter. _exit(127) is reached only if exec fails, and _exit leaves the test's own exit
    // handling out of the child.
    const pid_t child = fork();
    if (child == 0) {
      in_child();
      freopen("/dev/null", "w", stderr);
      execl(PTCONV_CLI, PTCONV_CLI, input_.c_str(), output_.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    // Start waits until the temporary file beside the output holds bytes. A signal sent after that
    // arrives in the middle of the writing.
    EXPECT_TRUE(Eventually([this] { return WritingAside(); })) << "it never began to write";
    return child;
  }

  // The converter writes into a hidden file named after the output and later puts that file in the
  // output's place. WritingAside reports whether such a file exists and already holds data.
  bool WritingAside() const {
    for (const auto& entry : std::filesystem::directory_iterator(folder_ / "")) {
      // The file may have taken the output's place since it was listed.
      std::error_code gone;
      // The error_code overload returns an error instead of throwing when the entry vanished after
      // the listing.
      const std::uintmax_t size = entry.file_size(gone);
      if (entry.path().filename().string().starts_with(".out.txt.ptconv-") && !gone && size > 0) return true;
    }
    return false;
  }

  // Counts every entry, hidden ones included, so a temporary file left behind is seen.
  std::size_t FilesInFolder() const {
    const std::filesystem::directory_iterator entries(folder_ / "");
    return static_cast<std::size_t>(std::distance(begin(entries), end(entries)));
  }

  // Declared first because the two paths below are built from it during initialisation.
  testing::TempFolder folder_;
  const std::string input_ = folder_ / "in.txt";
  const std::string output_ = folder_ / "out.txt";
};

TEST_F(LongConversion, StoppedByASignalLeavesNothingAndExitsWithItsNumber) {
  // Each signal here is one the converter catches. It must exit normally with 128 plus the signal
  // number, for example 143 for SIGTERM. The earlier drawing and the temporary file must both be
  // gone.
  for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGPIPE,
                           SIGRTMIN}) {
    WriteFile(output_, "the last drawing");
    const pid_t child = Start();
    kill(child, signal);
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status)) << signal;
    EXPECT_EQ(WEXITSTATUS(status), 128 + signal);
    EXPECT_FALSE(std::filesystem::exists(output_)) << signal;
    EXPECT_EQ(FilesInFolder(), 1u) << signal;  // the input alone
  }
}

// A disposition of SIG_IGN survives exec, so the converter starts with SIGHUP ignored. It must
// leave it so and finish the run.
TEST_F(LongConversion, RunsOnThroughASignalIgnoredWhenItStarted) {
  const pid_t child = Start([] { signal(SIGHUP, SIG_IGN); });  // as nohup starts it
  kill(child, SIGHUP);
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_TRUE(std::filesystem::exists(output_));
}

// SIGKILL cannot be caught. The earlier drawing stays whole at its path, and the temporary file
// beside it remains.
TEST_F(LongConversion, KilledLeavesWhatThePathHeldWhole) {
  WriteFile(output_, "the last drawing");
  const pid_t child = Start();
  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
  EXPECT_EQ(ReadFile(output_), "the last drawing");
  EXPECT_EQ(FilesInFolder(), 3u);  // and the file it was writing aside
}

// The system call in which `child`'s main thread, which opens, reads and
// writes the files, sleeps once the stop signals are caught; -1 while it
// runs, sleeps otherwise or has not caught them yet.
long SleepingIn(pid_t child) {
  // /proc/<pid>/status and /proc/<pid>/syscall describe the process's main thread.
  const std::string process = "/proc/" + std::to_string(child);
  std::ifstream status(process + "/status");
  bool caught = false, sleeping = false;
  for (std::string line; std::getline(status, line);) {
    if (line.starts_with("State:")) sleeping = line.find("S (sleeping)") != std::string::npos;
    // SigCgt is a hex mask of the signals with a handler, where signal n is bit n-1. For SIGTERM
    // (15) that is bit 14, 0x4000. substr(7) drops the "SigCgt:" label, and stoull skips the
    // whitespace after it.
    if (line.starts_with("SigCgt:")) caught = (std::stoull(line.substr(7), nullptr, 16) >> (SIGTERM - 1)) & 1;
  }
  long call = -1;
  // The first field of /proc/<pid>/syscall is the number of the system call the thread is blocked
  // in. It is read only once the thread sleeps with its handler installed.
  if (caught && sleeping) std::ifstream(process + "/syscall") >> call;
  return call;
}

// Some architectures have no poll system call, only ppoll, so SYS_poll is tested only where it is
// defined.
bool IsPoll(long call) {
#ifdef SYS_poll
  if (call == SYS_poll) return true;
#endif
  return call == SYS_ppoll;
}

TEST_F(BatchConverter, EndsARunWaitingForAnotherProgramWhenStopped) {
  std::string points;
  for (int i = 0; i < 20'000; ++i) points += "1 2 3\n";
  WriteFile(input_, points);
  const std::string fifo = folder_ / "fifo", out = folder_ / "out.txt";
  // Opening a FIFO blocks until the other end is opened too, and the test never opens it.
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  // The pseudo-terminal's master stays open and silent, so a read of the slave named by ptsname
  // blocks.
  const int terminal = posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(terminal, 0);
  ASSERT_EQ(grantpt(terminal) | unlockpt(terminal), 0);
  const std::string typing_nothing = ptsname(terminal);
  int silent[2], unread[2];
  // The test holds the write end of silent, and the child inherits it as well, so a read of silent
  // never reaches end of file. unread is never read, so writes into it fill it.
  ASSERT_EQ(pipe(silent) | pipe(unread), 0);
  // What each case waits for: the open of the FIFO, the stream (a read or
  // write of one waits in poll), the pipe full. The pipe itself tells that
  // it is full: the run also sleeps while it waits for its threads, having
  // delivered less than the batch that fills the pipe.
  const auto opening = [](pid_t child) { return SleepingIn(child) == SYS_openat; };
  const auto polling = [](pid_t child) { return IsPoll(SleepingIn(child)); };
  const auto full = [&](pid_t) {
    pollfd writable{unread[1], POLLOUT, 0};
    // poll with a zero timeout returns 0 at once when the pipe has no room for a write.
    return poll(&writable, 1, 0) == 0;
  };
  struct Case {
    std::string what, input, output;
    int standard_input, standard_output;
    std::function<bool(pid_t)> waiting;
    std::string lines;  // in the status
  };
  // /dev/null stands for the standard streams a case does not use.
  const int nothing = open("/dev/null", O_RDWR);
  const std::vector<Case> cases = {
      {"opening a FIFO nobody writes", fifo, out, nothing, nothing, opening, "0"},
      {"opening a FIFO nobody reads", input_, fifo, nothing, nothing, opening, "0"},
      {"reading a pipe that stays silent", "-", out, silent[0], nothing, polling, "0"},
      {"reading a terminal nobody types on", "-", out, open(typing_nothing.c_str(), O_RDONLY | O_NOCTTY), nothing,
       polling, "0"},
      {"writing into a full pipe", input_, "-", nothing, unread[1], full, "4096"},  // the first batch of lines
  };
  // Each case starts the converter with the chosen standard streams and waits until it blocks
  // where the case says. It then sends SIGTERM and expects the run to end at once with exit 143,
  // the interruption message, and no output file.
  for (const Case& c : cases) {
    const std::string err = folder_ / "stderr";
    const pid_t child = fork();
    if (child == 0) {
      dup2(c.standard_input, STDIN_FILENO);
      dup2(c.standard_output, STDOUT_FILENO);
      freopen(err.c_str(), "w", stderr);
      execl(PTCONV_CLI, PTCONV_CLI, c.input.c_str(), c.output.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    EXPECT_TRUE(Eventually([&] { return c.waiting(child); })) << c.what << ": never came to wait";
    kill(child, SIGTERM);
    int status = 0;
    // If the converter is still blocked, it is killed so the loop goes on to the next case.
    if (!Eventually([&] { return waitpid(child, &status, WNOHANG) == child; })) {
      ADD_FAILURE() << c.what << ": still waiting";
      kill(child, SIGKILL);
      waitpid(child, &status, 0);
    }
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 128 + SIGTERM) << c.what << ": " << status;
    // The number in the message counts the lines delivered before the stop.
    EXPECT_EQ(ReadFile(err), "ptconv-cli: 失敗 (" + c.lines + ")：中断されました\n") << c.what;
    EXPECT_FALSE(std::filesystem::exists(out)) << c.what;
  }
  // cases[3].standard_input is the terminal's slave, opened while the case list was built.
  for (const int fd : {nothing, terminal, silent[0], silent[1], unread[0], unread[1], cases[3].standard_input}) {
    close(fd);
  }
  // The input, the FIFO and the stderr file: no output and no temporary file.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder_ / ""), {}), 3);  // input, FIFO, stderr
}

TEST_F(BatchConverter, FailsAndCleansUpBeyondTheFileSizeLimit) {
  std::string points;
  for (int i = 0; i < 3000; ++i) points += "1 2 3\n";
  WriteFile(input_, points);
  const std::string out = folder_ / "out.txt", err = folder_ / "stderr";
  // ulimit -f caps the size of files the converter may write, and exec makes the converter's
  // status the shell's. A write beyond the cap raises SIGXFSZ, whose default action ends the
  // process. The expected exit 1 and "File too large" (EFBIG) therefore require the write to fail
  // instead.
  const std::string command = "ulimit -f 1 && exec " + std::string(PTCONV_CLI) + " " + input_ + " " + out + " 2>" + err;
  const int status = std::system(command.c_str());
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
  EXPECT_EQ(ReadFile(err), "ptconv-cli: 失敗 (3000)：出力ファイルの書込みに失敗しました\nptconv-cli: " + out +
                               ": File too large\n");
  // The temporary file was removed and no output was created.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder_ / ""), {}), 2);  // the input and stderr
}

// Whether the programs are built with AddressSanitizer, which reserves
// terabytes of address space as a program starts: by the project's option or
// by the compiler's own flags alike, the compiler says so (GCC by a macro,
// clang by a feature). The tests and the batch converter share their flags.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kAddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kAddressSanitizer = true;
#else
constexpr bool kAddressSanitizer = false;
#endif
#else
constexpr bool kAddressSanitizer = false;
#endif

TEST_F(BatchConverter, FailsAndCleansUpWhenThinningFillsTheAddressSpaceItMayHave) {
  // The ulimit -v limits below would stop such a build before it converted anything.
  if (kAddressSanitizer) GTEST_SKIP() << "AddressSanitizer reserves far more address space than the limits here";
  // 1.5 million points, each in a cell of its own: about 108 MiB of cells
  // and their table, more than the largest limit lets the program have.
  constexpr int kPoints = 1'500'000;
  std::string text;
  testing::LasFile las;
  las.scale = {1, 1, 1};
  las.offset = {0, 0, 0};
  for (int i = 0; i < kPoints; ++i) {
    // A 1250-wide grid of whole coordinates, 1200 rows deep. No two points share a position, so
    // thinning on cells of 1 keeps 1.5 million cells.
    text += std::to_string(i % 1250) + " " + std::to_string(i / 1250) + " 0\n";
    las.points.push_back({i % 1250, i / 1250, 0});
  }
  const std::string out = folder_ / "out.txt", err = folder_ / "stderr";
  // Mostly the cells' next block finds no room; where a batch's request
  // comes first, the message names its part.
  const std::string failed = testing::NumbersAsN("ptconv-cli: 失敗 (0)：メモリが足りません\nptconv-cli: " + input_);
  // Both the message and the three expected forms go through NumbersAsN, so exact counts such as
  // the number of cells are not compared.
  const std::set<std::string> expected = {failed + ": not enough memory to thin its points (N cells)\n",
                                          failed + ": not enough memory to decode its points\n",
                                          failed + ": not enough memory to read its points\n"};
  // The same points as text and as LAS: each reading path must fail the same way when memory runs
  // out.
  for (const std::string& contents : {text, testing::WriteLas(las)}) {
    WriteFile(input_, contents);
    // ulimit -v counts kilobytes: 50, 75 and 100 MiB of address space.
    for (const int kilobytes : {51'200, 76'800, 102'400}) {
      // The first four bytes of the contents label which of the two files failed.
      const std::string what = contents.substr(0, 4) + ", ulimit -v " + std::to_string(kilobytes);
      const std::string command = "ulimit -v " + std::to_string(kilobytes) + " && exec " + PTCONV_CLI + " --thin 1 " +
                                  input_ + " " + out + " 2>" + err;
      const int status = std::system(command.c_str());
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << what << ": " << status;
      const std::string said = testing::NumbersAsN(ReadFile(err));
      EXPECT_TRUE(expected.contains(said)) << what << ": " << said;
      // The input and the messages, and no hidden file.
      EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder_ / ""), {}), 2) << what;
    }
  }
}

TEST_F(LongConversion, ALaterRunRemovesWhatAKilledOneLeftAndSaysSo) {
  // A killed run leaves its temporary file beside the output.
  const pid_t child = Start();
  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
  WriteFile(input_, "1 2 3\n");
  // 2>&1 merges both streams into the one pipe popen reads, so the messages arrive as one
  // sequence.
  const std::string command = std::string(PTCONV_CLI) + " --verbose " + input_ + " " + output_ + " 2>&1";
  FILE* const run = popen(command.c_str(), "r");
  std::string messages;
  for (int c; (c = std::fgetc(run)) != EOF;) messages += static_cast<char>(c);
  EXPECT_EQ(WEXITSTATUS(pclose(run)), 0);
  // The last line reports the leftover temporary file removed. Afterwards the folder holds only
  // the input and the new output.
  EXPECT_EQ(messages,
            "ptconv-cli: 完了 (1)\n"
            "ptconv-cli: 1 point written, 1 colour line\n"
            "ptconv-cli: 0 lines skipped (fewer than three fields)\n"
            "ptconv-cli: 0 coordinate fields were no number and read as 0\n"
            "ptconv-cli: scaled X from 1.000000 to 1.000000, Y from 2.000000 to 2.000000, Z from 3.000000 to 3.000000\n"
            "ptconv-cli: 1 temporary file that killed runs left beside the output removed\n");
  EXPECT_EQ(FilesInFolder(), 2u);
}

TEST_F(BatchConverter, RunsStartedTogetherIntoOneNewPathNeverAllFail) {
  WriteFile(input_, testing::RepeatedPoints(20'000));
  const std::string expected_size = std::to_string(testing::RepeatedPointsOutputSize(20'000));
  const std::string out = folder_ / "out.txt";
  // Forty rounds. Each round removes the output, starts two converters into the same new path at
  // once, and waits for both. The output must then have the full expected size, and the script
  // exits 1 at the first round where it does not.
  const std::string script = "for i in $(seq 40); do rm -f " + out + "; " + PTCONV_CLI + " " + input_ + " " + out +
                             " & " + PTCONV_CLI + " " + input_ + " " + out + " & " + "wait; " +
                             "[ \"$(stat -c %s " + out + ")\" = " + expected_size + " ] || exit 1; done";
  EXPECT_EQ(WEXITSTATUS(std::system(script.c_str())), 0);
  // Run was never called: only the input and the output remain, and no temporary file.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder_ / ""), {}), 2);
}

}  // namespace
}  // namespace ptconv::cli
