/*
 * Tests the SIMA point reader by feeding it in-memory files through a MemoryInputFile whose Faults
 * can cap each read at a few bytes or make a read fail. The tests compare the points, record
 * counts, errors and summary lines the reader reports. Most tests go through ReadAll, which drains
 * the reader call by call and turns each SourcePoint into a Point tuple, so whole vectors compare
 * and print at once. The same contents are read with several read sizes, per-call maximums and
 * line block sizes, and must give identical results wherever the input is split. Other tests drive
 * ReadNamed, ReadRecords with Decoder, and a failing read.
 */
#include "convert/read/sima_reader.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <limits>
#include <sstream>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "fixture_files.h"
#include "memory_files.h"
#include "utf16_file.h"

namespace ptconv {
namespace {

// A point's fields, which GoogleTest compares and prints.
using Point = std::tuple<double, double, double, std::int32_t, std::uint64_t>;

// The line argument fills the record field, which the tests expect to be the 1-based line number
// of the A01 record; for example, At(..., 4) is the A01 after three header lines.
Point At(double x, double y, double z, std::uint64_t line) { return {x, y, z, kNoColour, line}; }

// Holds everything ReadAll observed, so a test can assert on it after the reader is destroyed.
struct Reading {
  std::vector<Point> points;
  PointReader::Result last;  // the result that ended the reading
  // Records() after the last call; it counts every line read, not only A01 ones: 12 in the fixture
  // test, and up to the failing line when a read stops with an error.
  std::uint64_t records;
  std::string error;
  std::vector<std::string> summary;  // the lines of the records skipped, then the others
  // The count from Skipped(), kept apart from its line list, which opens the summary.
  std::uint64_t skipped;
};

// Reads `contents` to its end, `max` points a call, in file reads of at most
// `read_chunk` bytes, with line blocks of `block` bytes (0: the reader's
// own); checks that each call appends what its result says.
Reading ReadAll(const std::string& contents, std::size_t max = 1000,
                std::size_t read_chunk = std::numeric_limits<std::size_t>::max(), std::size_t block = 0) {
  testing::Faults faults;
  // A read_chunk of the size_t maximum lets one file read take the whole contents.
  faults.read_chunk = read_chunk;
  testing::MemoryInputFile file(contents, faults);
  // Block 0 takes the public factory; any other value uses the detail factory, so tests can force
  // records across small line blocks.
  const std::unique_ptr<PointReader> reader = block == 0 ? MakeSimaReader(file) : detail::MakeSimaReader(file, block);
  std::vector<SourcePoint> points;
  PointReader::Result result;
  // Every kPoints call must append between 1 and max points; any other result ends the loop and
  // must have appended nothing.
  for (;;) {
    const std::size_t before = points.size();
    result = reader->Read(points, max);
    if (result != PointReader::Result::kPoints) {
      EXPECT_EQ(points.size(), before) << "a call that gives no points appends none";
      break;
    }
    EXPECT_GT(points.size(), before);
    EXPECT_LE(points.size() - before, max);
  }
  SkippedRecords skipped = reader->Skipped();
  // The skipped lines are moved in first, and SummaryLines is appended after them, matching the
  // order documented on Reading::summary.
  Reading reading{{}, result, reader->Records(), reader->Error(), std::move(skipped.lines), skipped.count};
  const std::vector<std::string> others = reader->SummaryLines();
  reading.summary.insert(reading.summary.end(), others.begin(), others.end());
  for (const SourcePoint& p : points) reading.points.emplace_back(p.x, p.y, p.z, p.colour, p.record);
  return reading;
}

using testing::ReadFixture;

TEST(SimaReader, ReadsTheA01RecordsOfAShiftJisFileAndPassesOverTheOthers) {
  // G00, Z00, A00, four A01 (one without Z), A99, D00, two B01, D99, each
  // ending in CR LF. The names ソ (83 5C) and 表ソ (95 5C 83 5C) end in the
  // byte of '\' just before their comma.
  const std::string contents = ReadFixture("sima_points.sim");
  // These asserts check that the fixture still holds these exact bytes, so the test keeps covering
  // a trail byte of 0x5C right before a comma and an X field padded with tabs.
  ASSERT_NE(contents.find("\x8A\xEE\x8F\x80\x93\x5F,"), std::string::npos);
  ASSERT_NE(contents.find("\x95\x5C\x83\x5C,0.1,"), std::string::npos);
  ASSERT_NE(contents.find(",\x83\x5C,\t7\t,"), std::string::npos);
  // Reads of 5 bytes split records mid-field and can split two-byte characters; the second pass
  // reads the file in one go.
  for (const std::size_t read_chunk : {std::size_t{5}, contents.size()}) {
    const Reading reading = ReadAll(contents, 1000, read_chunk);
    EXPECT_EQ(reading.last, PointReader::Result::kEnd);
    EXPECT_EQ(reading.points, (std::vector<Point>{At(-12345.678, 23456.789, 12.345, 4), At(0.1, -0.2, 100, 5),
                                                  At(7, 8, 9, 7)}));
    EXPECT_EQ(reading.records, 12u);
    EXPECT_EQ(reading.summary, std::vector<std::string>{"SIMA: 1 A01 record without Z skipped, in line 6"});
    EXPECT_EQ(reading.skipped, 1u);
  }
}

// ReadNamed gives the points Read gives, each with its name: field 3 as the
// file's bytes without the blanks around it; a record passed over gives no
// name, and a call that fails appends none.
TEST(SimaReader, GivesEachPointItsNameWithReadNamed) {
  const std::string contents =
      "A01,1,KBM1,1,2,3\r\nA01,2, \x83\x5C \x95\x5C\t,4,5,6\r\nA01,3,,7,8,9\r\nA01,4,X,1,2,\r\nA01,5,No.3,1,2,3\r\n";
  const testing::Faults faults;
  // With max 1 each call yields one point, so names must stay aligned with points across calls as
  // well as within one.
  for (const std::size_t max : {std::size_t{1}, std::size_t{1000}}) {
    testing::MemoryInputFile file(contents, faults);
    const std::unique_ptr<PointReader> reader = MakeSimaReader(file);
    std::vector<SourcePoint> points;
    PointNames names;
    while (reader->ReadNamed(points, names, max) == PointReader::Result::kPoints) {
      ASSERT_EQ(names.Size(), points.size());
    }
    std::vector<std::string> read;
    for (std::size_t i = 0; i < names.Size(); ++i) read.emplace_back(names.Name(i));
    EXPECT_EQ(read, (std::vector<std::string>{"KBM1", "\x83\x5C \x95\x5C", "", "No.3"}));
    EXPECT_EQ(points.size(), 4u);
  }
  // The first record is valid, but the second overflows in the same call, so the failing call
  // drops the first point and its name too.
  testing::MemoryInputFile overflow("A01,1,KBM1,1,2,3\r\nA01,2,P,1e999,2,3\r\n", faults);
  const std::unique_ptr<PointReader> reader = MakeSimaReader(overflow);
  std::vector<SourcePoint> points;
  PointNames names;
  EXPECT_EQ(reader->ReadNamed(points, names, 1000), PointReader::Result::kBadFormat);
  EXPECT_EQ(points.size(), 0u);
  EXPECT_EQ(names.Size(), 0u);
}

// The records the run reads decode into the points and names ReadNamed
// gives, or the points alone; the failure follows the points before it.
TEST(SimaReader, GivesThePointsOfReadNamedAsItsRecords) {
  const std::string contents = "A01,1,KBM1,1,2,3\r\nA01,2, \x83\x5C \x95\x5C\t,4,5,6\r\nA01,3,,7,8,9\r\nA01,4,X,1,2,\r\n"
                               "A01,5,No.3,1,2,3\r\nA01,6,P,1e999,2,3\r\n";
  const testing::Faults faults;
  for (const bool named : {false, true}) {
    testing::MemoryInputFile file(contents, faults);
    // The second argument sets whether names are produced; with false, Decode gets a null names
    // pointer and no names are expected.
    const std::unique_ptr<PointReader> reader = MakeSimaReader(file, named);
    std::vector<SourcePoint> points;
    PointNames names;
    std::vector<char> records;
    std::vector<PointReader::Result> results;
    for (;;) {
      // Cleared each round so Decode sees only the batch from this call.
      records.clear();
      results.push_back(reader->ReadRecords(records, 0, 2));
      const std::size_t before = points.size();
      // Decode is run even on the batch from the failing call and must report no error there
      // either.
      EXPECT_EQ(reader->Decoder()->Decode(records, before + 1, points, named ? &names : nullptr, {}), std::nullopt);
      if (results.back() != PointReader::Result::kPoints) break;
    }
    std::vector<Point> read;
    for (const SourcePoint& p : points) read.emplace_back(p.x, p.y, p.z, p.colour, p.record);
    EXPECT_EQ(read, (std::vector<Point>{At(1, 2, 3, 1), At(4, 5, 6, 2), At(7, 8, 9, 3), At(1, 2, 3, 5)})) << named;
    // The third call fails yet still hands over record 5's bytes, so its point appears; unlike
    // Read, the records before the bad one are not dropped.
    EXPECT_EQ(results, (std::vector<PointReader::Result>{PointReader::Result::kPoints, PointReader::Result::kPoints,
                                                         PointReader::Result::kBadFormat}));
    EXPECT_EQ(reader->Error(), "SIMA: line 6: X lies beyond the range of a double");
    std::vector<std::string> given;
    for (std::size_t i = 0; i < names.Size(); ++i) given.emplace_back(names.Name(i));
    const std::vector<std::string> all_names = {"KBM1", "\x83\x5C \x95\x5C", "", "No.3"};
    EXPECT_EQ(given, named ? all_names : std::vector<std::string>());
  }
}

TEST(SimaReader, SkipsAndCountsA01RecordsWithoutAPointAndReadsNumbersExactly) {
  struct Case {
    std::string contents;
    std::vector<Point> points;
    std::vector<std::string> summary;
  };
  // The cases cover a last record without a newline, and 9007199254740993 rounding to the nearest
  // double 9007199254740992. They also cover subnormals and -0 read exactly, and singular "in line
  // N" against plural "the first in line N" summaries.
  const std::vector<Case> cases = {
      {"A01,1,P,1,2,3", {At(1, 2, 3, 1)}, {}},
      {"A01,1,P 1,1,2,3,4,5\n", {At(1, 2, 3, 1)}, {}},  // a blank in the name, fields after Z
      {" A01\t,1,P,1,2,3\n", {At(1, 2, 3, 1)}, {}},
      {"A01,1,P,9007199254740993,123456.7890123456789012,1e-320\n"
       "A01,2,P,1.7976931348623157e308,-0,4.9e-324\n",
       {At(9007199254740992.0, 123456.7890123456789012, 1e-320, 1),
        At(std::numeric_limits<double>::max(), -0.0, std::numeric_limits<double>::denorm_min(), 2)},
       {}},
      {"B01,1,P,1e999,1e999,1e999\nA01,1,P,1,2,3\n", {At(1, 2, 3, 2)}, {}},  // only A01 numbers are read
      {"A01,1,P,1,2,\n", {}, {"SIMA: 1 A01 record without Z skipped, in line 1"}},
      {"A01,1,P,1,2,\nA01,2,P,3,4\nA01,3,P,5,6, \t\nA01,4,P,7,8,9\n",
       {At(7, 8, 9, 4)},
       {"SIMA: 3 A01 records without Z skipped, the first in line 1"}},
      {"G00,01\nA01\nA01,1\nA01,1,P\nA01,1,P,1\n",
       {},
       {"SIMA: 4 A01 records with fewer than five fields skipped, the first in line 2"}},
      {"A01,1,P,,2,3\n"
       "A01,2,P,1,abc,3\n"
       "A01,3,P,1,2,3m\n"
       "A01,4,P,1 2,3,4\n"      // blanks are trimmed at the ends only
       "A01,5,P,1,,\n"          // no Y comes before no Z
       "A01,6,P,\x82\x50,2,3\n",  // a full-width digit
       {},
       {"SIMA: 6 A01 records whose X, Y or Z is no number skipped, the first in line 1"}},
      {"G00,01,x,\nA00,\nA01,1,P,1,2\nA01,2,P,x,2,3\nA01,3,P\nA01,4,P,1,2,3\nA01,5,P,1,2,\nA99,\n",
       {At(1, 2, 3, 6)},
       {"SIMA: 1 A01 record with fewer than five fields skipped, in line 5",
        "SIMA: 1 A01 record whose X, Y or Z is no number skipped, in line 4",
        "SIMA: 2 A01 records without Z skipped, the first in line 3"}},
      {"", {}, {"SIMA: no A01 record in the file"}},
      {"G00,01,x,\nA011,1,P,1,2,3\na01,1,P,1,2,3\nB01,1,P,1,2,3\n", {}, {"SIMA: no A01 record in the file"}},
  };
  // Across the cases, "A011" and lower-case "a01" are not A01 records. In the mixed case, the
  // summary lists reasons in a fixed order (too few fields, no number, no Z), not in order of
  // line.
  for (const Case& c : cases) {
    const Reading reading = ReadAll(c.contents);
    EXPECT_EQ(reading.last, PointReader::Result::kEnd) << c.contents;
    EXPECT_EQ(reading.points, c.points) << c.contents;
    EXPECT_EQ(reading.summary, c.summary) << c.contents;
  }
}

TEST(SimaReader, ReadsAFileSavedAsUtf16OrAfterBlankLinesAsItReadsUtf8) {
  // 𠮷 lies outside the Basic Multilingual Plane, so in UTF-16 it takes a surrogate pair that small
  // reads can split.
  const std::string utf8 =
      "G00,01,測量データ,\r\nZ00,座標,\r\nA00,\r\nA01,1,基準点ソ,-12345.678,23456.789,12.345,\r\n"
      "A01,2,点 2,0.1,-0.2,,\r\nA01,3,𠮷,7,8,9,\r\nA99,\r\n";
  const std::u16string utf16 =
      u"G00,01,測量データ,\r\nZ00,座標,\r\nA00,\r\nA01,1,基準点ソ,-12345.678,23456.789,12.345,\r\n"
      u"A01,2,点 2,0.1,-0.2,,\r\nA01,3,𠮷,7,8,9,\r\nA99,\r\n";
  struct Case {
    std::string contents;
    // Leading blank lines shift every expected line number by the same amount.
    std::uint64_t first_line;  // of G00
  };
  const std::vector<Case> cases = {
      {utf8, 1},
      {testing::Utf16File(utf16, false), 1},
      {testing::Utf16File(utf16, true), 1},
      {"\r\n \t\r\n  " + utf8, 3},
      {testing::Utf16File(u"\n\n\t" + utf16, true), 3},
  };
  for (const Case& c : cases) {
    for (const std::size_t read_chunk : {std::size_t{3}, c.contents.size()}) {
      // Block sizes of 16 plus read_chunk mod 5 are small enough that records straddle block
      // boundaries.
      const Reading reading = ReadAll(c.contents, 1000, read_chunk, 16 + read_chunk % 5);
      const std::uint64_t line = c.first_line - 1;
      EXPECT_EQ(reading.last, PointReader::Result::kEnd);
      EXPECT_EQ(reading.points, (std::vector<Point>{At(-12345.678, 23456.789, 12.345, line + 4), At(7, 8, 9, line + 6)}))
          << ::testing::PrintToString(c.contents);
      // The record count equals the last line's number, so leading blank lines are counted too.
      EXPECT_EQ(reading.records, line + 7);
      EXPECT_EQ(reading.summary,
                std::vector<std::string>{"SIMA: 1 A01 record without Z skipped, in line " + std::to_string(line + 5)});
    }
  }
}

TEST(SimaReader, FailsOnANumberBeyondTheDoubleRangeWithItsLineAndAxis) {
  struct Case {
    std::string contents;
    std::string error;
    std::uint64_t records;
  };
  const std::vector<Case> cases = {
      {"A01,1,P,1e309,2,3\n", "SIMA: line 1: X lies beyond the range of a double", 1},
      {"G00,01,x,\nA00,\nA01,1,P,1,-1e400,3\nA01,2,P,1,2,3\n", "SIMA: line 3: Y lies beyond the range of a double", 3},
      // Also where the record would be skipped, and after a point of the same call.
      {"A01,1,P,1,2,3\nA01,2,P,abc,2, 2e308 \n", "SIMA: line 2: Z lies beyond the range of a double", 2},
      {"A01,1,P,1e999\n", "SIMA: line 1: X lies beyond the range of a double", 1},
      {"\r\n  \r\nA01,1,P,1,2,-1e999\n", "SIMA: line 3: Z lies beyond the range of a double", 3},
      {testing::Utf16File(u"G00,01,x,\r\nA01,1,点,1,1e999,3\r\n", false), "SIMA: line 2: Y lies beyond the range of a double", 2},
  };
  for (const Case& c : cases) {
    const Reading reading = ReadAll(c.contents);
    EXPECT_EQ(reading.last, PointReader::Result::kBadFormat) << c.contents;
    EXPECT_EQ(reading.error, c.error);
    EXPECT_EQ(reading.records, c.records) << c.contents;
    // No points are returned, even from valid records read earlier in the same call.
    EXPECT_TRUE(reading.points.empty()) << c.contents;
  }
}

TEST(SimaReader, GivesTheSamePointsInChunksOfAnySizeAndAcrossLineBlocks) {
  std::string contents = "G00,01,x,\r\nZ00,\x8D\xC0\x95\x57,\r\nA00,\r\n";
  for (int i = 1; i <= 40; ++i) {
    const std::string n = std::to_string(i);
    contents += "A01," + n + ",\x83\x5C," + n + ".5,-" + n + ",0." + n + ",\r\n";
    if (i % 3 == 0) contents += "A01," + n + ",P," + n + ",1,,\r\n";
    if (i % 7 == 0) contents += "B01," + n + ",P,\r\n";
  }
  contents += "A99,\r\n";
  const Reading whole = ReadAll(contents);
  ASSERT_EQ(whole.points.size(), 40u);
  EXPECT_EQ(whole.points[0], At(1.5, -1, 0.1, 4));
  // Max 1 and reads of 1 byte give the finest split; results must match the single whole read.
  for (const std::size_t max : {1, 2, 3, 7}) {
    for (const std::size_t read_chunk : {1, 3, 64}) {
      const Reading reading = ReadAll(contents, max, read_chunk, 16 + read_chunk % 5);
      EXPECT_EQ(reading.last, PointReader::Result::kEnd);
      EXPECT_EQ(reading.points, whole.points) << "max " << max << ", reads of " << read_chunk;
      EXPECT_EQ(reading.records, whole.records);
      EXPECT_EQ(reading.summary, std::vector<std::string>{"SIMA: 13 A01 records without Z skipped, the first in line 7"});
      EXPECT_EQ(reading.skipped, 13u);
    }
  }
}

TEST(SimaReader, ReportsAFailedReadInTheFilesWordsAndAppendsNothing) {
  testing::Faults faults;
  faults.read_chunk = 8;
  // Reads of 8 bytes fail once 30 bytes have been read, partway through the file.
  faults.fail_read_after = 30;
  testing::MemoryInputFile file("A01,1,P,1,2,3\nA01,2,P,4,5,6\nA01,3,P,7,8,9\n", faults);
  const std::unique_ptr<PointReader> reader = MakeSimaReader(file);
  std::vector<SourcePoint> points;
  EXPECT_EQ(reader->Read(points, 10), PointReader::Result::kReadFailed);
  // The error is the file's own text for the failure, not a SIMA message.
  EXPECT_EQ(reader->Error(), "Input/output error");
  // Point 1 was readable before the failure but is still not appended.
  EXPECT_TRUE(points.empty());
  EXPECT_EQ(reader->Records(), 1u);
}

}  // namespace
}  // namespace ptconv
