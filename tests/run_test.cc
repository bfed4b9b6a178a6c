#include "convert/run.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bitset>
#include <cmath>
#include <fstream>
#include <functional>
#include <limits>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "allocation_failures.h"
#include "filter_rows.h"
#include "convert/text_rules.h"
#include "convert/write/dxf_writer.h"
#include "convert/write/output_kinds.h"
#include "las_writer.h"
#include "laz_fixtures.h"
#include "fixture_files.h"
#include "memory_files.h"
#include "numbers_as_n.h"
#include "utf16_file.h"

namespace ptconv {
namespace {

class RecordingObserver final : public RunObserver {
 public:
  std::vector<std::string> statuses;
  int pumps = 0;
  void SetStatus(std::string_view text) override { statuses.emplace_back(text); }
  void ProcessMessages() override { ++pumps; }
};

using testing::ReadFixture;

struct Conversion {
  testing::MemoryFileSystem files;
  RecordingObserver observer;
  RunOutcome outcome{};

  explicit Conversion(std::string input) { files.files["in.txt"] = std::move(input); }
  Conversion& Run(double radius = 1, double scale = 1, std::int32_t colour = 255, const PointOptions& points = {}) {
    outcome = RunConversion(files, {"in.txt", "out.txt", colour, radius, scale, points}, observer);
    return *this;
  }
  std::string Output() const { return files.files.at("out.txt"); }
  bool HasOutput() const { return files.files.contains("out.txt"); }
};

constexpr std::string_view kHeader = "cn0 2.5 2.5 0 5\r\ncc0\r\n";

TEST(RunConversion, ConvertsEachFixtureToItsExpectedCommands) {
  struct Case {
    std::string name;
    double radius, scale;
    std::string status;
  };
  const std::vector<Case> cases = {
      {"sample", 0.5, 2, "完了 (2)"},
      {"line_ends_crlf", 1, 1, "完了 (3)"},
      {"line_ends_lf", 1, 1, "完了 (3)"},
      {"line_ends_cr", 1, 1, "完了 (3)"},
      {"ctrl_z", 1, 1, "完了 (3)"},
      {"bom_utf8", 1, 1, "完了 (3)"},
      {"bom_utf16le", 1, 1, "完了 (3)"},
      {"bom_utf16be", 1, 1, "完了 (4)"},  // its last line holds only an ideographic space
      {"colours", 1, 1, "完了 (9)"},
      {"fields", 1, 1, "完了 (7)"},
      {"empty", 1, 1, "完了 (0)"},
  };
  for (const Case& c : cases) {
    Conversion conversion(ReadFixture(c.name + ".txt"));
    conversion.Run(c.radius, c.scale);
    EXPECT_EQ(conversion.outcome.failure, RunFailure::kNone) << c.name;
    EXPECT_EQ(conversion.Output(), ReadFixture(c.name + ".expected")) << c.name;
    EXPECT_EQ(conversion.observer.statuses, std::vector<std::string>{c.status}) << c.name;
    EXPECT_EQ(conversion.files.open_inputs + conversion.files.open_outputs, 0) << c.name;
  }
}

TEST(RunConversion, ReadsLinesTheSameWayWhenOptionsTakeTheLongerWay) {
  // A clip that drops nothing takes the way of the options, which cuts the
  // fields first and reads them after.
  PointOptions everything;
  everything.clip = {{-HUGE_VAL, -HUGE_VAL, HUGE_VAL, HUGE_VAL}};
  for (const std::string name : {"sample", "colours", "fields", "ctrl_z", "bom_utf16be", "empty"}) {
    Conversion conversion(ReadFixture(name + ".txt"));
    conversion.Run(1, 1, 255, everything);
    Conversion plain(ReadFixture(name + ".txt"));
    plain.Run();
    EXPECT_EQ(conversion.Output(), plain.Output()) << name;
    EXPECT_EQ(conversion.observer.statuses, plain.observer.statuses) << name;
    EXPECT_EQ(conversion.outcome.summary.coordinates_read_as_zero, plain.outcome.summary.coordinates_read_as_zero);
    EXPECT_EQ(conversion.outcome.summary.skipped_lines, plain.outcome.summary.skipped_lines);
  }
}

std::string Repeated(std::string_view line, std::size_t count) {
  std::string lines;
  for (std::size_t i = 0; i < count; ++i) lines += line;
  return lines;
}

// A file's lines reach the workers in blocks of at most 4096 lines and 64
// KiB, cut at a line end; what depends on the blocks before is settled as
// they are taken in turn. Each file puts a border where something depends
// on it, and the plain rules must count, stop and draw as the options do,
// which cut each line into its fields first.
TEST(RunConversion, TakesBlocksOfLinesInTurnAsIfReadLineByLine) {
  constexpr std::size_t kWhole = std::numeric_limits<std::size_t>::max();
  const std::string block = Repeated("1 2 3\n", 4096);  // one block exactly
  // 999 lines that fill 64 KiB: the 1000th line begins the second block.
  const std::string wide = "1,2,3," + std::string(65536 - 998 * 6 - 7, 'x') + "\n" + Repeated("4 5 6\n", 998);
  const std::string crlf = Repeated("1 2 3\r\n", 5000);  // the block ends at the CR of line 4096
  std::u16string utf16_text;
  for (const char c : crlf) utf16_text += static_cast<char16_t>(c);
  struct Case {
    std::string what, file;
    std::size_t read_chunk;  // bytes a read gives at most
    std::uint64_t lines;
  };
  const std::vector<Case> cases = {
      {"a Ctrl-Z that begins a block", block + "\x1A" + Repeated("4 5 6\n", 10), kWhole, 4096},
      {"a Ctrl-Z inside a later block", block + Repeated("4 5 6\n", 100) + "\x1A" + block + block, kWhole, 4196},
      {"a Ctrl-Z that ends the last line of a block", block.substr(0, block.size() - 1) + "\x1A" + "7 8 9\n", kWhole,
       4097},
      {"the 1000th line beginning a block", wide + Repeated("4 5 6\n", 2000), kWhole, 2999},
      {"a CR ending a block, its LF in the next", crlf, kWhole, 5000},
      {"a CR ending a read, its LF in the next", crlf, 4096 * 7 - 1, 5000},
      {"a line longer than a block", "1 2 3\n4,5,6," + std::string(300'000, 'x') + "\n7 8 9\n", kWhole, 3},
      {"a long last line without a line end", "1 2 3\n4,5,6," + std::string(300'000, 'x'), 4097, 2},
      {"UTF-16 cut inside a code unit", testing::Utf16File(utf16_text, false), 4097, 5000},
      {"UTF-16 big-endian, a CR LF across reads", testing::Utf16File(utf16_text, true), 4096 * 14 + 1, 5000},
      {"a field read as 0 in a later block", block + "1 2 3\na,b,c\n1 2 x\n", 999, 4099},
      {"a colour no component in a later block", block + block + "1 2 3 300 0 0\n1 2 3 0 1.5 0\n", kWhole, 8194},
      {"a line beyond the double range in a later block", block + "1 2 3\n1 2 1e400\n" + block, kWhole, 4098},
  };
  PointOptions line_by_line;
  line_by_line.clip = {{-HUGE_VAL, -HUGE_VAL, HUGE_VAL, HUGE_VAL}};
  for (const Case& c : cases) {
    Conversion blocks(c.file), lines(c.file);
    blocks.files.faults.read_chunk = lines.files.faults.read_chunk = c.read_chunk;
    blocks.Run();
    lines.Run(1, 1, 255, line_by_line);
    EXPECT_EQ(blocks.outcome.lines, c.lines) << c.what;
    EXPECT_EQ(lines.outcome.lines, c.lines) << c.what;
    EXPECT_EQ(blocks.outcome.failure, lines.outcome.failure) << c.what;
    EXPECT_EQ(blocks.observer.statuses, lines.observer.statuses) << c.what;
    EXPECT_EQ(blocks.HasOutput(), lines.HasOutput()) << c.what;
    if (blocks.HasOutput() && lines.HasOutput()) {
      EXPECT_TRUE(blocks.Output() == lines.Output()) << c.what;
    }
    const RunSummary &by_blocks = blocks.outcome.summary, &by_lines = lines.outcome.summary;
    EXPECT_EQ(by_blocks.points, by_lines.points) << c.what;
    EXPECT_EQ(by_blocks.skipped_lines, by_lines.skipped_lines) << c.what;
    EXPECT_EQ(by_blocks.colour_lines, by_lines.colour_lines) << c.what;
    EXPECT_EQ(by_blocks.coordinates_read_as_zero, by_lines.coordinates_read_as_zero) << c.what;
    EXPECT_EQ(by_blocks.first_line_read_as_zero, by_lines.first_line_read_as_zero) << c.what;
    EXPECT_EQ(by_blocks.colours_not_components, by_lines.colours_not_components) << c.what;
    EXPECT_EQ(by_blocks.first_line_colour_not_component, by_lines.first_line_colour_not_component) << c.what;
  }
  // The lines the summary names, counted across the borders.
  Conversion zero(block + "1 2 3\na,b,c\n");
  EXPECT_EQ(zero.Run().outcome.summary.first_line_read_as_zero, 4098u);
  Conversion colour(block + block + "1 2 3\n1 2 3 300 0 0\n");
  EXPECT_EQ(colour.Run().outcome.summary.first_line_colour_not_component, 8194u);
  Conversion overflow(block + "1 2 3\n1 2 1e400\n" + block);
  EXPECT_EQ(overflow.Run().observer.statuses.back(), "失敗 (4098)：浮動小数点数のオーバーフロー");
}

TEST(RunConversion, NumbersTheLinesOfBlocksOnFromTheHeaderLinesAndThinsByThoseNumbers) {
  const std::string block = Repeated("1 2 3\n", 4096);
  // Header lines come one by one, the lines after them in blocks.
  PointOptions headers;
  headers.skip_lines = 3;
  Conversion skipped("x y z\n1 2 3\n" + block + "a b c\n" + block + "1 2 3 300 0 0\n1 2 1e400\n");
  skipped.Run(1, 1, 255, headers);
  EXPECT_EQ(skipped.outcome.summary.header_lines, 3u);
  EXPECT_EQ(skipped.outcome.summary.first_line_read_as_zero, 4099u);
  EXPECT_EQ(skipped.outcome.summary.first_line_colour_not_component, 8196u);
  EXPECT_EQ(skipped.observer.statuses.back(), "失敗 (8197)：浮動小数点数のオーバーフロー");
  // Of equal heights the median rule keeps the first in the file: the
  // middle one of 20,000 points in one cell is a 5, and the first 5 is line
  // 10,000, blocks before the others.
  std::string cell = Repeated("0.1 0.5 6\n", 9999) + "0.2 0.5 5\n" + Repeated("0.3 0.5 5\n", 10000);
  PointOptions median;
  median.thin_cell = 1;
  median.keep = KeepRule::kMedian;
  Conversion thinned(cell);
  thinned.Run(1, 1, 255, median);
  Conversion kept("0.2 0.5 5\n");
  EXPECT_EQ(thinned.Output(), kept.Run().Output());
}

// The label and circle lines of a point, as written with radius 1; the
// colour line, when due, goes between them.
std::string Drawn(std::string_view x, std::string_view y, std::string_view z, std::string_view colour_line = "") {
  return "c2 " + std::string(x) + " " + std::string(y) + " 10 0 \"" + std::string(z) + " , " + std::string(z) +
         "\r\n" + std::string(colour_line) + "sc " + std::string(x) + " " + std::string(y) +
         " 1.000 1 0 0 6.28318530717959 100\r\n";
}

TEST(RunConversion, DrawsThePointsTheOptionsLetThroughAndKeep) {
  const std::string input =
      "点番,点名,X,Y,Z\r\n"     // 1
      "1,a,0.2,0.2,5\r\n"       // 2: cell (0, 0)
      "2,b,0.5,0.5,1\r\n"       // 3: cell (0, 0), nearest its centre and lowest
      "3,c,0.9,0.1,9,0,255,0\r\n"  // 4: cell (0, 0), highest, green
      "4,d,1.5,-0.5,3\r\n"      // 5: cell (1, -1)
      "5,e,3,3,100\r\n"         // 6: above the Z range
      "6,f,-2,0.5,2\r\n"        // 7: left of the clip
      "7,g\r\n";                // 8: no X, Y, Z
  const auto options = [](auto change) {
    PointOptions points;
    points.skip_lines = 1;
    points.xyz_columns = {3, 4, 5};
    points.rgb_columns = std::array<std::size_t, 3>{6, 7, 8};
    change(points);
    return points;
  };
  struct Case {
    std::string what;
    PointOptions points;
    double scale;
    std::string commands;
  };
  const std::string red = "lc10 255\r\n", green = "lc10 65280\r\n";
  const std::vector<Case> cases = {
      {"columns and a header line", options([](PointOptions&) {}), 1,
       Drawn("0.200000", "0.200000", "5.000000", red) + Drawn("0.500000", "0.500000", "1.000000") +
           Drawn("0.900000", "0.100000", "9.000000", green) + Drawn("1.500000", "-0.500000", "3.000000", red) +
           Drawn("3.000000", "3.000000", "100.000000") + Drawn("-2.000000", "0.500000", "2.000000")},
      {"filters", options([](PointOptions& p) { p.z_range = {{1, 9}}, p.clip = {{-1, -0.5, 1.5, 0.2}}; }), 1,
       Drawn("0.200000", "0.200000", "5.000000", red) + Drawn("0.900000", "0.100000", "9.000000", green) +
           Drawn("1.500000", "-0.500000", "3.000000", red)},
      {"thinned, centre", options([](PointOptions& p) { p.thin_cell = 1, p.z_range = {{0, 50}}, p.clip = {{0, -10, 10, 10}}; }), 1,
       Drawn("0.500000", "0.500000", "1.000000", red) + Drawn("1.500000", "-0.500000", "3.000000")},
      {"thinned, highest, scaled", options([](PointOptions& p) { p.thin_cell = 1, p.keep = KeepRule::kHighest, p.z_range = {{0, 50}}; }), 2,
       Drawn("1.800000", "0.200000", "18.000000", green) + Drawn("3.000000", "-1.000000", "6.000000", red) +
           Drawn("-4.000000", "1.000000", "4.000000")},
      // Drawn at (easting, northing): the cells are those of the plan.
      {"swapped, thinned on the plan", options([](PointOptions& p) { p.swap_xy = true, p.thin_cell = 2, p.keep = KeepRule::kFirst; }), 1,
       Drawn("0.200000", "0.200000", "5.000000", red) + Drawn("-0.500000", "1.500000", "3.000000") +
           Drawn("3.000000", "3.000000", "100.000000") + Drawn("0.500000", "-2.000000", "2.000000")},
  };
  for (const Case& c : cases) {
    Conversion conversion(input);
    conversion.Run(1, c.scale, 255, c.points);
    EXPECT_EQ(conversion.outcome.failure, RunFailure::kNone) << c.what;
    EXPECT_EQ(conversion.Output(), std::string(kHeader) + c.commands) << c.what;
    EXPECT_EQ(conversion.observer.statuses, std::vector<std::string>{"完了 (8)"}) << c.what;
  }
  // Each filter counts what it dropped, in the order they apply.
  Conversion filtered(input);
  filtered.Run(1, 1, 255, cases[1].points);
  EXPECT_EQ(filtered.outcome.summary.points_read, 6u);
  EXPECT_EQ(filtered.outcome.summary.dropped,
            (std::vector<RunSummary::Dropped>{{testing::FilterRowOf("outside --z-range"), 1}, {testing::FilterRowOf("outside --clip"), 2}}));
}

TEST(RunConversion, CountsLinesReadWhileThinningAndFailsAtTheLineBeyondTheRange) {
  std::string input;
  for (int i = 0; i < 2500; ++i) input += std::to_string(i % 10) + " 0 " + std::to_string(i) + "\r\n";
  PointOptions thinned;
  thinned.thin_cell = 5;
  Conversion conversion(input);
  conversion.Run(1, 1, 255, thinned);
  EXPECT_EQ(conversion.observer.statuses, (std::vector<std::string>{"読込中：1000", "読込中：2000", "完了 (2500)"}));
  EXPECT_EQ(conversion.outcome.summary.points, 2u);
  EXPECT_EQ(conversion.outcome.summary.cells, 2u);
  EXPECT_EQ(conversion.outcome.summary.points_read, 2500u);
  // Thinning or not, a point is checked against the double range once scaled.
  Conversion overflow("1 1 1\r\n1 1 1e300\r\n");
  overflow.Run(1, 1e10, 255, thinned);
  EXPECT_EQ(overflow.observer.statuses.back(), "失敗 (2)：浮動小数点数のオーバーフロー");
  EXPECT_FALSE(overflow.HasOutput());
  // And so is its cell's number: a cell too small for it would merge far points.
  PointOptions tiny;
  tiny.thin_cell = 1e-300;
  Conversion cell("1 0 1\r\n1e10 0 1\r\n");
  cell.Run(1, 1, 255, tiny);
  EXPECT_EQ(cell.observer.statuses.back(), "失敗 (2)：浮動小数点数のオーバーフロー");
}

TEST(RunConversion, SeesAStopWhileDrawingTheKeptPoints) {
  // Fewer than 1000 lines: the first look at the messages comes after the reading.
  struct StopAfterReading final : RunObserver {
    std::vector<std::string> statuses;
    void SetStatus(std::string_view text) override { statuses.emplace_back(text); }
    void ProcessMessages() override {}
    bool StopRequested() override { return true; }
  } observer;
  testing::MemoryFileSystem files;
  files.files["in.txt"] = "1 2 3\r\n4 5 6\r\n";
  PointOptions thinned;
  thinned.thin_cell = 1;
  const RunOutcome outcome = RunConversion(files, {"in.txt", "out.txt", 255, 1, 1, thinned}, observer);
  EXPECT_EQ(outcome.failure, RunFailure::kInterrupted);
  EXPECT_EQ(observer.statuses, std::vector<std::string>{"失敗 (2)：中断されました"});
  EXPECT_FALSE(files.files.contains("out.txt"));
}

TEST(RunConversion, DrawsThePointsOfAPointFileWithTheirProgressInPoints) {
  testing::LasFile las;
  las.format = 2;
  las.scale = {0.001, 0.001, 0.001};
  las.offset = {1000, 2000, 0};
  for (int i = 0; i < 2500; ++i) las.points.push_back({i, -i, 7, 255, 0, static_cast<std::uint16_t>(i == 1 ? 255 : 0)});
  Conversion conversion(testing::WriteLas(las));
  conversion.Run();
  EXPECT_EQ(conversion.outcome.failure, RunFailure::kNone);
  EXPECT_TRUE(conversion.Output().starts_with(std::string(kHeader) +
                                              Drawn("1000.000000", "2000.000000", "0.007000", "lc10 255\r\n") +
                                              Drawn("1000.001000", "1999.999000", "0.007000", "lc10 16711935\r\n") +
                                              Drawn("1000.002000", "1999.998000", "0.007000", "lc10 255\r\n")));
  EXPECT_EQ(conversion.outcome.summary.points, 2500u);
  EXPECT_EQ(conversion.outcome.summary.input_kind->name, "LAS");
  // Its colours are read through first, with their own progress.
  EXPECT_EQ(conversion.observer.statuses, (std::vector<std::string>{"色を確認中：1000", "色を確認中：2000", "読込中：1000",
                                                                    "読込中：2000", "完了 (2500)"}));
  EXPECT_EQ(conversion.observer.pumps, 4);

  // Thinned like the points of a text file.
  PointOptions thinned;
  thinned.thin_cell = 1;
  thinned.keep = KeepRule::kFirst;
  Conversion thin(testing::WriteLas(las));
  thin.Run(1, 1, 255, thinned);
  // X from 1000 up to 1002.499 and Y from 2000 down to 1997.501: the
  // diagonal crosses six cells of 1.
  EXPECT_EQ(thin.outcome.summary.points, 6u);
}

// Each LAS filter draws what a text file of the points it keeps draws; a
// file of another kind is drawn whole.
TEST(RunConversion, KeepsTheLasPointsOfTheClassesReturnsAndIntensitiesAsked) {
  std::vector<testing::LasPoint> points;
  for (int i = 0; i < 90; ++i) {
    points.push_back({.x = 1000 + i,
                      .y = -5 * i,
                      .z = 3 * i,
                      .intensity = static_cast<std::uint16_t>(100 * i),
                      .classification = static_cast<std::uint8_t>(i % 6),
                      .return_number = static_cast<std::uint8_t>(1 + i % 3),
                      .number_of_returns = static_cast<std::uint8_t>(1 + i / 3 % 3)});
  }
  const auto options = [](auto ask) {
    PointOptions asked;
    ask(asked);
    return asked;
  };
  struct Case {
    std::string what;
    PointOptions options;
    bool (*kept)(const testing::LasPoint&);
  };
  const std::vector<Case> cases = {
      {"class 2", options([](PointOptions& o) { o.classes = std::bitset<256>().set(2); }),
       [](const testing::LasPoint& p) { return p.classification == 2; }},
      {"classes 0, 4 and 5", options([](PointOptions& o) { o.classes = std::bitset<256>().set(0).set(4).set(5); }),
       [](const testing::LasPoint& p) { return p.classification == 0 || p.classification >= 4; }},
      {"first returns", options([](PointOptions& o) { o.returns = ReturnRule::kFirst; }),
       [](const testing::LasPoint& p) { return p.return_number == 1; }},
      {"last returns", options([](PointOptions& o) { o.returns = ReturnRule::kLast; }),
       [](const testing::LasPoint& p) { return p.return_number == p.number_of_returns; }},
      {"single returns", options([](PointOptions& o) { o.returns = ReturnRule::kSingle; }),
       [](const testing::LasPoint& p) { return p.number_of_returns == 1; }},
      {"intensity", options([](PointOptions& o) { o.intensity = {{1500, 4000}}; }),
       [](const testing::LasPoint& p) { return p.intensity >= 1500 && p.intensity <= 4000; }},
      {"class 1 of single returns, thinned",
       options([](PointOptions& o) {
         o.classes = std::bitset<256>().set(1), o.returns = ReturnRule::kSingle, o.thin_cell = 4;
         o.keep = KeepRule::kFirst;
       }),
       [](const testing::LasPoint& p) { return p.classification == 1 && p.number_of_returns == 1; }},
  };
  for (const int format : {1, 6}) {
    testing::LasFile las;
    las.format = format;
    las.scale = {1, 1, 1};
    las.offset = {0, 0, 0};
    las.points = points;
    for (const Case& c : cases) {
      std::string text;
      for (const testing::LasPoint& p : points) {
        if (c.kept(p)) text += std::to_string(p.x) + " " + std::to_string(p.y) + " " + std::to_string(p.z) + "\n";
      }
      Conversion plain(text);
      PointOptions thinned;
      thinned.thin_cell = c.options.thin_cell;
      thinned.keep = c.options.keep;
      plain.Run(1, 1, 255, thinned);
      Conversion filtered(testing::WriteLas(las));
      filtered.Run(1, 1, 255, c.options);
      EXPECT_EQ(filtered.outcome.failure, RunFailure::kNone) << format << ", " << c.what;
      EXPECT_EQ(filtered.Output(), plain.Output()) << format << ", " << c.what;
      EXPECT_EQ(filtered.outcome.summary.points_read, 90u) << format << ", " << c.what;
      EXPECT_FALSE(filtered.outcome.summary.no_point_of_classes) << format << ", " << c.what;
    }
    // What the file holds, and what the filters dropped, in the table's order.
    Conversion both(testing::WriteLas(las));
    both.Run(1, 1, 255, options([](PointOptions& o) {
               o.classes = std::bitset<256>().set(2), o.intensity = {{0, 4000}}, o.z_range = {{0, 100}};
             }));
    const RunSummary& summary = both.outcome.summary;
    EXPECT_EQ(summary.classes, (std::vector<ClassCount>{{0, 15}, {1, 15}, {2, 15}, {3, 15}, {4, 15}, {5, 15}}));
    EXPECT_EQ(summary.dropped, (std::vector<RunSummary::Dropped>{
                                   {testing::FilterRowOf("outside --classes"), 75}, {testing::FilterRowOf("outside --intensity"), 8}, {testing::FilterRowOf("outside --z-range"), 1}}));
    // A class the file does not hold keeps no point.
    Conversion none(testing::WriteLas(las));
    none.Run(1, 1, 255, options([](PointOptions& o) { o.classes = std::bitset<256>().set(6).set(9); }));
    EXPECT_TRUE(none.outcome.summary.no_point_of_classes) << format;
    EXPECT_EQ(none.outcome.summary.points, 0u) << format;
  }
  // Text points carry no class: the LAS filters are not used for them.
  Conversion text("1 2 3\n4 5 6\n");
  text.Run(1, 1, 255, options([](PointOptions& o) { o.classes = std::bitset<256>().set(2), o.returns = ReturnRule::kLast; }));
  EXPECT_EQ(text.outcome.summary.points, 2u);
  EXPECT_TRUE(text.outcome.summary.dropped.empty());
  EXPECT_TRUE(text.outcome.summary.classes.empty());
  EXPECT_FALSE(text.outcome.summary.no_point_of_classes);
}

TEST(RunConversion, CountsThePointsOfEachClassReadInAnyBatchFilteredOrNot) {
  testing::LasFile las;
  las.format = 6;
  las.minor = 4;
  for (int i = 0; i < 10'000; ++i) las.points.push_back({.classification = static_cast<std::uint8_t>(i % 3 * 100)});
  PointOptions ground;
  ground.classes = std::bitset<256>().set(2);
  Conversion conversion(testing::WriteLas(las));
  conversion.Run(1, 1, 255, ground);
  EXPECT_EQ(conversion.outcome.summary.classes, (std::vector<ClassCount>{{0, 3334}, {100, 3333}, {200, 3333}}));
  EXPECT_TRUE(conversion.outcome.summary.no_point_of_classes);
  // A kind whose points carry no class counts none.
  Conversion text("1 2 3\n");
  EXPECT_TRUE(text.Run(1, 1, 255, ground).outcome.summary.classes.empty());
}

TEST(RunConversion, FailsOnABrokenPointFileAndLeavesNoOutput) {
  testing::LasFile las;
  for (int i = 0; i < 3000; ++i) las.points.push_back({i, i, i});
  std::string truncated = testing::WriteLas(las);
  truncated.resize(truncated.size() - 10);
  testing::LasFile compressed = las;
  compressed.format_id = 0x80;
  // A LAZ file without a chunk table, cut within its third chunk, and one
  // whose table does not fit its chunks.
  testing::LazFile laz;
  laz.records = testing::LazRecords(0, 20, testing::ScannedPoints(3000, false));
  laz.chunk_size = 1000;
  laz.table = testing::LazFile::Table::kNone;
  std::string cut_laz = testing::WriteLaz(laz);
  cut_laz.resize(cut_laz.size() - 3000);
  laz.table = testing::LazFile::Table::kAfterChunks;
  laz.table_bytes = std::vector<std::size_t>{10, 10, 10};
  struct Case {
    std::string input;
    std::string status;
    std::string detail;
  };
  const std::vector<Case> cases = {
      // Read once, as it has no colour: the points before the cut were read.
      {truncated, "失敗 (2999)：入力ファイルの形式が正しくありません",
       "in.txt: LAS: the file ends within point 3000 of 3000, after 10 of its 20 bytes"},
      {testing::WriteLas(compressed), "失敗 (0)：入力ファイルの形式が正しくありません",
       "in.txt: LAS: the point data are marked compressed (LAZ), but the file has no LASzip record (user ID "
       "\"laszip encoded\", record ID 22204) to say how"},
      {cut_laz, "失敗 (2269)：入力ファイルの形式が正しくありません",
       "in.txt: LAS: the compressed data of chunk 3 end within point 2270 of 3000"},
      {testing::WriteLaz(laz), "失敗 (0)：入力ファイルの形式が正しくありません",
       "in.txt: LAS: the chunk table's 3 chunks add up to 30 bytes, but the chunks take the 13328 bytes from 329 "
       "to the table"},
      {"ply\nformat ascii 1.0\nelement vertex 2\nproperty float x\nend_header\n1\n",
       "失敗 (0)：入力ファイルの形式が正しくありません", "in.txt: PLY: the vertex element has no y property"},
  };
  for (const Case& c : cases) {
    Conversion conversion(c.input);
    conversion.files.files["out.txt"] = "the last drawing";
    conversion.Run();
    EXPECT_EQ(conversion.observer.statuses.back(), c.status);
    EXPECT_EQ(conversion.outcome.detail, c.detail);
    EXPECT_FALSE(conversion.HasOutput()) << c.detail;
    EXPECT_EQ(conversion.files.open_inputs + conversion.files.open_outputs, 0);
    EXPECT_EQ(conversion.files.files.at("in.txt"), c.input);
  }
}

// A pipe whose writer sends `sent` and then holds it open: a read past what
// was sent would wait for the writer, which ends the pipe only after the
// run. The run reads on the caller's thread, so the pipe answers such a
// read as its end at once and records it in `waited_for_the_end`.
class HeldPipe final : public InputFile {
 public:
  HeldPipe(std::string sent, bool& waited_for_the_end) : sent_(std::move(sent)), waited_(waited_for_the_end) {}
  std::ptrdiff_t Read(std::span<char> buffer) override {
    if (given_ == sent_.size()) {
      waited_ = true;
      return 0;
    }
    const std::size_t count = std::min(buffer.size(), sent_.size() - given_);
    std::copy_n(sent_.data() + given_, count, buffer.data());
    given_ += count;
    return static_cast<std::ptrdiff_t>(count);
  }
  bool Rewind() override { return false; }
  bool Close() override { return true; }
  std::string Error() const override { return "Illegal seek"; }

 private:
  std::string sent_;
  std::size_t given_ = 0;
  bool& waited_;
};

// The files of a MemoryFileSystem, but the input "in.las", which is `pipe`.
class PipedInput final : public FileSystem {
 public:
  explicit PipedInput(std::unique_ptr<HeldPipe> pipe) : pipe_(std::move(pipe)) {}
  Opened<InputFile> OpenRead(const std::string& path) override {
    if (path == "in.las" && pipe_) return {std::move(pipe_), {}};
    return files.OpenRead(path);
  }
  Opened<OutputFile> CreateWrite(const std::string& path) override { return files.CreateWrite(path); }
  PathLookup Examine(const std::string& path) override { return files.Examine(path); }
  testing::MemoryFileSystem files;

 private:
  std::unique_ptr<HeldPipe> pipe_;
};

// A file that must be read twice is refused from a pipe once its header is
// read: its writer need not end the pipe first.
TEST(RunConversion, RefusesAPipedFileThatTakesTwoReadingsOnceItsHeaderIsRead) {
  testing::LasFile las;
  las.format = 2;
  las.points.assign(3, {1, 2, 3, 256, 0, 0});
  testing::LasFile las14 = las;
  las14.minor = 4;
  las14.format = 7;
  const std::string ply =
      "ply\nformat binary_little_endian 1.0\nelement vertex 3\nproperty float x\nproperty float y\n"
      "property float z\nproperty ushort red\nproperty ushort green\nproperty ushort blue\nend_header\n";
  testing::LazFile laz = testing::LazOf(2, 0, 0, 3);
  const std::string colours = "LAS: the colours need a second reading of the file, which this input cannot give, "
                              "so the file must be named rather than piped: Illegal seek";
  struct Case {
    std::string sent;  // what the writer sends before it waits
    std::string detail;
  };
  const std::vector<Case> cases = {
      {testing::WriteLas(las).substr(0, 227 + 26), colours},  // the header and a point
      {testing::WriteLas(las14).substr(0, 375), colours},
      {ply + std::string(9, '\0'),
       "PLY: the 16-bit colours need a second reading of the file, which this input cannot give; name the file "
       "instead of piping it"},
      // The header, the LASzip record and the offset of the chunk table.
      {testing::WriteLaz(laz).substr(0, 227 + 54 + 40 + 8),
       "LAS: the chunk table, at the end of the compressed points, needs a second reading of the file, which this "
       "input cannot give, so the file must be named rather than piped: Illegal seek"},
  };
  for (const Case& c : cases) {
    bool waited_for_the_end = false;
    PipedInput files(std::make_unique<HeldPipe>(c.sent, waited_for_the_end));
    RecordingObserver observer;
    const RunOutcome outcome = RunConversion(files, {"in.las", "out.txt", 255, 1, 1}, observer);
    EXPECT_FALSE(waited_for_the_end) << c.detail;
    EXPECT_EQ(outcome.failure, RunFailure::kReadInput) << c.detail;
    EXPECT_EQ(outcome.detail, "in.las: " + c.detail);
    EXPECT_FALSE(files.files.files.contains("out.txt"));
  }
}

TEST(RunConversion, ReadsAFileThatBeginsLikeAPointFileAsOneAndRefusesItWhereItsReaderCannot) {
  const std::string ply_header =
      "format ascii 1.0\nelement vertex 1\nproperty float x\nproperty float y\nproperty float z\nend_header\n";
  std::string cr_header = ply_header;  // its lines ending in a CR alone
  std::replace(cr_header.begin(), cr_header.end(), '\n', '\r');
  const std::u16string sima = u"G00,01,測量,\r\nA01,1,点,1.5,2,3,\r\n";
  const std::string red = "lc10 255\r\n";
  const std::string bad = "：入力ファイルの形式が正しくありません";
  struct Case {
    std::string input;
    std::string kind;
    std::string status;
    std::string detail;         // of a failure
    std::string commands = {};  // after the header lines
  };
  const std::vector<Case> cases = {
      {"ply \n" + ply_header + "1.5 2 3\n", "PLY", "完了 (1)", "", Drawn("1.500000", "2.000000", "3.000000", red)},
      {"ply\r" + cr_header + "1.5 2 3\r", "PLY", "完了 (1)", "", Drawn("1.500000", "2.000000", "3.000000", red)},
      // A survey file's X is the northing: drawn at (Y, X).
      {"\r\nG00,01,ptconv,\r\nA01,1,P,1.5,2,3,\r\n", "SIMA", "完了 (3)", "", Drawn("2.000000", "1.500000", "3.000000", red)},
      {" \t G00,01,ptconv,\r\nA01,1,P,1.5,2,3,\r\n", "SIMA", "完了 (2)", "", Drawn("2.000000", "1.500000", "3.000000", red)},
      {testing::Utf16File(sima, false), "SIMA", "完了 (2)", "", Drawn("2.000000", "1.500000", "3.000000", red)},
      {testing::Utf16File(u"\r\n" + sima, true), "SIMA", "完了 (3)", "", Drawn("2.000000", "1.500000", "3.000000", red)},
      {"ply \nformat ascii 1.0\nend_header\n", "PLY", "失敗 (0)" + bad, "in.txt: PLY: the header declares no vertex element"},
      {"ply", "PLY", "失敗 (0)" + bad, "in.txt: PLY: the file ends after header line 1, before end_header"},
      {"ply             x\n1 2 3\n", "PLY", "失敗 (0)" + bad, "in.txt: PLY: the file does not begin with a \"ply\" line"},
      {"ply\t\r" + cr_header, "PLY", "失敗 (0)" + bad, "in.txt: PLY: the file ends before vertex 1 of 1"},
      {"\r\nG00,01,x,\r\nA01,1,P,1e400,2,3,\r\n", "SIMA", "失敗 (3)" + bad,
       "in.txt: SIMA: line 3: X lies beyond the range of a double"},
      {testing::Utf16File(u"A01,1,点,1,2,-1e400,\r\n", true), "SIMA", "失敗 (1)" + bad,
       "in.txt: SIMA: line 1: Z lies beyond the range of a double"},
  };
  for (const Case& c : cases) {
    Conversion conversion(c.input);
    conversion.files.files["out.txt"] = "the last drawing";
    conversion.Run();
    const std::string what = ::testing::PrintToString(c.input);
    EXPECT_EQ(conversion.outcome.summary.input_kind->name, c.kind) << what;
    EXPECT_EQ(conversion.observer.statuses.back(), c.status) << what;
    EXPECT_EQ(conversion.outcome.detail, c.detail) << what;
    EXPECT_EQ(conversion.HasOutput(), c.detail.empty()) << what;
    if (c.detail.empty()) {
      EXPECT_EQ(conversion.Output(), std::string(kHeader) + c.commands) << what;
    }
  }
}

TEST(RunConversion, ShowsProgressAfterEveryThousandthLine) {
  const auto statuses = [](int lines) {
    std::string input;
    for (int i = 0; i < lines; ++i) input += "1 2 3\r\n";
    Conversion conversion(input);
    conversion.Run();
    return std::make_pair(conversion.observer.statuses, conversion.observer.pumps);
  };
  EXPECT_EQ(statuses(999), std::make_pair(std::vector<std::string>{"完了 (999)"}, 0));
  EXPECT_EQ(statuses(1000), std::make_pair(std::vector<std::string>{"読込中：1000", "完了 (1000)"}, 1));
  EXPECT_EQ(statuses(1001), std::make_pair(std::vector<std::string>{"読込中：1000", "完了 (1001)"}, 1));
  EXPECT_EQ(statuses(2000), std::make_pair(std::vector<std::string>{"読込中：1000", "読込中：2000", "完了 (2000)"}, 2));
}

TEST(RunConversion, ScalesCoordinatesButNotTheRadius) {
  Conversion conversion("0.001 0.002 0.003\r\n");
  conversion.Run(0.001, 1000);
  EXPECT_EQ(conversion.Output(), std::string(kHeader) +
                                     "c2 1.000000 2.000000 10 0 \"3.000000 , 3.000000\r\n"
                                     "lc10 255\r\n"
                                     "sc 1.000000 2.000000 0.001 1 0 0 6.28318530717959 100\r\n");
}

TEST(RunConversion, GivesEachPointTheDefaultColourWhenItHasNoneOfItsOwn) {
  Conversion conversion("1 2 3\r\n");
  conversion.Run(1, 1, 0x00FF00);
  EXPECT_NE(conversion.Output().find("lc10 65280\r\n"), std::string::npos);
}

TEST(RunConversion, FailsOnOverflowAndLeavesNoOutput) {
  struct Case {
    std::string input;
    double scale;
    std::string status;
  };
  const std::vector<Case> cases = {
      {"1 2 3\r\n4 5 6\r\n1e400 0 0\r\n7 8 9\r\n", 1, "失敗 (3)：浮動小数点数のオーバーフロー"},
      {"1 2 3\r\n0 0 1e300\r\n", 1e10, "失敗 (2)：浮動小数点数のオーバーフロー"},
      {"0 -1e308 0\r\n", 10, "失敗 (1)：浮動小数点数のオーバーフロー"},
      {"0 0\r\n1e400\r\n", 1, "完了 (2)"},  // skipped lines are never read as numbers
  };
  for (const Case& c : cases) {
    Conversion conversion(c.input);
    conversion.Run(1, c.scale);
    EXPECT_EQ(conversion.observer.statuses.back(), c.status) << c.input;
    EXPECT_EQ(conversion.HasOutput(), c.status.starts_with("完了")) << c.input;
    EXPECT_EQ(conversion.files.files.at("in.txt"), c.input);
  }
}

TEST(RunConversion, CleansUpAfterEveryKindOfFailure) {
  std::string input;
  constexpr int kLines = 50'000;  // an output of several blocks
  for (int i = 0; i < kLines; ++i) input += "12345.678,23456.789,123.456\r\n";
  struct Case {
    std::string what;
    std::function<void(testing::Faults&)> inject;
    std::string status;  // "n" stands for a line count within the file
    std::string detail;
    bool unfinished_left;
  };
  const std::vector<Case> cases = {
      // Reads of 1000 bytes after the 16 that tell the file's kind: the last
      // good one ends at byte 49016, within line 1691.
      {"read fails", [](auto& f) { f.read_chunk = 1000, f.fail_read_after = 50'000; },
       "失敗 (1690)：入力ファイルの読込みに失敗しました", "in.txt: Input/output error", false},
      {"write fails", [](auto& f) { f.fail_write_after = 1'500'000; }, "失敗 (n)：出力ファイルの書込みに失敗しました",
       "out.txt: No space left on device", false},
      {"commit fails", [](auto& f) { f.fail_commit = true; }, "失敗 (50000)：出力ファイルの書込みに失敗しました",
       "out.txt: No space left on device", false},
      {"input close fails", [](auto& f) { f.fail_close_input = true; }, "失敗 (50000)：入力ファイルの読込みに失敗しました",
       "in.txt: Input/output error", false},
      {"create refused", [](auto& f) { f.refuse_create = true; }, "失敗 (0)：出力ファイルを作成できません",
       "out.txt: Permission denied", false},
      {"create throws", [](auto& f) { f.throw_on_create = true; }, "失敗 (0)：予期しないエラーが発生しました",
       "Resource temporarily unavailable", false},
      {"discard fails", [](auto& f) { f.fail_write_after = 1'500'000, f.fail_discard = true; },
       "失敗 (n)：出力ファイルの書込みに失敗しました", "out.txt: No space left on device", true},
  };
  for (const Case& c : cases) {
    Conversion conversion(input);
    conversion.files.files["out.txt"] = "the last drawing";
    c.inject(conversion.files.faults);
    conversion.Run();
    std::string status = c.status;
    if (const auto n = status.find("(n)"); n != std::string::npos) {
      EXPECT_GT(conversion.outcome.lines, 0u) << c.what;
      EXPECT_LT(conversion.outcome.lines, static_cast<std::uint64_t>(kLines)) << c.what;
      status.replace(n + 1, 1, std::to_string(conversion.outcome.lines));
    }
    EXPECT_EQ(conversion.observer.statuses.back(), status) << c.what;
    EXPECT_EQ(conversion.outcome.detail, c.detail) << c.what;
    // A refused output is left as it was; otherwise a failure leaves nothing at the path.
    EXPECT_EQ(conversion.HasOutput(), c.what == "create refused" || c.what == "create throws" || c.unfinished_left)
        << c.what;
    EXPECT_EQ(conversion.files.unfinished.contains("out.txt"), c.unfinished_left) << c.what;
    EXPECT_EQ(conversion.files.open_inputs, 0) << c.what;
    EXPECT_EQ(conversion.files.open_outputs, 0) << c.what;
    EXPECT_EQ(conversion.files.files.at("in.txt"), input) << c.what;
  }
}

// Asks the run to stop at the n-th time it looks.
class StoppingObserver final : public RunObserver {
 public:
  explicit StoppingObserver(int stop_at) : stop_at_(stop_at) {}
  std::vector<std::string> statuses;
  void SetStatus(std::string_view text) override { statuses.emplace_back(text); }
  void ProcessMessages() override {}
  bool StopRequested() override { return ++asked_ >= stop_at_; }

 private:
  int stop_at_;
  int asked_ = 0;
};

TEST(RunConversion, StopsWhenAskedAndLeavesNothingAtTheOutputPath) {
  struct Case {
    int lines, stop_at;
    std::string status;
  };
  const std::vector<Case> cases = {
      {2500, 1, "失敗 (1000)：中断されました"},
      {2500, 2, "失敗 (2000)：中断されました"},
      {2500, 3, "失敗 (2500)：中断されました"},  // asked last before the output is put in place
      {10, 1, "失敗 (10)：中断されました"},
      {10, 2, "完了 (10)"},
      {50'000, 3, "失敗 (3000)：中断されました"},  // batches composed ahead change nothing
      {50'000, 51, "失敗 (50000)：中断されました"},
      {50'000, 52, "完了 (50000)"},
  };
  for (const Case& c : cases) {
    std::string input;
    for (int i = 0; i < c.lines; ++i) input += "1 2 3\r\n";
    testing::MemoryFileSystem files;
    files.files["in.txt"] = input;
    files.files["out.txt"] = "the last drawing";
    StoppingObserver observer(c.stop_at);
    const RunOutcome outcome = RunConversion(files, {"in.txt", "out.txt", 255, 1, 1}, observer);
    EXPECT_EQ(observer.statuses.back(), c.status) << c.lines << " " << c.stop_at;
    EXPECT_EQ(outcome.failure == RunFailure::kNone, files.files.contains("out.txt")) << c.lines << " " << c.stop_at;
    EXPECT_TRUE(files.unfinished.empty());
    EXPECT_EQ(files.open_inputs + files.open_outputs, 0);
  }
}

TEST(RunConversion, StopsAtThe1000thLineWhereItBeginsABlock) {
  // 999 lines that fill a block of 64 KiB.
  const std::string input =
      "1,2,3," + std::string(65536 - 998 * 6 - 7, 'x') + "\n" + Repeated("4 5 6\n", 998) + Repeated("7 8 9\n", 5000);
  testing::MemoryFileSystem files;
  files.files["in.txt"] = input;
  StoppingObserver observer(1);
  const RunOutcome outcome = RunConversion(files, {"in.txt", "out.txt", 255, 1, 1}, observer);
  EXPECT_EQ(outcome.failure, RunFailure::kInterrupted);
  EXPECT_EQ(observer.statuses, (std::vector<std::string>{"読込中：1000", "失敗 (1000)：中断されました"}));
  EXPECT_FALSE(files.files.contains("out.txt"));
}

TEST(RunConversion, StopsWhenAskedWhileReadingTheColoursBeforeThePoints) {
  testing::LasFile las;
  las.format = 3;
  las.points.assign(2500, {1, 2, 3, 256, 0, 0});
  std::string ply =
      "ply\nformat ascii 1.0\nelement vertex 2500\nproperty float x\nproperty float y\nproperty float z\n"
      "property ushort red\nproperty ushort green\nproperty ushort blue\nend_header\n";
  for (int i = 0; i < 2500; ++i) ply += "1 2 3 256 0 0\n";
  struct Case {
    int stop_at;
    std::vector<std::string> statuses;
  };
  const std::vector<Case> cases = {
      {1, {"色を確認中：1000", "失敗 (0)：中断されました"}},
      {2, {"色を確認中：1000", "色を確認中：2000", "失敗 (0)：中断されました"}},
  };
  for (const std::string& input : {testing::WriteLas(las), ply}) {
    for (const Case& c : cases) {
      testing::MemoryFileSystem files;
      files.files["in.txt"] = input;
      files.files["out.txt"] = "the last drawing";
      StoppingObserver observer(c.stop_at);
      const RunOutcome outcome = RunConversion(files, {"in.txt", "out.txt", 255, 1, 1}, observer);
      EXPECT_EQ(outcome.failure, RunFailure::kInterrupted);
      EXPECT_EQ(observer.statuses, c.statuses) << input.substr(0, 4);
      EXPECT_EQ(outcome.detail, "");
      EXPECT_FALSE(files.files.contains("out.txt"));
      EXPECT_TRUE(files.unfinished.empty());
      EXPECT_EQ(files.open_inputs + files.open_outputs, 0);
    }
  }
}

// Asks the run to stop from the first time it looks.
class AlwaysStopping final : public RunObserver {
 public:
  std::vector<std::string> statuses;
  void SetStatus(std::string_view text) override { statuses.emplace_back(text); }
  void ProcessMessages() override {}
  bool StopRequested() override { return true; }
};

// A stop that any thread sees at once, as a signal's.
class SignalledStop final : public RunObserver {
 public:
  std::vector<std::string> statuses;
  void SetStatus(std::string_view text) override { statuses.emplace_back(text); }
  void ProcessMessages() override {}
  bool StopRequested() override { return true; }
  bool StopSignalled() const override { return true; }
};

// The chunks of a LAZ file, each a batch of 50000 points, are given up as
// they are decoded: none is delivered.
TEST(RunConversion, GivesUpTheBatchesBeingComposedOnceAStopIsSignalled) {
  testing::MemoryFileSystem files;
  files.files["in.las"] = testing::WriteLaz(testing::LazOf(2, 1, 0, 150'000));
  SignalledStop observer;
  const RunOutcome outcome = RunConversion(files, {"in.las", "out.txt", 255, 1, 1}, observer);
  EXPECT_EQ(outcome.failure, RunFailure::kInterrupted);
  EXPECT_EQ(observer.statuses, std::vector<std::string>{"失敗 (0)：中断されました"});
  EXPECT_TRUE(files.unfinished.empty());
  EXPECT_FALSE(files.files.contains("out.txt"));
}

TEST(RunConversion, EndsAsStoppedWhenAFileOperationFailsOnceAStopIsAsked) {
  // A stop request ends a read, write or open that waits for another
  // program, which then fails.
  struct Case {
    std::string what;
    std::function<void(testing::MemoryFileSystem&)> inject;
    std::string status;
    bool output_left;
  };
  const std::vector<Case> cases = {
      {"open fails", [](auto& f) { f.files.erase("in.txt"); }, "失敗 (0)：中断されました", true},
      {"create fails", [](auto& f) { f.faults.refuse_create = true; }, "失敗 (0)：中断されました", true},
      {"read fails", [](auto& f) { f.faults.fail_read_after = 0; }, "失敗 (0)：中断されました", false},
      {"write fails", [](auto& f) { f.faults.fail_write_after = 0; }, "失敗 (1)：中断されました", false},
  };
  for (const Case& c : cases) {
    testing::MemoryFileSystem files;
    files.files["in.txt"] = "1 2 3\r\n";
    files.files["out.txt"] = "the last drawing";
    c.inject(files);
    AlwaysStopping observer;
    const RunOutcome outcome = RunConversion(files, {"in.txt", "out.txt", 255, 1, 1}, observer);
    EXPECT_EQ(outcome.failure, RunFailure::kInterrupted) << c.what;
    EXPECT_EQ(observer.statuses, std::vector<std::string>{c.status}) << c.what;
    EXPECT_EQ(outcome.detail, "") << c.what;
    EXPECT_EQ(files.files.contains("out.txt"), c.output_left) << c.what;
    EXPECT_TRUE(files.unfinished.empty()) << c.what;
  }
}

TEST(RunConversion, SeesAStopWhileReadingALineOfManyBlocksLongBeforeItsEnd) {
  testing::MemoryFileSystem files;
  files.files["in.txt"] = "1 2 3\r\n" + std::string(std::size_t{4} << 20, '7');
  files.faults.fail_read_after = std::size_t{2} << 20;  // reached only by reading on to the line's end
  AlwaysStopping observer;
  const RunOutcome outcome = RunConversion(files, {"in.txt", "out.txt", 255, 1, 1}, observer);
  EXPECT_EQ(observer.statuses, std::vector<std::string>{"失敗 (1)：中断されました"});
  EXPECT_EQ(outcome.detail, "");
  EXPECT_TRUE(files.unfinished.empty());
}

// Limits the size of an allocation from the first time the run asks
// whether to stop on: a long line asks as each of its blocks is read.
struct OutOfMemoryOnceAsked final : RunObserver {
  explicit OutOfMemoryOnceAsked(std::size_t largest) : largest(largest) {}
  std::size_t largest;
  std::vector<std::string> statuses;
  std::optional<testing::AllocationLimit> limit;
  void SetStatus(std::string_view text) override { statuses.emplace_back(text); }
  void ProcessMessages() override {}
  bool StopRequested() override {
    if (!limit) limit.emplace(largest);
    return false;
  }
};

TEST(RunConversion, ReportsALineTooLongOnlyForALineAndRunningOutOfMemoryOtherwise) {
  static constexpr std::size_t kLargest = 300'000;  // more than a block of the file, less than the commands
  std::string points;
  for (int i = 0; i < 3500; ++i) points += "1 2 3\r\n";
  {
    Conversion composing(points);
    const testing::AllocationLimit limit(kLargest);
    composing.Run();
    EXPECT_EQ(composing.outcome.failure, RunFailure::kOutOfMemory);
    EXPECT_EQ(composing.observer.statuses.back(), "失敗 (0)：メモリが足りません");
    EXPECT_EQ(composing.outcome.detail, "in.txt: not enough memory to decode its points");
    EXPECT_FALSE(composing.HasOutput());
  }
  // Memory runs out once the long line has taken a block of the file.
  OutOfMemoryOnceAsked observer(kLargest);
  testing::MemoryFileSystem files;
  files.files["in.txt"] = "1 2 3\r\n" + std::string(2 * kLargest, '7');
  const RunOutcome outcome = RunConversion(files, {"in.txt", "out.txt", 255, 1, 1}, observer);
  observer.limit.reset();
  EXPECT_EQ(outcome.failure, RunFailure::kReadInput);
  EXPECT_EQ(observer.statuses, std::vector<std::string>{"失敗 (2)：入力ファイルの読込みに失敗しました"});
  EXPECT_EQ(outcome.detail, "in.txt: line too long to hold in memory");
  EXPECT_FALSE(files.files.contains("out.txt"));
}

// Keeps the last status in room taken beforehand, so that it asks for no
// memory while a run's allocations are counted.
struct LastStatus final : RunObserver {
  std::string last;
  LastStatus() { last.reserve(256); }
  void SetStatus(std::string_view text) override { last.assign(text); }
  void ProcessMessages() override {}
};

TEST(RunConversion, EndsAsOutOfMemoryWhereverMemoryRunsOutAndLeavesNothing) {
  testing::LasFile las;
  las.format = 2;
  las.scale = {0.001, 0.001, 0.001};
  las.offset = {0, 0, 0};
  for (int i = 0; i < 8; ++i) las.points.push_back({i * 300, 200, i, 255, static_cast<std::uint16_t>(i % 2 * 255), 0});
  const std::string ply =
      "ply\nformat ascii 1.0\nelement vertex 4\nproperty double x\nproperty double y\nproperty double z\n"
      "property uchar red\nproperty uchar green\nproperty uchar blue\nend_header\n"
      "0.5 0.5 1 0 0 255\n0.7 0.2 3 0 255 0\n1.5 0.5 2 255 0 0\n0.1 0.9 9 0 0 255\n";
  const std::string sima = "G00,01,ptconv,\r\nA00,\r\nA01,1,P1,0.2,0.3,5,\r\nA01,2,P2,1.5,0.5,2,\r\nA01,3,P3,0.4,0.6,9,\r\nA99,\r\n";
  const std::string text = "0.2 0.2 5\r\n0.7 0.1 3 0 255 0\r\n1.5 0.5 2\r\n0.4 0.6 9\r\n-0.5 2 1\r\n1.2 0.9 4\r\n";
  const auto thinned = [](KeepRule keep) {
    PointOptions points;
    points.thin_cell = 1;
    points.keep = keep;
    return points;
  };
  struct Case {
    std::string what, input;
    PointOptions points;
    std::set<std::string> details;  // with their counts as N, besides the reading's and the decoding's
  };
  const std::set<std::string> cells = {"in.txt: not enough memory to thin its points (N cells)",
                                       "in.txt: not enough memory to thin its points (N cell)"};
  const std::set<std::string> points_in_cells = {
      "in.txt: not enough memory to thin its points (N points in N cells)",
      "in.txt: not enough memory to thin its points (N points in N cell)",
      "in.txt: not enough memory to thin its points (N point in N cell)"};
  const std::set<std::string> read_or_decoded = {"in.txt: not enough memory to read its points",
                                                 "in.txt: not enough memory to decode its points"};
  const std::vector<Case> cases = {
      {"text", text, {}, {}},
      {"text, thinned", text, thinned(KeepRule::kCentre), cells},
      {"text, median", text, thinned(KeepRule::kMedian), points_in_cells},
      {"LAS, thinned", testing::WriteLas(las), thinned(KeepRule::kCentre), cells},
      {"LAS, median", testing::WriteLas(las), thinned(KeepRule::kMedian), points_in_cells},
      {"PLY, thinned", ply, thinned(KeepRule::kCentre), cells},
      {"PLY, median", ply, thinned(KeepRule::kMedian), points_in_cells},
      {"SIMA, thinned", sima, thinned(KeepRule::kCentre), cells},
      {"SIMA, median", sima, thinned(KeepRule::kMedian), points_in_cells},
  };
  for (const Case& c : cases) {
    Conversion whole(c.input);
    whole.Run(1, 1, 255, c.points);
    ASSERT_EQ(whole.outcome.failure, RunFailure::kNone) << c.what;
    // Each allocation of the run fails in turn, the last on the list being
    // the first that the run does not reach.
    for (std::size_t granted = 0;; ++granted) {
      const std::string what = c.what + ", allocation " + std::to_string(granted);
      testing::MemoryFileSystem files;
      files.files["in.txt"] = c.input;
      LastStatus observer;
      RunOutcome outcome{};
      bool failed = false;
      {
        const testing::AllocationFailsOnce once(granted);
        outcome = RunConversion(files, {"in.txt", "out.txt", 255, 1, 1, c.points}, observer);
        failed = once.Failed();
      }
      if (outcome.failure == RunFailure::kNone) {
        EXPECT_EQ(files.files.at("out.txt"), whole.Output()) << what;
        EXPECT_EQ(observer.last, whole.observer.statuses.back()) << what;
      } else {
        EXPECT_EQ(outcome.failure, RunFailure::kOutOfMemory) << what << ": " << outcome.detail;
        EXPECT_EQ(testing::NumbersAsN(observer.last), "失敗 (N)：メモリが足りません") << what;
        EXPECT_TRUE(read_or_decoded.contains(outcome.detail) || c.details.contains(testing::NumbersAsN(outcome.detail)))
            << what << ": " << outcome.detail;
        EXPECT_FALSE(files.files.contains("out.txt")) << what;
      }
      EXPECT_TRUE(files.unfinished.empty()) << what;
      EXPECT_EQ(files.open_inputs + files.open_outputs, 0) << what;
      if (!failed) break;
    }
  }
}

TEST(RunConversion, SaysWhatThinningHeldWhenMemoryRanOut) {
  // Seventy thousand points in ten cells, in batches that several threads thin in turn.
  std::string input;
  for (int i = 0; i < 70'000; ++i) input += std::to_string(i % 10) + " 0 " + std::to_string(i % 7) + "\r\n";
  struct Case {
    KeepRule keep;
    std::size_t largest;  // bytes a request may take
    std::string status, detail;
  };
  const std::vector<Case> cases = {
      // The first block of cells (4 MiB) finds no room.
      {KeepRule::kCentre, std::size_t{3} << 20, "失敗 (0)：メモリが足りません",
       "in.txt: not enough memory to thin its points (0 cells)"},
      // The points of the median rule fill the memory, doubling their room:
      // 65536 of them take 3 MiB (2.5 on 32-bit systems), twice as many
      // more than 4.5 MiB. A batch goes in whole or not at all: the blocks
      // that fit hold 62025 lines.
      {KeepRule::kMedian, std::size_t{9} << 19, "失敗 (62025)：メモリが足りません",
       "in.txt: not enough memory to thin its points (62025 points in 10 cells)"},
  };
  for (const Case& c : cases) {
    PointOptions thinned;
    thinned.thin_cell = 1;
    thinned.keep = c.keep;
    Conversion conversion(input);
    conversion.files.files["out.txt"] = "the last drawing";
    {
      const testing::AllocationLimit limit(c.largest);
      conversion.Run(1, 1, 255, thinned);
    }
    EXPECT_EQ(conversion.outcome.failure, RunFailure::kOutOfMemory) << c.detail;
    EXPECT_EQ(conversion.observer.statuses.back(), c.status);
    EXPECT_EQ(conversion.outcome.detail, c.detail);
    EXPECT_FALSE(conversion.HasOutput()) << c.detail;
    EXPECT_TRUE(conversion.files.unfinished.empty()) << c.detail;
  }
}

TEST(RunConversion, SaysWhichPartRanOutOfMemoryAndNamesTheInput) {
  std::string lines;
  for (int i = 0; i < 3500; ++i) lines += "1 2 3\r\n";
  // A LAZ file of one chunk of 50000 points, decoded as a batch of its own;
  // the same in chunks of 1000.
  testing::LazFile laz;
  laz.records = testing::LazRecords(0, 20, testing::ScannedPoints(50'000, false));
  const std::string one_chunk = testing::WriteLaz(laz);
  laz.chunk_size = 1000;
  const std::string small_chunks = testing::WriteLaz(laz);
  // 4300 points named in 1000 bytes each, each in a cell of its own: their
  // names take more room than a block of cells (4 MiB).
  std::string named;
  for (int i = 0; i < 4300; ++i) named += std::to_string(i) + ".5 0 0 " + std::string(1000, 'p') + "\r\n";
  PointOptions thinned;
  thinned.thin_cell = 1;
  PointOptions thinned_names = thinned;
  thinned_names.name_column = 4;
  using Inputs = std::vector<std::pair<std::string, std::string>>;
  struct Case {
    Inputs inputs;  // paths and contents
    PointOptions points;
    std::size_t largest;  // bytes a request may take
    std::string status, detail;
  };
  const std::vector<Case> cases = {
      // The room for a block of the file (64 KiB) is not there.
      {{{"in.txt", lines}}, {}, 60'000, "失敗 (0)：メモリが足りません", "in.txt: not enough memory to read its points"},
      // The chunk's points take more than 2 MiB, its bytes less.
      {{{"first.txt", "1 2 3\r\n"}, {"in.laz", one_chunk}},
       {},
       2u << 20,
       "失敗 (1)：メモリが足りません",
       "in.laz: not enough memory to decode its points"},
      // The first block of cells finds no room.
      {{{"in.laz", small_chunks}},
       thinned,
       3u << 20,
       "失敗 (0)：メモリが足りません",
       "in.laz: not enough memory to thin its points (0 cells)"},
      // The names' room doubles to 8 MiB once they pass 4 MiB, after 4141 points.
      {{{"in.txt", named}},
       thinned_names,
       9u << 19,
       "失敗 (4141)：メモリが足りません",
       "in.txt: not enough memory to keep its points' names (4141 cells)"},
  };
  for (const Case& c : cases) {
    testing::MemoryFileSystem files;
    RunSettings settings{c.inputs.front().first, "plan.dxf", 255, 1, 1, c.points};
    settings.output_kind = OutputKindNamed("dxf");
    for (const auto& [path, contents] : c.inputs) {
      files.files[path] = contents;
      if (path != settings.src) settings.more_src.push_back(path);
    }
    RecordingObserver observer;
    RunOutcome outcome{};
    {
      const testing::AllocationLimit limit(c.largest);
      outcome = RunConversion(files, settings, observer);
    }
    EXPECT_EQ(outcome.failure, RunFailure::kOutOfMemory) << c.detail;
    EXPECT_EQ(observer.statuses.back(), c.status) << c.detail;
    EXPECT_EQ(outcome.detail, c.detail);
    EXPECT_FALSE(files.files.contains("plan.dxf")) << c.detail;
    EXPECT_TRUE(files.unfinished.empty()) << c.detail;
    EXPECT_EQ(files.open_inputs + files.open_outputs, 0) << c.detail;
  }
}

TEST(RunConversion, FailsWithoutTouchingAnythingWhenTheInputCannotBeOpened) {
  testing::MemoryFileSystem files;
  files.files["out.txt"] = "theirs";
  RecordingObserver observer;
  const RunOutcome outcome = RunConversion(files, {"missing.txt", "out.txt", 255, 1, 1}, observer);
  EXPECT_EQ(outcome.failure, RunFailure::kOpenInput);
  EXPECT_EQ(outcome.detail, "missing.txt: " + testing::NoSuchFileReason());
  EXPECT_EQ(observer.statuses, std::vector<std::string>{"失敗 (0)：入力ファイルを開けません"});
  EXPECT_EQ(files.files.at("out.txt"), "theirs");
  EXPECT_TRUE(files.unfinished.empty());
}

TEST(RunConversion, SumsUpWhatItWroteAndWhatItPassedOver) {
  Conversion conversion(
      "X,Y,Z\r\n"              // a header: three fields that are no number
      "1, 2, 3\r\n"            // a comma and a blank: 1, empty, 2, empty, 3
      "\r\n"
      "4 5\r\n"
      "-1 2.5 3 0 0 255\r\n"
      "7 -8 9 0 0 255\r\n");
  conversion.Run(1, 2);
  const RunSummary& summary = conversion.outcome.summary;
  EXPECT_EQ(summary.points, 4u);
  EXPECT_EQ(summary.skipped_lines, 2u);
  EXPECT_EQ(summary.colour_lines, 2u);
  EXPECT_EQ(summary.coordinates_read_as_zero, 4u);
  EXPECT_EQ(summary.first_line_read_as_zero, 1u);
  EXPECT_EQ(summary.least, (std::array<double, 3>{-2, -16, 0}));
  EXPECT_EQ(summary.greatest, (std::array<double, 3>{14, 5, 18}));
}

TEST(RunConversion, CountsThePointsWhoseColourFieldsAreNoComponentsAndKeepsTheirColours) {
  struct Case {
    std::string rgb;         // the fields after X, Y and Z
    std::int32_t colour;     // the point's colour by the rules (255: the default)
    bool counted;
  };
  const std::vector<Case> cases = {
      {"0 0 255", 16711680, false},
      {"$FF 0x10 0", 4351, false},  // hexadecimal components are whole numbers
      {"117.0 0 0", 0, true},       // no whole number: read as 0, so black
      {"a b c", 0, true},
      {"256 0 0", 255, true},       // beyond 0..255: the default colour
      {"-1 0 0", 255, true},
      {"", 255, false},             // no colour of its own
      {"0 0", 255, false},          // too few fields to be a colour
  };
  // The same lines by the one-pass rules, the longer way of the options and
  // with the fields found by their numbers.
  PointOptions longer;
  longer.z_range = {{-1, 10}};
  PointOptions numbered;
  numbered.xyz_columns = {2, 3, 4};
  numbered.rgb_columns = {{5, 6, 7}};
  for (const auto& [prefix, options] : {std::pair{"", PointOptions{}}, {"", longer}, {"name ", numbered}}) {
    for (const Case& c : cases) {
      // Each case after a line of the default colour, so that its colour shows.
      Conversion conversion(std::string(prefix) + "1 2 3\n" + prefix + "1 2 3 " + c.rgb + "\n");
      conversion.Run(1, 1, 255, options);
      const RunSummary& summary = conversion.outcome.summary;
      EXPECT_EQ(summary.colours_not_components, c.counted ? 1u : 0u) << c.rgb;
      EXPECT_EQ(summary.first_line_colour_not_component, c.counted ? 2u : 0u) << c.rgb;
      EXPECT_EQ(summary.colour_lines, c.colour == 255 ? 1u : 2u) << c.rgb;
      EXPECT_NE(conversion.Output().find("\nlc10 " + std::to_string(c.colour) + "\r\n"), std::string::npos) << c.rgb;
    }
  }
}

TEST(RunConversion, ReadsASurveyLookingFileAsTextWhenTextOptionsAreGiven) {
  PointOptions options;
  options.text_options_given = true;
  options.xyz_columns = {2, 3, 4};
  Conversion conversion("A01,10,20,30\r\n");
  conversion.Run(1, 1, 255, options);
  EXPECT_EQ(conversion.outcome.summary.input_kind->name, "text");
  EXPECT_TRUE(conversion.outcome.summary.survey_read_as_text);
  EXPECT_EQ(conversion.outcome.summary.points, 1u);
  Conversion survey("A01,1,P,10,20,30,\r\n");
  survey.Run();
  EXPECT_EQ(survey.outcome.summary.input_kind->name, "SIMA");
  EXPECT_FALSE(survey.outcome.summary.survey_read_as_text);
}

// A run of the inputs `tiles`, named tile1.txt, tile2.txt, ... in turn (the
// first one RunSettings::src, the others more_src), into out.txt.
struct TileRun {
  testing::MemoryFileSystem files;
  RecordingObserver observer;
  RunOutcome outcome{};

  explicit TileRun(const std::vector<std::string>& tiles) : tiles_(tiles.size()) {
    for (std::size_t i = 0; i < tiles_; ++i) files.files[Name(i)] = tiles[i];
  }
  static std::string Name(std::size_t i) { return "tile" + std::to_string(i + 1) + ".txt"; }
  // Reports to `reporter`, or else to `observer`.
  TileRun& Run(const PointOptions& points = {}, RunObserver* reporter = nullptr) {
    RunSettings settings{Name(0), "out.txt", 255, 1, 1, points};
    for (std::size_t i = 1; i < tiles_; ++i) settings.more_src.push_back(Name(i));
    outcome = RunConversion(files, settings, reporter ? *reporter : observer);
    return *this;
  }

 private:
  std::size_t tiles_;
};

PointOptions ThinnedBy(KeepRule keep) {
  PointOptions points;
  points.thin_cell = 1;
  points.keep = keep;
  return points;
}

TEST(RunConversion, ConvertsSeveralInputsAsTheOneFileTheyMakeEndToEnd) {
  // Three tiles of 10 m each, overlapping by half a metre, so that cells
  // of 1 m are reached from two of them; each begins with the point the one
  // before ended with, in its own colour: a tie to the earlier file. Long
  // enough for the progress and the blocks of lines to cross their borders,
  // with lines that are skipped and fields read as 0 among them.
  const char* const colours[] = {" 255 0 0", " 0 255 0", ""};
  std::vector<std::string> tiles(3);
  std::string last;
  for (std::size_t tile = 0; tile < 3; ++tile) {
    const int lines = tile == 1 ? 6100 : 2500 - 800 * static_cast<int>(tile);
    std::string& text = tiles[tile];
    if (!last.empty()) text += last + colours[tile] + "\r\n";
    for (int i = 0; i < lines; ++i) {
      last = std::to_string(10 * tile + (i * 37 % 105) / 10.0) + " " + std::to_string((i * 7 % 100) / 10.0) + " " +
             std::to_string(i * 13 % 17);
      text += (i == 1700 ? "1 2" : i == 2000 ? "x " + last : last + colours[tile]) + "\r\n";
    }
  }
  const std::string whole = tiles[0] + tiles[1] + tiles[2];
  const std::vector<std::pair<std::string, PointOptions>> cases = {
      {"plain", {}},
      {"centre", ThinnedBy(KeepRule::kCentre)},
      {"lowest", ThinnedBy(KeepRule::kLowest)},
      {"highest", ThinnedBy(KeepRule::kHighest)},
      {"median", ThinnedBy(KeepRule::kMedian)},
      {"first", ThinnedBy(KeepRule::kFirst)},
  };
  for (const auto& [what, points] : cases) {
    TileRun run(tiles);
    run.Run(points);
    Conversion one(whole);
    one.Run(1, 1, 255, points);
    ASSERT_EQ(run.outcome.failure, RunFailure::kNone) << what;
    EXPECT_TRUE(run.files.files.at("out.txt") == one.Output()) << what;
    EXPECT_EQ(run.observer.statuses, one.observer.statuses) << what;
    const RunSummary &tiled = run.outcome.summary, &joined = one.outcome.summary;
    EXPECT_EQ(tiled.points, joined.points) << what;
    EXPECT_EQ(tiled.colour_lines, joined.colour_lines) << what;
    EXPECT_EQ(tiled.cells, joined.cells) << what;
    EXPECT_EQ(tiled.skipped_lines, joined.skipped_lines) << what;
    EXPECT_EQ(tiled.coordinates_read_as_zero, joined.coordinates_read_as_zero) << what;
    EXPECT_EQ(tiled.first_line_read_as_zero, joined.first_line_read_as_zero) << what;
    EXPECT_EQ(tiled.inputs.size(), 3u) << what;
    EXPECT_EQ(run.files.open_inputs + run.files.open_outputs, 0) << what;
  }
  // The header lines to skip are each file's own.
  PointOptions headers;
  headers.skip_lines = 1;
  TileRun headed({"X,Y,Z\r\n" + tiles[0], "X,Y,Z\r\n" + tiles[1], "X,Y,Z\r\n" + tiles[2]});
  headed.Run(headers);
  Conversion plain(whole);
  plain.Run();
  EXPECT_TRUE(headed.files.files.at("out.txt") == plain.Output());
  EXPECT_EQ(headed.outcome.summary.header_lines, 3u);
}

TEST(RunConversion, ReadsEachOfSeveralInputsByItsOwnKind) {
  // The LAS tile's points in millimetres, as the text writes them.
  testing::LasFile las;
  las.format = 1;
  las.scale = {0.001, 0.001, 0.001};
  las.offset = {0, 0, 0};
  std::string as_text;
  for (int i = 0; i < 1500; ++i) {
    las.points.push_back({1000 * (i % 30) + 500, 250 * (i % 7), i});
    as_text += std::to_string(i % 30) + ".5 " + std::to_string(0.25 * (i % 7)) + " " + std::to_string(i / 1000.0) +
               "\r\n";
  }
  const std::string ply =
      "ply\nformat ascii 1.0\nelement vertex 2\nproperty double x\nproperty double y\nproperty double z\n"
      "end_header\n0.5 0.5 1\n3.5 1.5 2\n";
  const std::string text = "0.5 0.5 7\r\n29.5 1.5 3\r\n";
  for (const auto& [what, points] : {std::pair<std::string, PointOptions>{"plain", {}}, {"lowest", ThinnedBy(KeepRule::kLowest)}}) {
    TileRun run({text, testing::WriteLas(las), ply, text});
    run.Run(points);
    Conversion one(text + as_text + "0.5 0.5 1\r\n3.5 1.5 2\r\n" + text);
    one.Run(1, 1, 255, points);
    ASSERT_EQ(run.outcome.failure, RunFailure::kNone) << what;
    EXPECT_TRUE(run.files.files.at("out.txt") == one.Output()) << what;
    EXPECT_EQ(run.observer.statuses, one.observer.statuses) << what;
    EXPECT_EQ(run.observer.statuses.back(), "完了 (1506)") << what;
    const std::vector<RunSummary::Input>& inputs = run.outcome.summary.inputs;
    ASSERT_EQ(inputs.size(), 4u) << what;
    EXPECT_EQ(inputs[0].kind, &kTextInput) << what;
    EXPECT_EQ(inputs[1].kind, &kLasInput) << what;
    EXPECT_EQ(inputs[2].kind, &kPlyInput) << what;
    EXPECT_EQ(inputs[3].kind, &kTextInput) << what;
    EXPECT_EQ(inputs[1].path, "tile2.txt") << what;
    EXPECT_EQ(inputs[3].records_before, 1504u) << what;
    EXPECT_EQ(inputs[1].notes, std::vector<std::string>{"LAS 1.2, point format 1: no colour, points take the default colour"});
    EXPECT_TRUE(inputs[3].notes.empty()) << what;
  }
  // The LAS file's points alone carry a class to filter by, and the
  // summary counts for every filter.
  PointOptions ground;
  ground.classes = std::bitset<256>().set(2);
  ground.z_range = {{0, 10}};
  TileRun filtered({text, testing::WriteLas(las), ply, text});
  filtered.Run(ground);
  Conversion without(text + "0.5 0.5 1\r\n3.5 1.5 2\r\n" + text);
  without.Run();
  EXPECT_TRUE(filtered.files.files.at("out.txt") == without.Output());
  EXPECT_EQ(filtered.outcome.summary.dropped,
            (std::vector<RunSummary::Dropped>{{testing::FilterRowOf("outside --classes"), 1500}, {testing::FilterRowOf("outside --z-range"), 0}}));
  EXPECT_EQ(filtered.outcome.summary.classes, (std::vector<ClassCount>{{1, 1500}}));
  EXPECT_TRUE(filtered.outcome.summary.no_point_of_classes);
}

TEST(RunConversion, FailsAsAWholeWhereALaterInputFailsAndNamesIt) {
  testing::LasFile las;
  for (int i = 0; i < 3000; ++i) las.points.push_back({i, i, i});
  std::string truncated = testing::WriteLas(las);
  truncated.resize(truncated.size() - 10);
  const std::string good = "1 2 3\r\n4 5 6\r\n";
  // Its second point's cell, of 1e-300, lies beyond the range of a double.
  testing::LasFile distant;
  distant.scale = {1000, 1, 1};
  distant.offset = {0, 0, 0};
  distant.points = {{0, 0, 0}, {1'000'000, 0, 0}};
  PointOptions tiny;
  tiny.thin_cell = 1e-300;
  // Little-endian doubles: 1, 2, 3, then a NaN, 0, 0.
  using namespace std::string_literals;
  const std::string not_finite =
      "ply\nformat binary_little_endian 1.0\nelement vertex 2\nproperty double x\nproperty double y\n"
      "property double z\nend_header\n"s +
      "\0\0\0\0\0\0\xF0\x3F\0\0\0\0\0\0\0\x40\0\0\0\0\0\0\x08\x40"s +
      "\0\0\0\0\0\0\xF8\x7F\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0"s;
  struct Case {
    std::string what;
    std::function<void(TileRun&)> spoil;
    std::string status, detail;
    bool output_untouched;  // the run failed before the output was made
    PointOptions points = {};
  };
  const std::vector<Case> cases = {
      // Every input is opened first: the output is left as it was.
      {"missing", [](TileRun& r) { r.files.files.erase("tile2.txt"); },
       "失敗 (0)：入力ファイルを開けません", "tile2.txt: " + testing::NoSuchFileReason(), true},
      {"unreadable", [](TileRun& r) { r.files.input_faults["tile2.txt"].fail_read_after = 5; },
       "失敗 (2)：入力ファイルの読込みに失敗しました", "tile2.txt: Input/output error", false},
      {"unreadable after its start",
       [&](TileRun& r) { r.files.files["tile2.txt"] = good + good, r.files.input_faults["tile2.txt"].fail_read_after = 20; },
       "失敗 (4)：入力ファイルの読込みに失敗しました", "tile2.txt: Input/output error", false},
      {"not closed", [](TileRun& r) { r.files.input_faults["tile2.txt"].fail_close_input = true; },
       "失敗 (6)：入力ファイルの読込みに失敗しました", "tile2.txt: Input/output error", false},
      {"broken", [&](TileRun& r) { r.files.files["tile3.txt"] = truncated; },
       "失敗 (3003)：入力ファイルの形式が正しくありません",
       "tile3.txt: LAS: the file ends within point 3000 of 3000, after 10 of its 20 bytes", false},
      {"beyond the range", [](TileRun& r) { r.files.files["tile2.txt"] = "1 2 3\r\n1 2 1e400\r\n"; },
       "失敗 (4)：浮動小数点数のオーバーフロー", "tile2.txt: line 2: beyond the range of a double", false},
      {"beyond the range, a point file", [&](TileRun& r) { r.files.files["tile2.txt"] = testing::WriteLas(distant); },
       "失敗 (4)：浮動小数点数のオーバーフロー", "tile2.txt: point 2: beyond the range of a double", false, tiny},
      // Its records decode apart from their reading, which ends first.
      {"a vertex no number", [&](TileRun& r) { r.files.files["tile2.txt"] = not_finite; },
       "失敗 (3)：入力ファイルの形式が正しくありません", "tile2.txt: PLY: vertex 2: x is not a finite number", false},
  };
  for (const Case& c : cases) {
    TileRun run({good, good, good});
    run.files.files["out.txt"] = "the last drawing";
    c.spoil(run);
    run.Run(c.points);
    EXPECT_EQ(run.observer.statuses.back(), c.status) << c.what;
    EXPECT_EQ(run.outcome.detail, c.detail) << c.what;
    EXPECT_EQ(run.files.files.contains("out.txt"), c.output_untouched) << c.what;
    EXPECT_TRUE(run.files.unfinished.empty()) << c.what;
    EXPECT_EQ(run.files.open_inputs + run.files.open_outputs, 0) << c.what;
  }
  // Of a point file whose records fail to decode after its reading ended,
  // the failure is all that is said, as of one whose reading failed.
  TileRun undecoded({good, not_finite, good});
  undecoded.Run();
  ASSERT_EQ(undecoded.outcome.summary.inputs.size(), 2u);
  EXPECT_TRUE(undecoded.outcome.summary.inputs[1].notes.empty());
  // A header line too long to hold, after the lines of an input cut on the
  // workers: those are counted.
  PointOptions headers;
  headers.skip_lines = 2;
  TileRun run({good, "X\r\n" + std::string(1 << 20, '7'), good});
  OutOfMemoryOnceAsked observer(std::size_t{1} << 19);
  run.Run(headers, &observer);
  observer.limit.reset();
  EXPECT_EQ(observer.statuses, std::vector<std::string>{"失敗 (4)：入力ファイルの読込みに失敗しました"});
  EXPECT_EQ(run.outcome.detail, "tile2.txt: line too long to hold in memory");
  EXPECT_FALSE(run.files.files.contains("out.txt"));
}

// The commands of `input` composed line by line, straight from the rules:
// what the run must write, however it shares out the work.
std::string ReferenceCommands(const std::string& input, double radius, double scale, std::int32_t default_colour) {
  std::string commands(kHeader);
  std::int32_t last_colour = -1;
  std::size_t begin = 0;
  while (begin < input.size()) {
    const std::size_t end = input.find("\r\n", begin);
    const std::vector<std::string_view> fields = SplitFields(std::string_view(input).substr(begin, end - begin));
    begin = end + 2;
    if (fields.size() < 3) continue;
    std::string xyz[3];
    for (int i = 0; i < 3; ++i) xyz[i] = FormatFixed(6, ParseFloatField(fields[i]).value * scale);
    std::int32_t colour = default_colour;
    if (fields.size() >= 6) {
      const int r = ParseIntField(fields[3]), g = ParseIntField(fields[4]), b = ParseIntField(fields[5]);
      if (r >= 0 && r <= 255 && g >= 0 && g <= 255 && b >= 0 && b <= 255) colour = r + g * 256 + b * 65536;
    }
    commands += "c2 " + xyz[0] + " " + xyz[1] + " 10 0 \"" + xyz[2] + " , " + xyz[2] + "\r\n";
    if (colour != last_colour) commands += "lc10 " + std::to_string(colour) + "\r\n";
    last_colour = colour;
    commands += "sc " + xyz[0] + " " + xyz[1] + " " + FormatFixed(3, radius) + " 1 0 0 6.28318530717959 100\r\n";
  }
  return commands;
}

// A large file of everything a line may be: numbers of every size, colours
// that change and stay, short, empty and malformed lines.
std::string MixedPoints(int lines, std::uint64_t seed) {
  std::mt19937_64 random(seed);
  std::string input;
  const char* const colours[] = {" 255 0 0", " 0 0 255", " 1 2 3", " 256 0 0", " a b c", ""};
  for (int i = 0; i < lines; ++i) {
    switch (random() % 10) {
      case 0: input += "\r\n"; break;
      case 1: input += "1 2\r\n"; break;
      case 2: input += "x,y,z\r\n"; break;
      default:
        input += std::to_string(static_cast<double>(random() % 2'000'000) / 1000 - 1000) + "," +
                 std::to_string(random() % 100'000) + "e" + std::to_string(static_cast<int>(random() % 20) - 10) +
                 " " + std::to_string(random() % 1000) + "." + std::to_string(random() % 1000) +
                 colours[random() % 4 == 0 ? random() % 6 : 0] + "\r\n";
    }
  }
  return input;
}

TEST(RunConversion, WritesEveryPointAsTheRulesSayHoweverTheWorkIsShared) {
  for (const int lines : {1, 999, 4095, 4096, 4097, 12'288, 300'001}) {
    const std::string input = MixedPoints(lines, static_cast<std::uint64_t>(lines));
    Conversion conversion(input);
    conversion.Run(0.25, 3, 0x00FF00);
    ASSERT_EQ(conversion.outcome.failure, RunFailure::kNone) << lines;
    const std::string expected = ReferenceCommands(input, 0.25, 3, 0x00FF00);
    EXPECT_TRUE(conversion.Output() == expected) << lines;
    const auto count = [&](std::string_view line_start) {
      std::size_t found = 0;
      for (std::size_t at = expected.find(line_start); at != std::string::npos; at = expected.find(line_start, at + 1)) ++found;
      return found;
    };
    EXPECT_EQ(conversion.outcome.summary.points, count("\nc2 ")) << lines;
    EXPECT_EQ(conversion.outcome.summary.colour_lines, count("\nlc10 ")) << lines;
    std::vector<std::string> statuses;
    for (int line = 1000; line <= lines; line += 1000) statuses.push_back(ProgressText(line));
    statuses.push_back("完了 (" + std::to_string(lines) + ")");
    EXPECT_EQ(conversion.observer.statuses, statuses) << lines;
    EXPECT_EQ(conversion.observer.pumps, lines / 1000) << lines;
  }
}

// The values of the TEXTs of a DXF file on layer 点名, in their order.
std::vector<std::string> NamesWritten(const std::string& dxf) {
  std::vector<std::string> names;
  const std::string layer = "\r\n8\r\n\x93\x5F\x96\xBC\r\n";
  for (std::size_t at = dxf.find(layer); at != std::string::npos; at = dxf.find(layer, at + 1)) {
    const std::size_t value = dxf.find("\r\n1\r\n", dxf.find("\r\n40\r\n", at) + 6) + 5;
    names.push_back(dxf.substr(value, dxf.find('\r', value) - value));
  }
  return names;
}

// The handles of the entities in `dxf`, in file order.
std::vector<std::string> EntityHandles(const std::string& dxf) {
  std::vector<std::string> handles;
  for (const std::string_view type : {"\r\nPOINT\r\n5\r\n", "\r\nCIRCLE\r\n5\r\n", "\r\nTEXT\r\n5\r\n"}) {
    for (std::size_t at = dxf.find(type); at != std::string::npos; at = dxf.find(type, at + 1)) {
      const std::size_t handle = at + type.size();
      handles.push_back(dxf.substr(handle, dxf.find('\r', handle) - handle));
    }
  }
  return handles;
}

TEST(RunConversion, WritesADxfFileOnlyWholeWithAHandleOfItsOwnForEveryEntity) {
  // Batches composed apart, and thinning's kept points drawn in batches of
  // their own: 50000 points, each in a cell of its own, named or not.
  std::string input;
  for (int i = 0; i < 50'000; ++i) input += std::to_string(i) + ".5 2 3 n" + std::to_string(i) + "\r\n";
  for (const bool names : {false, true}) {
    for (const double cell : {0.0, 1.0}) {
      testing::MemoryFileSystem files;
      files.files["in.txt"] = input;
      RecordingObserver observer;
      RunSettings settings{"in.txt", "plan", 255, 1, 1};
      settings.points.thin_cell = cell;
      settings.points.name_column = names ? 4 : 0;
      settings.output_kind = OutputKindNamed("dxf");
      settings.stage_values.Set(kDxfVersionOption, DxfVersion::kR2000);
      const RunOutcome outcome = RunConversion(files, settings, observer);
      ASSERT_EQ(outcome.failure, RunFailure::kNone) << cell;
      EXPECT_EQ(observer.statuses.back(), "完了 (50000)：DXF R2000") << cell;
      EXPECT_EQ(outcome.summary.named_points, names ? 50'000u : 0u) << cell;
      const std::string& dxf = files.files.at("plan");
      EXPECT_TRUE(dxf.ends_with("0\r\nENDSEC\r\n0\r\nEOF\r\n")) << cell;
      const std::vector<std::string> written = NamesWritten(dxf);
      EXPECT_EQ(written.size(), names ? 50'000u : 0u) << cell;
      if (names) {
        EXPECT_EQ(written.back(), "n49999") << cell;
      }
      std::vector<std::string> handles = EntityHandles(dxf);
      EXPECT_EQ(handles.size(), names ? 200'000u : 150'000u) << cell;
      std::sort(handles.begin(), handles.end());
      EXPECT_EQ(std::adjacent_find(handles.begin(), handles.end()), handles.end()) << cell;
    }
  }
  // A run that fails late, at a line beyond the double range or a write,
  // leaves nothing at the output.
  for (const bool full_disk : {false, true}) {
    testing::MemoryFileSystem files;
    files.files["in.txt"] = input + (full_disk ? "" : "1e400 0 0\r\n");
    if (full_disk) files.faults.fail_write_after = 5'000'000;
    RecordingObserver observer;
    const RunOutcome outcome = RunConversion(files, {"in.txt", "plan.dxf", 255, 1, 1}, observer);
    EXPECT_NE(outcome.failure, RunFailure::kNone) << full_disk;
    EXPECT_FALSE(files.files.contains("plan.dxf")) << full_disk;
    EXPECT_TRUE(files.unfinished.empty()) << full_disk;
  }
}

// Every handle of an R2000 or R2004 file is its own and below $HANDSEED,
// however the reader of each kind gives its records: lines in blocks, LAS
// records, LAZ chunks larger than a batch of lines, with or without their
// table, points of PLY and SIMA, several inputs end to end, and the points
// thinning kept.
TEST(RunConversion, GivesEveryHandleOfADxfFileItsOwnBelowTheSeedFromEveryKindOfInput) {
  std::string text;
  for (int i = 0; i < 9'000; ++i) text += std::to_string(i) + ".5 2 3 n" + std::to_string(i) + "\r\n";
  testing::LasFile las;
  for (int i = 0; i < 9'000; ++i) las.points.push_back({i, -i, i % 7});
  const auto laz = [](std::vector<std::size_t> chunks, testing::LazFile::Table table) {
    testing::LazFile file = testing::LazOf(2, 1, 0, 0);
    std::size_t count = 0;
    for (const std::size_t points : chunks) count += points;
    file.records = testing::LazRecords(1, 28, testing::ScannedPoints(count, false));
    file.chunk_size = testing::kLazVariableChunks;
    file.chunk_points = std::move(chunks);
    file.table = table;
    return testing::WriteLaz(file);
  };
  const std::string tabled = laz({1000, 50'000, 7}, testing::LazFile::Table::kAfterChunks);
  testing::LazFile untabled_file = testing::LazOf(2, 0, 0, 12'000);
  untabled_file.chunk_size = 5000;
  untabled_file.table = testing::LazFile::Table::kNone;
  const std::string untabled = testing::WriteLaz(untabled_file);
  std::string ply = "ply\nformat ascii 1.0\nelement vertex 9000\nproperty float x\nproperty float y\nproperty float z\n"
                    "end_header\n";
  for (int i = 0; i < 9'000; ++i) ply += std::to_string(i) + " 2 3\n";
  std::string sima = "G00,01,ptconv,\r\nA00,\r\n";
  for (int i = 0; i < 9'000; ++i) sima += "A01," + std::to_string(i) + ",P" + std::to_string(i) + ",1,2,3,\r\n";
  sima += "A99,\r\n";
  PointOptions named;
  named.name_column = 4;
  PointOptions thinned = named;
  thinned.thin_cell = 1e-6;
  struct Case {
    std::string name;
    std::vector<std::string> inputs;
    PointOptions options;
    std::uint64_t points, named_points;
  };
  const std::vector<Case> cases = {
      {"text", {text}, named, 9'000, 9'000},
      {"LAS", {testing::WriteLas(las)}, {}, 9'000, 0},
      {"LAZ, chunk table", {tabled}, {}, 51'007, 0},
      {"LAZ, no chunk table", {untabled}, {}, 12'000, 0},
      {"PLY", {ply}, {}, 9'000, 0},
      {"SIMA", {sima}, {}, 9'000, 9'000},
      {"several", {tabled, text, testing::WriteLas(las), sima}, named, 78'007, 18'000},
      {"LAZ, thinned", {tabled}, thinned, 50'957, 0},  // its 51 points at the ends of the range share a cell
      {"text, thinned", {text}, thinned, 9'000, 9'000},
  };
  for (const Case& c : cases) {
    for (const DxfVersion version : {DxfVersion::kR2000, DxfVersion::kR2004}) {
      const std::string name = c.name + " " + std::string(ReleaseOf(version).name);
      testing::MemoryFileSystem files;
      RunSettings settings{"in0", "out.dxf", 255, 1, 1, c.options};
      for (std::size_t i = 0; i < c.inputs.size(); ++i) {
        files.files["in" + std::to_string(i)] = c.inputs[i];
        if (i != 0) settings.more_src.push_back("in" + std::to_string(i));
      }
      settings.output_kind = OutputKindNamed("dxf");
      settings.stage_values.Set(kDxfVersionOption, version);
      RecordingObserver observer;
      const RunOutcome outcome = RunConversion(files, settings, observer);
      ASSERT_EQ(outcome.failure, RunFailure::kNone) << name << ": " << outcome.detail;
      EXPECT_EQ(outcome.summary.points, c.points) << name;
      EXPECT_EQ(outcome.summary.named_points, c.named_points) << name;
      // Every group 5 or 105 (a dimension style's) is a handle; the first
      // 5 is $HANDSEED's.
      std::istringstream dxf(files.files.at("out.dxf"));
      std::vector<std::uint64_t> handles;
      std::optional<std::uint64_t> seed;
      for (std::string code, value; std::getline(dxf, code) && std::getline(dxf, value);) {
        if (code != "5\r" && code != "105\r") continue;
        const std::uint64_t handle = std::stoull(value, nullptr, 16);
        if (seed) {
          handles.push_back(handle);
        } else {
          seed = handle;
        }
      }
      ASSERT_TRUE(seed) << name;
      EXPECT_EQ(EntityHandles(files.files.at("out.dxf")).size(), 3 * c.points + c.named_points) << name;
      EXPECT_LT(*std::max_element(handles.begin(), handles.end()), *seed) << name;
      std::sort(handles.begin(), handles.end());
      EXPECT_EQ(std::adjacent_find(handles.begin(), handles.end()), handles.end()) << name;
    }
  }
}

// A point whose label (X + the radius) or name (Y + 1.5 × the text height)
// lies beyond the double range stops the run there, as a coordinate beyond
// it does, and leaves nothing at the output; Y is that of a named point only,
// and the drawing-command file, which works out neither, takes them all.
TEST(RunConversion, StopsAtAPointWhoseLabelOrNameInDxfLiesBeyondTheDoubleRange) {
  const std::string beyond = "1.7976931348623157e308";  // DBL_MAX, and the radius 1e300 on
  testing::LasFile las;
  las.scale = {1e291, 1, 1};  // X of point 2 within the range, its label not
  las.offset = {1.797693113e308, 0, 0};
  las.points = {{0, 0, 0}, {2147483647, 0, 0}};
  PointOptions named;
  named.name_column = 4;
  PointOptions thinned = named;
  thinned.thin_cell = 1;
  struct Case {
    std::string name;
    std::vector<std::string> inputs;
    PointOptions options;
    std::string status, detail;
  };
  const std::string failed = "：浮動小数点数のオーバーフロー";
  const std::vector<Case> cases = {
      {"label, plain rules", {"1 2 3\r\n" + beyond + " 0 0\r\n"}, {}, "失敗 (2)" + failed, ""},
      {"label, options", {"1,2,3,a\r\n" + beyond + ",0,0,b\r\n"}, named, "失敗 (2)" + failed, ""},
      {"label, LAS", {testing::WriteLas(las)}, {}, "失敗 (2)" + failed, ""},
      {"name", {"1,2,3,a\r\n0," + beyond + ",0,b\r\n"}, named, "失敗 (2)" + failed, ""},
      {"name, thinned", {"1,2,3,a\r\n0," + beyond + ",0,b\r\n"}, thinned, "失敗 (2)" + failed, ""},
      {"no name", {"1,2,3,a\r\n0," + beyond + ",0,\r\n"}, named, "完了 (2)：DXF R12", ""},
      {"several", {"1 2 3\r\n", "4 5 6\r\n" + beyond + " 0 0\r\n"}, {}, "失敗 (3)" + failed,
       "in1: line 2: beyond the range of a double"},
  };
  for (const Case& c : cases) {
    for (const std::string output : {"out.dxf", "out.txt"}) {
      testing::MemoryFileSystem files;
      RunSettings settings{"in0", output, 255, 1e300, 1, c.options};
      settings.output_kind = &OutputKindOf(output);  // as the start checks settle it
      for (std::size_t i = 0; i < c.inputs.size(); ++i) {
        files.files["in" + std::to_string(i)] = c.inputs[i];
        if (i != 0) settings.more_src.push_back("in" + std::to_string(i));
      }
      RecordingObserver observer;
      const RunOutcome outcome = RunConversion(files, settings, observer);
      if (output == "out.txt") {
        EXPECT_EQ(outcome.failure, RunFailure::kNone) << c.name;
        continue;
      }
      EXPECT_EQ(observer.statuses.back(), c.status) << c.name;
      EXPECT_EQ(outcome.detail, c.detail) << c.name;
      // The points before it are drawn (thinning draws none before the end).
      const std::uint64_t before = c.options.thin_cell > 0 ? 0 : c.inputs.size() == 1 && c.name != "no name" ? 1 : 2;
      EXPECT_EQ(outcome.summary.points, before) << c.name;
      EXPECT_EQ(files.files.contains("out.dxf"), outcome.failure == RunFailure::kNone) << c.name;
      EXPECT_TRUE(files.unfinished.empty()) << c.name;
    }
  }
}

// A point's name travels with it through thinning: the kept point's is
// written, of each rule; an empty name, or none, writes none. The
// drawing-command file is the same as without names.
TEST(RunConversion, WritesTheNameOfEachPointKeptAndNoneIntoTheCommandFile) {
  // Cell (0, 0) of 10 holds three points, nearest the centre "centre", of
  // median Z "mid"; the other cells one each.
  const std::string input = "1,1,5,far\n5,5,1,centre\n9,9,3,mid\n20,20,7,other\n31,31,2,\n41,41,4\n";
  struct Case {
    double cell;
    KeepRule keep;
    std::vector<std::string> names;
  };
  const std::vector<Case> cases = {
      {0, KeepRule::kCentre, {"far", "centre", "mid", "other"}},
      {10, KeepRule::kCentre, {"centre", "other"}},
      {10, KeepRule::kMedian, {"mid", "other"}},
      {10, KeepRule::kLowest, {"centre", "other"}},
      {10, KeepRule::kFirst, {"far", "other"}},
  };
  for (const Case& c : cases) {
    PointOptions options;
    options.thin_cell = c.cell;
    options.keep = c.keep;
    const std::string unnamed = Conversion(input).Run(1, 1, 255, options).Output();
    options.name_column = 4;
    EXPECT_EQ(Conversion(input).Run(1, 1, 255, options).Output(), unnamed) << c.cell;
    testing::MemoryFileSystem files;
    files.files["in.txt"] = input;
    RecordingObserver observer;
    const RunOutcome outcome = RunConversion(
        files, {"in.txt", "out.dxf", 255, 1, 1, options, 6, {}, OutputKindNamed("dxf")}, observer);
    ASSERT_EQ(outcome.failure, RunFailure::kNone);
    EXPECT_EQ(NamesWritten(files.files.at("out.dxf")), c.names) << c.cell << " " << static_cast<int>(c.keep);
  }
}

// Names are the file's bytes (Shift_JIS), but those of a file with a
// byte-order mark, UTF-8 or UTF-16, which become code page 932, '?' for a
// character it lacks. SIMA names too.
TEST(RunConversion, WritesNamesInCodePage932) {
  const std::string sjis = "\x83\x5C\x8B\xAB";  // ソ境
  const struct {
    std::string input;
    std::vector<std::string> names;
  } kCases[] = {
      {"1,2,3," + sjis + "\r\n", {sjis}},
      {"\xEF\xBB\xBF" "1,2,3,caf\xC3\xA9\r\n4,5,6,\xE3\x82\xBD\xE5\xA2\x83\r\n", {"caf?", sjis}},
      {testing::Utf16File(u"1,2,3,\u30BD\u5883\U0001F600\r\n", false), {sjis + "?"}},
      {"A01,1, " + sjis + " ,1,2,3\r\nA01,2,,4,5,6\r\n", {sjis}},
      {"\xEF\xBB\xBF" "A01,1,caf\xC3\xA9,1,2,3\r\n", {"caf?"}},
  };
  for (const auto& c : kCases) {
    testing::MemoryFileSystem files;
    files.files["in.txt"] = c.input;
    RecordingObserver observer;
    RunSettings settings{"in.txt", "out.dxf", 255, 1, 1};
    settings.output_kind = OutputKindNamed("dxf");
    settings.points.name_column = 4;
    ASSERT_EQ(RunConversion(files, settings, observer).failure, RunFailure::kNone) << c.input;
    EXPECT_EQ(NamesWritten(files.files.at("out.dxf")), c.names) << c.input;
  }
}

TEST(RunConversion, StopsAtTheFirstFailingLineOfALargeFileWithItsProgressInOrder) {
  std::string input;
  for (int i = 0; i < 50'000; ++i) input += i == 37'122 ? "1e400 0 0\r\n" : "1 2 3\r\n";
  input += "1e400 0 0\r\n";  // a later failure never counts
  Conversion conversion(input);
  conversion.Run();
  std::vector<std::string> statuses;
  for (int line = 1000; line <= 37'123; line += 1000) statuses.push_back(ProgressText(line));
  statuses.push_back("失敗 (37123)：浮動小数点数のオーバーフロー");
  EXPECT_EQ(conversion.observer.statuses, statuses);
  EXPECT_EQ(conversion.outcome.summary.points, 37'122u);
  EXPECT_FALSE(conversion.HasOutput());
}

}  // namespace
}  // namespace ptconv
