#include "convert/write/dxf_writer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "convert/run.h"
#include "convert/text_rules.h"
#include "memory_files.h"

namespace ptconv {
namespace {

// The layers' names in Shift_JIS.
constexpr std::string_view kPointLayer = "\x93\x5F";          // 点
constexpr std::string_view kCircleLayer = "\x89\x7E";         // 円
constexpr std::string_view kLabelLayer = "\x95\x57\x8D\x82";  // 標高
constexpr std::string_view kNameLayer = "\x93\x5F\x96\xBC";   // 点名

// Groups given a code and a value each, a line each.
std::string Lines(std::initializer_list<std::string_view> lines) {
  std::string text;
  for (const std::string_view line : lines) text.append(line).append("\r\n");
  return text;
}

class NullObserver final : public RunObserver {
 public:
  void SetStatus(std::string_view) override {}
  void ProcessMessages() override {}
};

// The sample of the drawing-command file's documentation: scale 2, radius
// 0.5, red unless the point says otherwise.
RunOutcome ConvertSample(testing::MemoryFileSystem& files, const std::string& output) {
  files.files["in.txt"] = "1.5,2,3\r\n4 5 6 0 0 255\r\n";
  NullObserver observer;
  return RunConversion(files, {"in.txt", output, 255, 0.5, 2}, observer);
}

TEST(DxfWriter, WritesTheSampleAsR12Exactly) {
  testing::MemoryFileSystem files;
  const RunOutcome outcome = ConvertSample(files, "plan.DXF");
  EXPECT_EQ(outcome.failure, RunFailure::kNone);
  EXPECT_EQ(outcome.summary.format, "DXF R12");
  EXPECT_EQ(files.files.at("plan.DXF"),
            Lines({
                "0", "SECTION",
                "2", "HEADER",
                "9", "$ACADVER",     "1", "AC1009",
                "9", "$DWGCODEPAGE", "3", "ANSI_932",
                "0", "ENDSEC",
                "0", "SECTION",
                "2", "TABLES",
                "0", "TABLE",    "2", "LTYPE", "70", "1",
                "0", "LTYPE",    "2", "CONTINUOUS", "70", "0", "3", "Solid line", "72", "65", "73", "0", "40", "0",
                "0", "ENDTAB",
                "0", "TABLE",    "2", "LAYER", "70", "5",
                "0", "LAYER",    "2", "0",            "70", "0", "62", "7", "6", "CONTINUOUS",
                "0", "LAYER",    "2", kPointLayer,    "70", "0", "62", "7", "6", "CONTINUOUS",
                "0", "LAYER",    "2", kCircleLayer,   "70", "0", "62", "7", "6", "CONTINUOUS",
                "0", "LAYER",    "2", kLabelLayer,    "70", "0", "62", "7", "6", "CONTINUOUS",
                "0", "LAYER",    "2", kNameLayer,     "70", "0", "62", "7", "6", "CONTINUOUS",
                "0", "ENDTAB",
                "0", "TABLE",    "2", "STYLE", "70", "2",
                "0", "STYLE",    "2", "STANDARD", "70", "0", "40", "0", "41", "1", "50", "0", "71", "0", "42", "2.5",
                                 "3", "txt", "4", "",
                "0", "STYLE",    "2", "KST32B",   "70", "0", "40", "0", "41", "1", "50", "0", "71", "0", "42", "2.5",
                                 "3", "txt", "4", "",
                "0", "ENDTAB",
                "0", "ENDSEC",
                "0", "SECTION",
                "2", "BLOCKS",
                "0", "ENDSEC",
                "0", "SECTION",
                "2", "ENTITIES",
                "0", "POINT",    "8", kPointLayer,  "62", "1", "10", "3",   "20", "4",  "30", "6",
                "0", "CIRCLE",   "8", kCircleLayer, "62", "1", "10", "3",   "20", "4",  "40", "0.5",
                "0", "TEXT",     "8", kLabelLayer,  "62", "1", "10", "3.5", "20", "4",  "40", "0.5", "1", "6.000000",
                "0", "POINT",    "8", kPointLayer,  "62", "5", "10", "8",   "20", "10", "30", "12",
                "0", "CIRCLE",   "8", kCircleLayer, "62", "5", "10", "8",   "20", "10", "40", "0.5",
                "0", "TEXT",     "8", kLabelLayer,  "62", "5", "10", "8.5", "20", "10", "40", "0.5", "1", "12.000000",
                "0", "ENDSEC",
                "0", "EOF",
            }));
}

// A point's groups, from its writer, with the tally's serial it was given
// and left.
struct Written {
  std::string groups;
  std::uint64_t serial;
};
Written PointOf(const DxfWriter& writer, std::uint64_t serial, double x, double y, double z, ColourValue colour) {
  std::vector<char> room(writer.MaxPointBytes());
  char* join_at = nullptr;
  PointTally tally{.serial = serial};
  const char* const end = writer.Point(room.data(), x, y, z, colour, kNoPointBefore, join_at, tally);
  EXPECT_EQ(join_at, room.data());  // nothing joins two batches
  EXPECT_EQ(tally.colour_lines, 0u);
  return {std::string(static_cast<const char*>(room.data()), end), tally.serial};
}

TEST(DxfWriter, GivesEachEntityAHandleAndAnOwnerFromR2000OnAndTrueColourInR2004) {
  // The handles of a batch's points run on from those of its first serial.
  const DxfWriter r2000(DxfVersion::kR2000, 1, 0.25);
  const std::uint64_t first = std::stoull(PointOf(r2000, 0, 0, 0, 0, 255).groups.substr(13), nullptr, 16);
  const Written later = PointOf(r2000, 4096, -1.5, 1e18, 0.1, Pack({255, 128, 0}));
  EXPECT_EQ(later.serial, 4097u);
  const std::size_t owner = later.groups.find("330\r\n") + 5;
  const std::string model_space = later.groups.substr(owner, later.groups.find('\r', owner) - owner);
  const auto handle = [&](std::uint64_t n) {
    char text[20];
    std::snprintf(text, sizeof text, "%llX", static_cast<unsigned long long>(first + 3 * 4096 + n));
    return std::string(text);
  };
  const auto entity = [&](std::string_view type, std::uint64_t n, std::string_view layer, std::string_view colour) {
    return Lines({"0", type, "5", handle(n), "330", model_space, "100", "AcDbEntity", "8", layer, "62", colour});
  };
  // Orange: ACI 30, true colour 0xFF8000.
  EXPECT_EQ(later.groups, entity("POINT", 0, kPointLayer, "30") +
                              Lines({"100", "AcDbPoint", "10", "-1.5", "20", "1e+18", "30", "0.1"}) +
                              entity("CIRCLE", 1, kCircleLayer, "30") +
                              Lines({"100", "AcDbCircle", "10", "-1.5", "20", "1e+18", "30", "0", "40", "1"}) +
                              entity("TEXT", 2, kLabelLayer, "30") +
                              Lines({"100", "AcDbText", "10", "-0.5", "20", "1e+18", "30", "0", "40", "0.25", "1",
                                     "0.100000", "100", "AcDbText"}));
  const std::string r2004 = PointOf(DxfWriter(DxfVersion::kR2004, 1, 0.25), 4096, -1.5, 1e18, 0.1, Pack({255, 128, 0})).groups;
  std::string with_true_colour = later.groups;
  for (std::size_t at = 0; (at = with_true_colour.find("62\r\n30\r\n", at)) != std::string::npos; at += 8) {
    with_true_colour.insert(at + 8, "420\r\n16744448\r\n");
  }
  EXPECT_EQ(r2004, with_true_colour);
}

TEST(DxfWriter, NamesItsVersionAndHandsOutNoHandleAtOrAboveTheSeed) {
  for (const DxfRelease& release : DxfReleases()) {
    const DxfWriter writer(release.version, 1, 1);
    EXPECT_EQ(writer.Format(), "DXF " + std::string(release.name));
    EXPECT_NE(writer.Header().find(Lines({"9", "$ACADVER", "1", release.acadver})), std::string_view::npos);
    EXPECT_NE(writer.Header().find(Lines({"9", "$DWGCODEPAGE", "3", "ANSI_932"})), std::string_view::npos);
    EXPECT_TRUE(writer.Header().ends_with(Lines({"0", "SECTION", "2", "ENTITIES"})));
    EXPECT_TRUE(writer.Trailer().starts_with(Lines({"0", "ENDSEC"})));
    EXPECT_TRUE(writer.Trailer().ends_with(Lines({"0", "EOF"})));
    const std::size_t seed = writer.Header().find("$HANDSEED\r\n5\r\n");
    EXPECT_EQ(seed != std::string_view::npos, release.handles) << release.name;
    if (!release.handles) continue;
    const std::uint64_t handle_seed = std::stoull(std::string(writer.Header().substr(seed + 14)), nullptr, 16);
    const std::string last = PointOf(writer, kSerialsBelow - 1, 1, 1, 1, 255).groups;
    const std::size_t text = last.find("TEXT\r\n5\r\n");
    EXPECT_LT(std::stoull(last.substr(text + 9), nullptr, 16), handle_seed) << release.name;
  }
}

// The names of a text file's points, field 4, in R12: each a TEXT of its
// own after the point's, 1.5 text heights above the label; none for an empty
// name or a line without the field.
TEST(DxfWriter, WritesANameAboveItsLabelExactly) {
  testing::MemoryFileSystem files;
  files.files["in.txt"] = "1.5,2,3,KBM1\r\n4 5 6,\r\n7 8 9\r\n";
  NullObserver observer;
  RunSettings settings{"in.txt", "out.dxf", 255, 0.5, 2};
  settings.points.name_column = 4;
  settings.text_height = 0.2;
  const RunOutcome outcome = RunConversion(files, settings, observer);
  ASSERT_EQ(outcome.failure, RunFailure::kNone);
  EXPECT_EQ(outcome.summary.named_points, 1u);
  const std::string& dxf = files.files.at("out.dxf");
  const std::size_t entities = dxf.find(Lines({"0", "POINT"}));
  ASSERT_NE(entities, std::string::npos);
  EXPECT_EQ(dxf.substr(entities, dxf.find(Lines({"0", "POINT"}), entities + 1) - entities),
            Lines({
                "0", "POINT",  "8", kPointLayer,  "62", "1", "10", "3",   "20", "4",   "30", "6",
                "0", "CIRCLE", "8", kCircleLayer, "62", "1", "10", "3",   "20", "4",   "40", "0.5",
                "0", "TEXT",   "8", kLabelLayer,  "62", "1", "10", "3.5", "20", "4",   "40", "0.2", "1", "6.000000",
                "0", "TEXT",   "8", kNameLayer,   "62", "1", "10", "3.5", "20", "4.3", "40", "0.2", "1", "KBM1",
                               "7", "KST32B",
            }));
  EXPECT_EQ(dxf.find(Lines({"8", kNameLayer}), entities + 1), dxf.rfind(Lines({"8", kNameLayer})));
}

// With handles, a name's TEXT is numbered by its point's serial, apart from
// the three entities of every point, and owned as they are.
TEST(DxfWriter, NumbersANameByItsPointWithHandles) {
  const DxfWriter writer(DxfVersion::kR2004, 1, 0.25);
  const Written point = PointOf(writer, 4096, -1.5, 1e18, 0.1, Pack({255, 128, 0}));
  const std::uint64_t first = std::stoull(point.groups.substr(13), nullptr, 16);
  const std::size_t owner = point.groups.find("330\r\n") + 5;
  const std::string model_space = point.groups.substr(owner, point.groups.find('\r', owner) - owner);
  std::vector<char> room(writer.MaxNameBytes(4));
  const PointTally tally{.serial = point.serial};
  const std::string name(room.data(), writer.Name(room.data(), -1.5, 1e18, Pack({255, 128, 0}), "KBM1", tally));
  char handle[20];
  std::snprintf(handle, sizeof handle, "%llX", static_cast<unsigned long long>(first - 3 * 4096 + 3 * kSerialsBelow + 4096));
  EXPECT_EQ(name, Lines({"0", "TEXT", "5", handle, "330", model_space, "100", "AcDbEntity", "8", kNameLayer, "62", "30",
                         "420", "16744448", "100", "AcDbText", "10", "-0.5", "20", "1e+18", "30", "0", "40", "0.25",
                         "1", "KBM1", "7", "KST32B", "100", "AcDbText"}));
}

// A name is one line of whole characters: what would end the group, or
// join a character to the line end, is '?'; ソ and タ keep their second
// bytes '\' and '^'.
TEST(DxfWriter, WritesANameAsOneLineOfWholeCharacters) {
  constexpr struct {
    std::string_view name, written;
  } kCases[] = {
      {"\x83\x5C\x83\x5E", "\x83\x5C\x83\x5E"},  // ソタ
      {"\xB1No.3 \x8B\xAB", "\xB1No.3 \x8B\xAB"},  // ｱNo.3 境
      {"a\rb\nc\td", "a?b?c?d"},
      {std::string_view("\0\x7F", 2), "??"},
      {"\x83", "?"},            // a first byte at the end
      {"\x83\r", "??"},        // and before a control character
      {"\x80\xA0\xFD\xFF", "????"},
      // Pairs the code page has no character for: a gap in a row, and a row of none.
      {"\x88\x5E\x88\x9F", "??\x88\x9F"},  // ?亜
      {"\xEF\xBB", "??"},
      {"\x82\x4E\x82\x4F", "??\x82\x4F"},  // ?０
      // Carets and percent signs that readers would take for codes: "^J" a
      // line feed, "%%c" a diameter sign, "%%d" a degree sign.
      {"A^JB", "A^ JB"},
      {"^", "^ "},
      {"%%c5", "%%%%%%c5"},
      {"%%%d9", "%%%%%%%%%d9"},
      {"50% %c", "50% %c"},  // a lone percent sign, which every reader shows
      {"a%", "a%"},
  };
  const DxfWriter writer(DxfVersion::kR12, 1, 1);
  for (const auto& c : kCases) {
    // Into a room of exactly its size, where the sanitizers see a byte beyond.
    std::vector<char> room(writer.MaxNameBytes(c.name.size()));
    const std::string text(room.data(), writer.Name(room.data(), 1, 1, 255, c.name, PointTally{.serial = 1}));
    const std::size_t value = text.rfind("\r\n1\r\n") + 5;
    const std::string style = "\r\n" + Lines({"7", "KST32B"});
    ASSERT_TRUE(text.ends_with(style)) << c.name;
    EXPECT_EQ(text.substr(value, text.size() - style.size() - value), c.written) << c.name;
  }
}

// Of every pair of a lead and a trail byte, those of a character of code
// page 932 are written as they are, as many of each lead byte (0x81 to 0x9F,
// 0xE0 to 0xFC) as Python's cp932 decoder decodes; the others as "??".
TEST(DxfWriter, KeepsEveryPairOfCodePage932ThatIsACharacter) {
  constexpr int kCharacters[] = {147, 145, 134, 98,  0,   0,   83,  94,  188, 188, 188, 188, 188, 188, 188,
                                 188, 188, 188, 188, 188, 188, 188, 188, 145, 188, 188, 188, 188, 188, 188,
                                 188, 188, 188, 188, 188, 188, 188, 188, 188, 188, 188, 100, 0,   0,   188,
                                 186, 0,   188, 188, 188, 188, 188, 188, 188, 188, 188, 188, 188, 188, 12};
  const DxfWriter writer(DxfVersion::kR12, 1, 1);
  std::vector<char> room(writer.MaxNameBytes(2));
  std::size_t row = 0;
  for (int lead = 0x81; lead <= 0xFC; ++lead) {
    if (lead == 0xA0) lead = 0xE0;
    int characters = 0;
    for (int trail = 0x40; trail <= 0xFC; ++trail) {
      if (trail == 0x7F) continue;
      const std::string pair{static_cast<char>(lead), static_cast<char>(trail)};
      const std::string text(room.data(), writer.Name(room.data(), 1, 1, 255, pair, PointTally{.serial = 1}));
      const std::size_t value = text.rfind("\r\n1\r\n") + 5;
      const std::string written = text.substr(value, text.find("\r\n", value) - value);
      EXPECT_TRUE(written == pair || written == "??") << lead << " " << trail;
      characters += written == pair;
    }
    EXPECT_EQ(characters, kCharacters[row++]) << lead;
  }
}

TEST(DxfWriter, WritesTheLabelsWithTheDecimalsAsked) {
  testing::MemoryFileSystem files;
  files.files["in.txt"] = "1.5,2,3.0049\r\n4 5 6 0 0 255\r\n";
  NullObserver observer;
  RunSettings settings{"in.txt", "out.dxf", 255, 0.5, 2};
  settings.label_decimals = 2;
  ASSERT_EQ(RunConversion(files, settings, observer).failure, RunFailure::kNone);
  const std::string& dxf = files.files.at("out.dxf");
  EXPECT_NE(dxf.find(Lines({"40", "0.5", "1", "6.01", "0"})), std::string::npos);
  EXPECT_NE(dxf.find(Lines({"40", "0.5", "1", "12.00", "0"})), std::string::npos);
  // The coordinates keep every digit.
  EXPECT_NE(dxf.find(Lines({"30", "6.0098"})), std::string::npos);
}

TEST(DxfWriter, WritesAColourItPreparedAsAnyOther) {
  for (const DxfRelease& release : DxfReleases()) {
    const DxfWriter prepared(release.version, 0.5, 0.5, 0x00FF0000);
    const DxfWriter other(release.version, 0.5, 0.5, 0x000000FF);
    for (const ColourValue colour : {0x00FF0000, 0x000000FF, 0x00808080}) {
      EXPECT_EQ(PointOf(prepared, 7, 1, 2, 3, colour).groups, PointOf(other, 7, 1, 2, 3, colour).groups)
          << release.name << " " << colour;
    }
  }
}

TEST(DxfWriter, NeverNeedsMoreThanItsLongest) {
  constexpr double kLongest = -2.2250738585072014e-308;  // 24 characters, the most
  for (const DxfRelease& release : DxfReleases()) {
    const DxfWriter writer(release.version, kLongest, kLongest);
    // Written into a room of exactly its size, where the sanitizers see a
    // byte beyond.
    const std::string longest = PointOf(writer, kSerialsBelow - 1, kLongest, kLongest, -1.7976931348623157e308,
                                        0x00FEFDFC).groups;
    EXPECT_LE(longest.size(), writer.MaxPointBytes()) << release.name;
    std::vector<char> room(writer.MaxNameBytes(1));
    const char* const end =
        writer.Name(room.data(), kLongest, kLongest, 0x00FEFDFC, "a", PointTally{.serial = kSerialsBelow});
    EXPECT_LE(static_cast<std::size_t>(end - room.data()), room.size()) << release.name;
  }
}

// The greatest X and named Y are those whose label and name lie within the
// double range, the radius and 1.5 × the text height on: the next double
// up would write "inf".
TEST(DxfWriter, KnowsTheGreatestCoordinatesWhoseLabelAndNameAreDoubles) {
  constexpr double kMost = std::numeric_limits<double>::max();
  constexpr double kInfinity = std::numeric_limits<double>::infinity();
  constexpr struct {
    double radius, text_height;
    double greatest_x, greatest_named_y;
  } kCases[] = {
      {1, 1, kMost, kMost},
      {1e292, 1, 1.7976931348623155e308, kMost},  // more than half the last place of DBL_MAX (2^971)
      {1e300, 1e300, 1.7976931248623157e308, 1.7976931198623156e308},
      {kMost, 1e308, 9.979201547673598e291, 2.9769313486231574e307},
      {1, kMost, kMost, -kInfinity},  // 1.5 × the height is beyond the range: no name's Y is in it
  };
  for (const auto& c : kCases) {
    const DxfWriter writer(DxfVersion::kR2000, c.radius, c.text_height);
    EXPECT_EQ(writer.GreatestX(), c.greatest_x) << c.radius;
    EXPECT_EQ(writer.GreatestNamedY(), c.greatest_named_y) << c.text_height;
    const std::string point = PointOf(writer, 0, c.greatest_x, 0, 0, 255).groups;
    EXPECT_EQ(point.find("inf"), std::string::npos) << c.radius;
    std::vector<char> room(writer.MaxNameBytes(1));
    const double y = std::isinf(c.greatest_named_y) ? 0 : c.greatest_named_y;
    const std::string name(room.data(), writer.Name(room.data(), c.greatest_x, y, 255, "a", PointTally{.serial = 1}));
    EXPECT_EQ(name.find("inf") == std::string::npos, !std::isinf(c.greatest_named_y)) << c.text_height;
    if (c.greatest_x == kMost) continue;
    EXPECT_NE(PointOf(writer, 0, std::nextafter(c.greatest_x, kInfinity), 0, 0, 255).groups.find("\r\ninf\r\n"),
              std::string::npos)
        << c.radius;
  }
}

TEST(WriteLabel, IsTheFixedDecimalRuleWhetherOrNotItStartsFromTheShortestText) {
  // Z, and its places in the fixed form (-1: the exponent form).
  const double kBelowTwoTo30 = std::nextafter(0x1p30, 0);
  for (const double z : {0.0, -0.0, 6.0, 0.5, -0.5, 1234.5678, -1234.567891, 0.0000005, 0.0000015, 1e-7,
                         kBelowTwoTo30, 0x1p30, 999999999.9999995, 1e17, 123456789012345678.0, 2.5e-7, -0.0000004}) {
    char shortest[kShortestRoom];
    int places = 3;
    const char* const end = WriteShortest(shortest, z, places);
    for (int decimals = 0; decimals <= 6; ++decimals) {
      char label[kShortestRoom];
      const std::string written(label, WriteLabel(label, z, decimals, shortest,
                                                  static_cast<std::size_t>(end - shortest), places));
      EXPECT_EQ(written, FormatFixed(decimals, z)) << z << " " << decimals;
    }
  }
}

}  // namespace
}  // namespace ptconv
