/*
 * Tests the LAS reader on files that WriteLas builds from LasFile descriptions; ReadAll gathers
 * the result, points, attributes, records, error and summary into a Reading. The tests cover every
 * version from 1.0 to 1.4 with every point format from 0 to 10, and exact coordinate arithmetic.
 * They also cover how colour width is chosen, which header counts are taken, and each refusal with
 * its exact message. Colours need a first reading over all records before any point is given, so
 * an input that cannot rewind is refused for coloured files. Faults on in-memory files vary the
 * read sizes and make reads or rewinds fail. The last test checks that chunking never changes the
 * points.
 */
#include "convert/read/las_reader.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <tuple>
#include <vector>

#include "colour_pass.h"
#include "convert/colour.h"
#include "las_readings.h"
#include "las_writer.h"
#include "memory_files.h"

namespace ptconv {
namespace {

using testing::LasFile;
using testing::LasPoint;
using testing::WriteLas;
using Result = PointReader::Result;

using testing::Attributes;
using testing::Point;
using testing::ReadAll;
using testing::Reading;

// The coordinate the reader must give: the product rounded on its own, then
// the sum, whatever the compiler would fuse.
double Expected(std::int32_t stored, double scale, double offset) {
  // Points are compared exactly, so a product rounded differently from the reader's would fail by
  // a single unit in the last place.
  volatile double product = static_cast<double>(stored) * scale;
  return product + offset;
}

// The points of `file` with the given colours, numbered from 1.
std::vector<Point> ExpectedPoints(const LasFile& file, const std::vector<std::int32_t>& colours) {
  std::vector<Point> points;
  for (std::size_t i = 0; i < file.points.size(); ++i) {
    const LasPoint& p = file.points[i];
    // Record numbers count from 1, and colours needs an entry for each point of the file.
    points.emplace_back(Expected(p.x, file.scale[0], file.offset[0]), Expected(p.y, file.scale[1], file.offset[1]),
                        Expected(p.z, file.scale[2], file.offset[2]), colours[i], i + 1);
  }
  return points;
}

// Points whose coordinates, colours and attributes are in no way round;
// the attributes fill the narrower fields of formats 0 to 5.
const std::vector<LasPoint> kPoints = {
    {123456789, -987654321, 2147483647, 0xFFFF, 0x1234, 0x00FF, 0xFFFF, 31, 7, 5},
    {-2147483647 - 1, 7, 1, 0x0100, 0xFE01, 0, 0x1234, 2, 1, 7},
    {0, 2147483647, -2147483647 - 1, 0, 0, 0x8000, 0, 2, 0, 0},
};
// Each entry repeats the last four values of the matching kPoints entry, and every format must
// give them back unchanged.
const std::vector<Attributes> kAttributes = {{0xFFFF, 31, 7, 5}, {0x1234, 2, 1, 7}, {0, 2, 0, 0}};
// Their colours, taken by the high bytes as a component exceeds 255.
const std::vector<std::int32_t> kHighBytes = {Pack({255, 0x12, 0}), Pack({1, 0xFE, 0}), Pack({0, 0, 0x80})};
const std::vector<std::int32_t> kNoColours(3, kNoColour);

LasFile ThreePoints(int minor, int format) {
  LasFile file;
  file.minor = minor;
  file.format = format;
  file.points = kPoints;
  return file;
}

TEST(LasReader, ReadsEveryVersionAndPointFormatToExactPoints) {
  for (int minor = 0; minor <= 4; ++minor) {
    for (int format = 0; format <= 10; ++format) {
      const auto at = static_cast<std::size_t>(format);
      // A zero offset in kLasRgbOffsets marks a format without colour fields.
      const bool has_colour = testing::kLasRgbOffsets[at] != 0;
      for (bool extra_bytes : {false, true}) {
        LasFile file = ThreePoints(minor, format);
        if (extra_bytes) {
          // A longer header, variable length records, longer records.
          file.header_size = static_cast<std::uint16_t>((minor >= 4 ? 375 : minor == 3 ? 235 : 227) + 3);
          file.vlrs = std::string(54 + 16, '\x5A');
          // Records five bytes longer than the format needs must still decode exactly, so the
          // reader must step by the stated record length.
          file.record_length = static_cast<std::uint16_t>(testing::kLasRecordSizes[at] + 5);
        }
        const Reading reading = ReadAll(WriteLas(file));
        const std::string what = "LAS 1." + std::to_string(minor) + ", point format " + std::to_string(format);
        EXPECT_EQ(reading.result, Result::kEnd) << what << ": " << reading.error;
        EXPECT_EQ(reading.points, ExpectedPoints(file, has_colour ? kHighBytes : kNoColours)) << what;
        EXPECT_EQ(reading.attributes, kAttributes) << what;
        EXPECT_EQ(reading.records, 3u) << what;
        const std::string colours = has_colour ? ": 16-bit colour, the high byte of each component taken"
                                               : ": no colour, points take the default colour";
        // The summary is one line naming the version, the format and the colour decision. kPoints
        // has components above 255, so coloured formats report high bytes.
        EXPECT_EQ(reading.summary, std::vector<std::string>{what + colours});
      }
    }
  }
}

// Formats 6 to 10 hold a class of a byte and return fields of four bits;
// in 0 to 5 the class's bits 5 to 7 and the scan bits beside the returns
// are flags, which the writer fills.
TEST(LasReader, ReadsTheWiderClassAndReturnFieldsOfFormats6To10) {
  for (int format = 6; format <= 10; ++format) {
    LasFile file;
    file.minor = 4;
    file.format = format;
    file.points = {{.intensity = 7, .classification = 255, .return_number = 15, .number_of_returns = 15},
                   {.intensity = 8, .classification = 200, .return_number = 9, .number_of_returns = 12},
                   {.classification = 200}};
    const Reading reading = ReadAll(WriteLas(file));
    EXPECT_EQ(reading.attributes, (std::vector<Attributes>{{7, 255, 15, 15}, {8, 200, 9, 12}, {0, 200, 1, 1}}))
        << format;
  }
}

TEST(LasReader, TakesTheCountThatTheVersionAndPointFormatCallFor) {
  struct Case {
    int minor, format;
    std::optional<std::uint32_t> legacy_count;
    std::optional<std::uint64_t> count;
  };
  const std::vector<Case> cases = {
      {4, 1, 0, 3},             // 1.4, formats 0 to 5: the 64-bit count where the 32-bit one is 0
      {4, 1, 3, 3},             // or the same
      {4, 7, 0, 3},             // formats 6 to 10 leave the 32-bit count at 0
      {4, 7, 3, 3},             // or keep the same
      {2, 6, 3, std::nullopt},  // before 1.4 there is only the 32-bit count
  };
  for (const Case& c : cases) {
    LasFile file = ThreePoints(c.minor, c.format);
    file.legacy_count = c.legacy_count;
    file.count = c.count;
    // Each case sets the header counts, and the reading must still end with all three points.
    const Reading reading = ReadAll(WriteLas(file));
    EXPECT_EQ(reading.result, Result::kEnd) << "format " << c.format << ": " << reading.error;
    EXPECT_EQ(reading.points.size(), 3u) << "format " << c.format;
  }
}

TEST(LasColour, TakesTheComponentsAsTheyAreUnlessOneOfTheFileExceeds255) {
  struct Case {
    std::vector<LasPoint> points;
    std::vector<std::int32_t> colours;
    std::string summary;
  };
  const std::vector<Case> cases = {
      {{{0, 0, 0, 10, 20, 30}, {0, 0, 0, 255, 0, 255}},
       {Pack({10, 20, 30}), Pack({255, 0, 255})},
       "LAS 1.2, point format 2: 8-bit colour, taken as it is"},
      // One component of the last point decides for the first too.
      {{{0, 0, 0, 10, 20, 30}, {0, 0, 0, 255, 0, 256}},
       {Pack({0, 0, 0}), Pack({0, 0, 1})},
       "LAS 1.2, point format 2: 16-bit colour, the high byte of each component taken"},
      {{{0, 0, 0, 0xFFFF, 0x80FF, 0x00FF}},
       {Pack({255, 128, 0})},
       "LAS 1.2, point format 2: 16-bit colour, the high byte of each component taken"},
      {{}, {}, "LAS 1.2, point format 2: 8-bit colour, taken as it is"},
  };
  // Worked example: 0xFFFF, 0x80FF and 0x00FF give high bytes 255, 128 and 0. A file with no
  // points has nothing above 255, so it reports 8-bit colour.
  for (const Case& c : cases) {
    LasFile file;
    file.format = 2;
    file.points = c.points;
    const Reading reading = ReadAll(WriteLas(file));
    EXPECT_EQ(reading.result, Result::kEnd) << c.summary << ": " << reading.error;
    EXPECT_EQ(reading.points, ExpectedPoints(file, c.colours)) << c.summary;
    EXPECT_EQ(reading.summary, std::vector<std::string>{c.summary});
  }
}

TEST(LasColour, NeedsAnInputThatCanGoBackForColoursOnlyAndSaysSoOnceTheHeaderIsRead) {
  LasFile coloured;
  coloured.format = 2;
  coloured.vlrs = std::string(54, 'v');
  coloured.points.assign(3000, kPoints[0]);
  testing::Faults pipe;
  pipe.fail_rewind = true;
  pipe.read_chunk = 100;
  pipe.fail_read_after = 400;  // the reads of the header's fields end here; the points cannot be read
  // Failing reads in a coloured file that cannot rewind give kReadFailed. The error explains why,
  // ends with the system's words, and no point is given.
  const Reading refused = ReadAll(WriteLas(coloured), pipe);
  EXPECT_EQ(refused.result, Result::kReadFailed);
  EXPECT_EQ(refused.error,
            "LAS: the colours need a second reading of the file, which this input cannot give, so the file must be "
            "named rather than piped: Input/output error");
  EXPECT_TRUE(refused.points.empty());

  // With the failing reads removed, only the rewind fails from here on.
  pipe.fail_read_after.reset();
  const Reading plain = ReadAll(WriteLas(ThreePoints(2, 1)), pipe);
  EXPECT_EQ(plain.result, Result::kEnd) << plain.error;
  EXPECT_EQ(plain.points, ExpectedPoints(ThreePoints(2, 1), kNoColours));
  // With no points there is no colour to decide, so the pipe is enough and the summary reports
  // 8-bit colour.
  coloured.points.clear();
  const Reading none = ReadAll(WriteLas(coloured), pipe);
  EXPECT_EQ(none.result, Result::kEnd) << none.error;
  EXPECT_EQ(none.summary, std::vector<std::string>{"LAS 1.2, point format 2: 8-bit colour, taken as it is"});
}

TEST(LasColour, ReportsTheFirstReadingForTheColoursAndStopsWhenAsked) {
  LasFile file;
  file.minor = 4;
  file.format = 7;
  file.points.assign(2500, kPoints[1]);
  const std::string bytes = WriteLas(file);
  // The stop points 0, 1000 and 2000 are each tried with reads of 77 bytes and of 1 MiB, and the
  // progress callback is passed straight to MakeLasReader.
  for (const std::uint64_t stop_at : {std::uint64_t{0}, std::uint64_t{1000}, std::uint64_t{2000}}) {
    for (const std::size_t read_chunk : {std::size_t{77}, std::size_t{1} << 20}) {
      testing::Faults faults;
      faults.read_chunk = read_chunk;
      testing::MemoryInputFile input(bytes, faults);
      testing::CheckColourPassOf2500Points(
          [&](ScanProgress progress) { return MakeLasReader(input, std::move(progress)); }, stop_at,
          "reads of " + std::to_string(read_chunk));
    }
  }
  // Without colours there is no first reading.
  file.format = 6;
  testing::MemoryInputFile plain(WriteLas(file), {});
  // The callback fails the test if it is ever called, so a file without colours must report no
  // first-reading progress.
  const std::unique_ptr<PointReader> reader = MakeLasReader(plain, [](std::uint64_t) {
    ADD_FAILURE() << "a file without colours is read once";
    return true;
  });
  std::vector<SourcePoint> points;
  // Read appends without clearing, so points collects all 2500 records.
  while (reader->Read(points, 4096) == Result::kPoints) {}
  EXPECT_EQ(points.size(), 2500u);
}

// A file of `size` bytes, the first `size` of `bytes`.
std::string Cut(std::string bytes, std::size_t size) {
  bytes.resize(size);
  return bytes;
}

// The change is a plain function pointer, so each lambda passed in must capture nothing.
std::string With(const LasFile& base, void (*change)(LasFile&)) {
  LasFile file = base;
  change(file);
  return WriteLas(file);
}

TEST(LasReader, RefusesWhatTheFileMustNotBe) {
  const LasFile plain = ThreePoints(2, 0);
  const LasFile coloured = ThreePoints(2, 2);
  // 227 header bytes plus 3 format-0 records of 20 bytes gives 287, the file size that the offset
  // refusal below states.
  const std::size_t end_of_points = 227 + 3 * 20;
  struct Case {
    std::string bytes;
    std::string error;
    // These are also the records counted, so the points before a failure are still given.
    std::size_t given = 0;  // points before the failure
  };
  const std::vector<Case> cases = {
      {"LASX" + WriteLas(plain).substr(4), "LAS: the file does not start with the signature \"LASF\""},
      {"LAS", "LAS: the file does not start with the signature \"LASF\""},
      {Cut(WriteLas(plain), 20), "LAS: the file ends within the header, after 20 bytes"},
      {Cut(WriteLas(plain), 226), "LAS: the file ends within the header, after 226 of its 227 bytes"},
      {Cut(WriteLas(ThreePoints(4, 6)), 300), "LAS: the file ends within the header, after 300 of its 375 bytes"},
      {Cut(With(plain, [](LasFile& f) { f.header_size = 400; }), 350),
       "LAS: the file ends within the header, after 350 of its 400 bytes"},
      {With(plain, [](LasFile& f) { f.major = 2; }), "LAS: unknown version 2.2 (this program reads LAS 1.0 to 1.4)"},
      {With(plain, [](LasFile& f) { f.minor = 5; }), "LAS: unknown version 1.5 (this program reads LAS 1.0 to 1.4)"},
      {With(plain, [](LasFile& f) { f.header_size = 226; }),
       "LAS: the header size, 226 bytes, is too small for LAS 1.2 (at least 227 bytes)"},
      {With(ThreePoints(3, 0), [](LasFile& f) { f.header_size = 227; }),
       "LAS: the header size, 227 bytes, is too small for LAS 1.3 (at least 235 bytes)"},
      {With(ThreePoints(4, 6), [](LasFile& f) { f.header_size = 235; }),
       "LAS: the header size, 235 bytes, is too small for LAS 1.4 (at least 375 bytes)"},
      {With(coloured, [](LasFile& f) { f.format_id = 0x82; }),
       "LAS: the point data are marked compressed (LAZ), but the file has no LASzip record (user ID \"laszip "
       "encoded\", record ID 22204) to say how"},
      {With(coloured, [](LasFile& f) { f.format_id = 0x42; }),
       "LAS: the point data are marked compressed (LAZ), but the file has no LASzip record (user ID \"laszip "
       "encoded\", record ID 22204) to say how"},
      {With(plain, [](LasFile& f) { f.format_id = 11; }),
       "LAS: unknown point format 11 (this program reads point formats 0 to 10)"},
      {With(coloured, [](LasFile& f) { f.record_length = 25; }),
       "LAS: the point record length, 25 bytes, is too short for point format 2 (at least 26 bytes)"},
      {With(ThreePoints(4, 10), [](LasFile& f) { f.record_length = 66; }),
       "LAS: the point record length, 66 bytes, is too short for point format 10 (at least 67 bytes)"},
      {With(plain, [](LasFile& f) { f.scale[0] = 0; }), "LAS: the X scale factor is 0"},
      {With(plain, [](LasFile& f) { f.scale[1] = -0.0; }), "LAS: the Y scale factor is 0"},
      {With(plain, [](LasFile& f) { f.scale[1] = std::numeric_limits<double>::quiet_NaN(); }),
       "LAS: the Y scale factor is not a finite number"},
      {With(plain, [](LasFile& f) { f.scale[2] = -std::numeric_limits<double>::infinity(); }),
       "LAS: the Z scale factor is not a finite number"},
      {With(plain, [](LasFile& f) { f.offset[0] = std::numeric_limits<double>::infinity(); }),
       "LAS: the X offset is not a finite number"},
      {With(plain, [](LasFile& f) { f.offset[2] = std::numeric_limits<double>::quiet_NaN(); }),
       "LAS: the Z offset is not a finite number"},
      {With(plain, [](LasFile& f) { f.scale[1] = -1e300; }),
       "LAS: the Y scale factor and offset give coordinates beyond the range of numbers"},
      {With(plain, [](LasFile& f) { f.offset[2] = -1.7e308, f.scale[2] = 1e299; }),
       "LAS: the Z scale factor and offset give coordinates beyond the range of numbers"},
      {With(plain, [](LasFile& f) { f.point_offset = 226; }),
       "LAS: the offset to the point data, 226, lies within the header (227 bytes)"},
      {With(plain, [](LasFile& f) { f.points.clear(), f.point_offset = 1000; }),
       "LAS: the offset to the point data, 1000, lies past the end of the file (227 bytes)"},
      {With(plain, [](LasFile& f) { f.point_offset = 1000; }),
       "LAS: the offset to the point data, 1000, lies past the end of the file (287 bytes)"},
      {Cut(WriteLas(plain), end_of_points - 1), "LAS: the file ends within point 3 of 3, after 19 of its 20 bytes", 2},
      {Cut(WriteLas(plain), 227 + 20), "LAS: the file ends after point 1 of 3", 1},
      {Cut(WriteLas(plain), 227 + 21), "LAS: the file ends within point 2 of 3, after 1 of its 20 bytes", 1},
      {Cut(WriteLas(plain), 227), "LAS: the file ends before point 1 of 3"},
      {With(plain, [](LasFile& f) { f.legacy_count = 2000; }), "LAS: the file ends after point 3 of 2000", 3},
      {Cut(WriteLas(coloured), 227 + 26 + 25),
       "LAS: the file ends within point 2 of 3, after 25 of its 26 bytes"},  // before any point
      {Cut(WriteLas(coloured), 227 + 26), "LAS: the file ends after point 1 of 3"},
      {Cut(WriteLas(coloured), 227), "LAS: the file ends before point 1 of 3"},
      {With(ThreePoints(4, 7), [](LasFile& f) { f.count = 0xFFFFFFFFFFFFFFFF; }),
       "LAS: the file ends after point 3 of 18446744073709551615"},
      // In 1.4, counts that disagree are refused with both, whether the
      // records fit one of them or neither.
      {With(ThreePoints(4, 1), [](LasFile& f) { f.legacy_count = 3, f.count = 1000; }),
       "LAS: the header's two point counts disagree (the 32-bit legacy count is 3, the 64-bit count 1000)"},
      {With(ThreePoints(4, 1), [](LasFile& f) { f.legacy_count = 2, f.count = 10; }),
       "LAS: the header's two point counts disagree (the 32-bit legacy count is 2, the 64-bit count 10)"},
      {With(ThreePoints(4, 1), [](LasFile& f) { f.legacy_count = 5, f.count = 3; }),
       "LAS: the header's two point counts disagree (the 32-bit legacy count is 5, the 64-bit count 3)"},
      {With(ThreePoints(4, 7), [](LasFile& f) { f.legacy_count = 1000, f.count = 3; }),
       "LAS: the header's two point counts disagree (the 32-bit legacy count is 1000, the 64-bit count 3)"},
      {With(ThreePoints(4, 7), [](LasFile& f) { f.legacy_count = 3, f.count = 4; }),
       "LAS: the header's two point counts disagree (the 32-bit legacy count is 3, the 64-bit count 4)"},
      {With(ThreePoints(4, 2), [](LasFile& f) { f.legacy_count = 1, f.count = 0x100000001; }),
       "LAS: the header's two point counts disagree (the 32-bit legacy count is 1, the 64-bit count 4294967297)"},
      // More records than announced.
      {With(plain, [](LasFile& f) { f.legacy_count = 2; }),
       "LAS: the file holds more point records than the 2 its header announces", 2},
      {With(coloured, [](LasFile& f) { f.legacy_count = 0; }),
       "LAS: the file holds more point records than the 0 its header announces"},
      {With(plain, [](LasFile& f) { f.after_points = std::string(20, 'x'); }),
       "LAS: the file holds more point records than the 3 its header announces", 3},
      // What follows the points before the waveform data or the extended
      // records, or where these are not announced, counts.
      {With(ThreePoints(3, 4), [](LasFile& f) {
         // The waveform start lies one 57-byte record past the points, so the bytes before it hold
         // one more whole record.
         f.waveform_start = 235 + 3 * 57 + 57, f.after_points = std::string(57 + 60, 'w');
       }),
       "LAS: the file holds more point records than the 3 its header announces", 3},
      {With(ThreePoints(3, 4), [](LasFile& f) { f.waveform_start = 100, f.after_points = std::string(57, 'w'); }),
       "LAS: the file holds more point records than the 3 its header announces", 3},
      {With(ThreePoints(4, 6), [](LasFile& f) { f.evlr_start = 375 + 3 * 30, f.after_points = std::string(60, 'e'); }),
       "LAS: the file holds more point records than the 3 its header announces", 3},
  };
  // Each case must end with kBadFormat and its exact message, with exactly given points delivered
  // and counted.
  for (const Case& c : cases) {
    const Reading reading = ReadAll(c.bytes);
    EXPECT_EQ(reading.result, Result::kBadFormat) << c.error;
    EXPECT_EQ(reading.error, c.error);
    EXPECT_EQ(reading.points.size(), c.given) << c.error;
    EXPECT_EQ(reading.records, c.given) << c.error;
  }
}

TEST(LasReader, AcceptsWhatMayFollowThePoints) {
  const std::vector<std::string> files = {
      With(ThreePoints(2, 0), [](LasFile& f) { f.after_points = std::string(19, 'x'); }),
      With(ThreePoints(2, 3), [](LasFile& f) { f.after_points = std::string(33, 'x'); }),
      // Waveform data or extended records just after the points, or after
      // less than a record.
      With(ThreePoints(3, 4), [](LasFile& f) {
        f.waveform_start = 235 + 3 * 57, f.after_points = std::string(500, 'w');
      }),
      With(ThreePoints(4, 4), [](LasFile& f) {
        // The waveform data start 56 bytes after the points, less than a 57-byte record, so the
        // gap is accepted.
        f.waveform_start = 375 + 3 * 57 + 56, f.after_points = std::string(500, 'w');
      }),
      With(ThreePoints(4, 10), [](LasFile& f) {
        // Extended records are announced 66 bytes after the points, less than a 67-byte format-10
        // record, so the gap is accepted.
        f.evlr_start = 375 + 3 * 67 + 66, f.evlr_count = 1, f.after_points = std::string(66 + 60 + 200, 'e');
      }),
      With(ThreePoints(4, 6), [](LasFile& f) {
        // Both starts are given, and the extended records begin right after the points.
        f.waveform_start = 375 + 3 * 30 + 500, f.evlr_start = 375 + 3 * 30, f.evlr_count = 2;
        f.after_points = std::string(1000, 'e');
      }),
  };
  for (const std::string& bytes : files) {
    const Reading reading = ReadAll(bytes);
    EXPECT_EQ(reading.result, Result::kEnd) << reading.error;
    EXPECT_EQ(reading.points.size(), 3u);
  }
}

TEST(LasReader, ReportsAFailedReadWithTheSystemsWords) {
  struct Case {
    int format;
    std::size_t fail_after;
    std::size_t given;
  };
  // A hundred points and less than a record after them, read 10 bytes a time.
  for (const Case& c : std::vector<Case>{{0, 100, 0},              // within the header
                                         {0, 1000, 38},            // within the points
                                         {0, 227 + 2000 + 5, 100}, // after them
                                         {2, 1000, 0},             // on the first reading of a coloured file
                                         {2, 227 + 2600 + 5, 0}}) {
    LasFile file;
    file.format = c.format;
    for (int i = 0; i < 100; ++i) file.points.push_back(kPoints[static_cast<std::size_t>(i % 3)]);
    // One byte short of a record follows the points, so without the failure each file would read
    // to its end.
    file.after_points = std::string(testing::kLasRecordSizes[static_cast<std::size_t>(c.format)] - 1, 'x');
    testing::Faults faults;
    faults.read_chunk = 10;
    // Worked example for 1000: the header ends at 227, and 38 records of 20 bytes end at 987. The
    // 39th record would end at 1007, past the failure, so 38 points are given.
    faults.fail_read_after = c.fail_after;
    const Reading reading = ReadAll(WriteLas(file), faults);
    EXPECT_EQ(reading.result, Result::kReadFailed) << c.fail_after;
    EXPECT_EQ(reading.error, "Input/output error");
    // Coloured files fail during the first reading, even when the failure falls after all 2600
    // record bytes, so they give no points.
    EXPECT_EQ(reading.points.size(), c.given) << c.fail_after;
  }
}

TEST(LasReader, GivesTheSamePointsInAnyChunksAcrossBlocks) {
  // More than a block of records, with colours up to 16 bits.
  LasFile file;
  file.minor = 3;
  file.format = 3;
  file.vlrs = std::string(54, 'v');
  for (std::int32_t i = 0; i < 12'000; ++i) {
    file.points.push_back({i * 7919 - 40'000'000, -i * 104729, i * i, static_cast<std::uint16_t>(i * 5),
                           static_cast<std::uint16_t>(i * 3), static_cast<std::uint16_t>(65535 - i)});
  }
  const std::string bytes = WriteLas(file);
  // A limit of the largest size_t reads everything in one call, as the reference for the chunked
  // readings.
  const Reading whole = ReadAll(bytes, {}, std::numeric_limits<std::size_t>::max());
  ASSERT_EQ(whole.result, Result::kEnd) << whole.error;
  ASSERT_EQ(whole.points.size(), 12'000u);
  const std::int32_t last = 11'999;
  // The scales 0.001, 0.01 and 0.0001 and offsets 500000, 4000000 and 100 are taken as this file's
  // own, since it sets none. The components 59995, 35997 and 53536 exceed 255, so their high bytes
  // 234, 140 and 209 are expected, and the record number is 12000.
  EXPECT_EQ(whole.points[last],
            Point(Expected(last * 7919 - 40'000'000, 0.001, 500000), Expected(-last * 104729, 0.01, 4000000),
                  Expected(last * last, 0.0001, 100),
                  Pack({(last * 5 & 0xFFFF) >> 8, (last * 3) >> 8, (65535 - last) >> 8}), 12'000));
  struct Case {
    std::size_t max, read_chunk;
  };
  // Limits from 1 to 20000 points a call are paired with reads from 1 byte to 1 MiB. Odd sizes
  // such as 33 and 4093 split records across reads.
  for (const Case& c : std::vector<Case>{{1, 1 << 20}, {7, 1}, {1000, 4093}, {5000, 65536}, {20'000, 33}}) {
    testing::Faults faults;
    faults.read_chunk = c.read_chunk;
    const Reading reading = ReadAll(bytes, faults, c.max);
    EXPECT_EQ(reading.result, Result::kEnd) << reading.error;
    EXPECT_TRUE(reading.points == whole.points) << "at most " << c.max << " points a call, reads of " << c.read_chunk;
  }
}

}  // namespace
}  // namespace ptconv
