/*
 * Tests the PLY point reader against files made by a small writer kept in this test, in ASCII and
 * in both binary byte orders. ReadAll reads each file twice: once by Read, and once by ReadRecords
 * with the reader's Decoder. Both readings must give the same result, points, error text and
 * summary lines. The cases cover mixed element layouts, line ends and number widening. They also
 * cover how colour types and values decide the colour handling, chunked and failing input,
 * malformed headers and data, and the second reading that 16-bit colours need.
 */
#include "convert/read/ply_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "colour_pass.h"
#include "memory_files.h"

namespace ptconv {
namespace {

using Result = PointReader::Result;

// A small PLY writer, after the format's description: each element's rows
// hold its values in the order of its properties, a list as its count and
// then its items.
enum class Encoding { kAscii, kLittleEndian, kBigEndian };
// The loops over encodings use this array, so each case runs once per encoding.
constexpr Encoding kEncodings[] = {Encoding::kAscii, Encoding::kLittleEndian, Encoding::kBigEndian};

// One header property line. A non-empty count_type makes it a list, written as its count followed
// by that many items of type.
struct Prop {
  std::string type;  // of the value, or of a list's items
  std::string name;
  std::string count_type = {};  // a list's; empty for a value
};

// Each row holds one instance's values flat, in property order. A list property takes its count
// value and then its items from the same row.
struct Elem {
  std::string name;
  std::vector<Prop> properties;
  std::vector<std::vector<double>> rows;
};

// The word of the format line, which the expected summary lines also hold.
std::string EncodingName(Encoding encoding) {
  switch (encoding) {
    case Encoding::kAscii: return "ascii";
    case Encoding::kLittleEndian: return "binary_little_endian";
    case Encoding::kBigEndian: return "binary_big_endian";
  }
  return "";
}

// Converts to Number, copies its bytes in host order, and reverses them when the wanted order
// differs from the host's. For example, a uint16 of 258 on a little-endian host is bytes 02 01,
// and it is written 01 02 for big-endian.
template <typename Number>
void AppendBinary(std::string& out, double value, Encoding encoding) {
  const auto number = static_cast<Number>(value);
  char bytes[sizeof(Number)];
  std::memcpy(bytes, &number, sizeof bytes);
  if ((encoding == Encoding::kBigEndian) != (std::endian::native == std::endian::big)) {
    std::reverse(bytes, bytes + sizeof bytes);
  }
  out.append(bytes, sizeof bytes);
}

// ASCII writes the shortest decimal that to_chars gives for the double, whatever the declared
// type. So a float written as 1.1 comes back as 1.1 from ASCII but rounded to float from binary. A
// type matched by no branch, such as double or float64, is written as 8 bytes.
void AppendValue(std::string& out, const std::string& type, double value, Encoding encoding) {
  if (encoding == Encoding::kAscii) {
    char text[64];
    out.append(text, std::to_chars(text, text + sizeof text, value).ptr);
  } else if (type == "char" || type == "int8") {
    AppendBinary<std::int8_t>(out, value, encoding);
  } else if (type == "uchar" || type == "uint8") {
    AppendBinary<std::uint8_t>(out, value, encoding);
  } else if (type == "short" || type == "int16") {
    AppendBinary<std::int16_t>(out, value, encoding);
  } else if (type == "ushort" || type == "uint16") {
    AppendBinary<std::uint16_t>(out, value, encoding);
  } else if (type == "int" || type == "int32") {
    AppendBinary<std::int32_t>(out, value, encoding);
  } else if (type == "uint" || type == "uint32") {
    AppendBinary<std::uint32_t>(out, value, encoding);
  } else if (type == "float" || type == "float32") {
    AppendBinary<float>(out, value, encoding);
  } else {
    AppendBinary<double>(out, value, encoding);
  }
}

// After the format line come a comment line and, just before end_header, an obj_info line, so
// every file tests that the reader gets past both. In ASCII, values are separated by one blank and
// each row ends with line_end. In binary, the values of all rows follow each other with nothing
// between them.
std::string WritePly(Encoding encoding, const std::vector<Elem>& elements, const std::string& line_end = "\n") {
  std::string out = "ply" + line_end + "format " + EncodingName(encoding) + " 1.0" + line_end +
                    "comment written by the test" + line_end;
  for (const Elem& element : elements) {
    out += "element " + element.name + " " + std::to_string(element.rows.size()) + line_end;
    for (const Prop& property : element.properties) {
      out += "property " + (property.count_type.empty() ? "" : "list " + property.count_type + " ") + property.type +
             " " + property.name + line_end;
    }
  }
  out += "obj_info none" + line_end + "end_header" + line_end;
  for (const Elem& element : elements) {
    for (const std::vector<double>& row : element.rows) {
      // i walks the flat row across all properties, so a list takes its count and then its items
      // from the same row.
      std::size_t i = 0;
      const auto value = [&](const std::string& type) {
        if (encoding == Encoding::kAscii && i > 0) out += ' ';
        AppendValue(out, type, row.at(i++), encoding);
      };
      for (const Prop& property : element.properties) {
        if (property.count_type.empty()) {
          value(property.type);
        } else {
          // The count is read before value writes it. A negative count writes no items but still
          // writes the count itself; the refusal test relies on this for a char count of -1.
          const auto count = static_cast<std::size_t>(std::max(0.0, row.at(i)));
          value(property.count_type);
          for (std::size_t item = 0; item < count; ++item) value(property.type);
        }
      }
      if (encoding == Encoding::kAscii) out += line_end;
    }
  }
  return out;
}

// The vertex element of x, y and z of one type, with the given rows.
Elem Vertices(const std::string& type, std::vector<std::vector<double>> rows, std::vector<Prop> more = {}) {
  std::vector<Prop> properties = {{type, "x"}, {type, "y"}, {type, "z"}};
  properties.insert(properties.end(), more.begin(), more.end());
  return {"vertex", properties, std::move(rows)};
}

using Point = std::tuple<double, double, double, std::int32_t, std::uint64_t>;

// Points are tuples of x, y, z, colour and record, so vectors of them compare with EXPECT_EQ and
// print on failure.
struct Reading {
  Result result;
  std::vector<Point> points;
  std::string error;
  std::vector<std::string> summary;
};

// Reads `contents` to its end by ReadRecords and its decoder, at most `max`
// points a call, as the run does: a vertex that does not decode ends it.
Reading ReadByRecords(const std::string& contents, std::size_t max, const testing::Faults& faults,
                      std::size_t block) {
  testing::MemoryInputFile file(contents, faults);
  const std::unique_ptr<PointReader> reader = detail::MakePlyReader(file, block);
  std::vector<SourcePoint> points;
  Reading reading{};
  std::vector<char> records;
  for (;;) {
    // Cleared each call, so Decode sees only this call's records.
    records.clear();
    reading.result = reader->ReadRecords(records, 0, max);
    const std::size_t before = points.size();
    // Decode is given the number that the first new point takes, counting from 1. Its failure text
    // is taken as a kBadFormat result, to match what Read reports for the same vertex.
    if (const std::optional<std::string> wrong = reader->Decoder()->Decode(records, before + 1, points, nullptr, {})) {
      reading.result = Result::kBadFormat;
      reading.error = *wrong;
      break;
    }
    // Records must equal the points decoded so far after every call, not just at the end.
    EXPECT_LE(points.size() - before, max);
    EXPECT_EQ(reader->Records(), points.size());
    // A call that does not return kPoints must add no points, so the last points come in an
    // earlier call.
    if (reading.result != Result::kPoints) {
      EXPECT_EQ(points.size(), before);
      reading.error = reader->Error();
      break;
    }
  }
  for (const SourcePoint& p : points) reading.points.emplace_back(p.x, p.y, p.z, p.colour, p.record);
  reading.summary = reader->SummaryLines();
  return reading;
}

// Reads `contents` to its end, at most `max` points a call, checking the
// records counted on the way, and that the records the run reads decode
// into the same points, or the same failure after them.
Reading ReadAll(const std::string& contents, std::size_t max = 1 << 20, const testing::Faults& faults = {},
                std::size_t block = 1 << 20) {
  testing::MemoryInputFile file(contents, faults);
  const std::unique_ptr<PointReader> reader = detail::MakePlyReader(file, block);
  std::vector<SourcePoint> points;
  Reading reading{};
  for (int calls = 0;; ++calls) {
    const std::size_t before = points.size();
    // Each kPoints call must add between 1 and max points. A kPoints call that adds nothing fails
    // the test.
    reading.result = reader->Read(points, max);
    EXPECT_LE(points.size() - before, max);
    EXPECT_EQ(reader->Records(), points.size());
    if (reading.result != Result::kPoints) {
      EXPECT_EQ(points.size(), before);
      break;
    }
    EXPECT_GT(points.size(), before);
  }
  for (const SourcePoint& p : points) reading.points.emplace_back(p.x, p.y, p.z, p.colour, p.record);
  reading.error = reader->Error();
  reading.summary = reader->SummaryLines();
  // The record-by-record path must agree with Read on the result, points, error text and summary,
  // under the same faults and block.
  const Reading by_records = ReadByRecords(contents, max, faults, block);
  EXPECT_EQ(by_records.result, reading.result) << reading.error;
  EXPECT_EQ(by_records.points, reading.points);
  EXPECT_EQ(by_records.error, reading.error);
  EXPECT_EQ(by_records.summary, reading.summary);
  return reading;
}

// Elements before, among and after the vertices' own properties, and lists.
std::vector<Elem> MixedFile() {
  // The camera element comes first and holds a list, so its rows must be passed over. Flags, the
  // list nx and class sit among x, y and z, which differ in type. Row 1 reads as flags 1, x, a
  // count of 3 with items 0.5, 0.25 and 0.125, y, class -7, z 12.5, colours 10, 20 and 30, and
  // confidence. The face after the vertices is never needed.
  return {
      {"camera", {{"float", "focal"}, {"int", "ids", "uchar"}}, {{35.5, 2, 7, -9}, {50, 0}}},
      {"vertex",
       {{"uchar", "flags"},
        {"double", "x"},
        {"float", "nx", "uchar"},
        {"double", "y"},
        {"short", "class"},
        {"float", "z"},
        {"uchar", "red"},
        {"uchar", "green"},
        {"uchar", "blue"},
        {"float", "confidence"}},
       {{1, 1234567.891, 3, 0.5, 0.25, 0.125, -9876.54321, -7, 12.5, 10, 20, 30, 0.9},
        {0, -0.001, 0, 1e-300, 2, -0.75, 0, 0, 0, 0},
        {255, 9.87654321012345e15, 1, 1, 42, 32, 1000, 255, 255, 255, 1}}},
      {"face", {{"int", "vertex_indices", "uchar"}}, {{3, 0, 1, 2}}},
  };
}

// Red is the low byte of the colour, then green, then blue: 10 + 20*256 + 30*65536. Records count
// vertices from 1. The 255s of row 3 give 0xFFFFFF.
const std::vector<Point> kMixedPoints = {
    {1234567.891, -9876.54321, 12.5, 10 + 20 * 256 + 30 * 65536, 1},
    {-0.001, 1e-300, -0.75, 0, 2},
    {9.87654321012345e15, 42, 1000, 0xFFFFFF, 3},
};

TEST(PlyReader, ReadsTheSamePointsFromEachEncodingWithAnyLineEnd) {
  for (const Encoding encoding : kEncodings) {
    for (const std::string line_end : {"\n", "\r\n", "\r"}) {
      std::string contents = WritePly(encoding, MixedFile(), line_end);
      // Only the CRLF files get the blanks, so each line end is also tested with a bare ply line.
      contents.replace(0, 3, line_end == "\r\n" ? "ply \t" : "ply");  // blanks may follow the word
      const Reading reading = ReadAll(contents);
      EXPECT_EQ(reading.result, Result::kEnd) << reading.error;
      EXPECT_EQ(reading.points, kMixedPoints) << EncodingName(encoding) << " " << ::testing::PrintToString(line_end);
      // The faces after the vertices are not read.
      EXPECT_EQ(ReadAll(contents.substr(0, contents.size() - 2)).points, kMixedPoints);
      // The summary names the format word and the vertex count, then the colour decision. Here
      // uchar components give 8-bit colour.
      EXPECT_EQ(reading.summary,
                std::vector<std::string>{"PLY " + EncodingName(encoding) + ", 3 vertices: 8-bit colour"});
    }
  }
}

TEST(PlyReader, TakesBinaryDataFromJustAfterTheLineEndOfTheHeadersLastLine) {
  // A first byte that is a CR or an LF is data, whatever the line ends.
  for (const std::string line_end : {"\n", "\r\n", "\r"}) {
    // 10 and 13 are the byte values of LF and CR. As the flags byte, each sits first after the
    // header's last line end.
    for (const double flags : {10.0, 13.0}) {
      for (const Encoding encoding : {Encoding::kLittleEndian, Encoding::kBigEndian}) {
        const Elem vertex = {"vertex", {{"uchar", "flags"}, {"float", "x"}, {"float", "y"}, {"float", "z"}},
                             {{flags, 1, 2, 3}, {flags, 4, 5, 6}}};
        const Reading reading = ReadAll(WritePly(encoding, {vertex}, line_end));
        EXPECT_EQ(reading.result, Result::kEnd) << reading.error;
        // flags is no colour property, so every point has kNoColour.
        EXPECT_EQ(reading.points, (std::vector<Point>{{1, 2, 3, kNoColour, 1}, {4, 5, 6, kNoColour, 2}}))
            << ::testing::PrintToString(line_end) << " " << flags;
      }
    }
  }
}

TEST(PlyReader, WidensBinaryNumbersExactlyAndReadsAsciiNumbersAsTheDecimalsWritten) {
  struct Case {
    std::string type;
    double written;
    double binary, ascii;
  };
  // A binary float keeps only float precision. 16777217 needs 25 bits, so a float holds 16777216,
  // while ASCII gives back the decimal written. The other rows are each type's extremes, which
  // must widen to double exactly.
  const std::vector<Case> cases = {
      {"float", 1.1, static_cast<double>(1.1f), 1.1},
      {"float32", 16777217, 16777216, 16777217},
      {"double", 1.1, 1.1, 1.1},
      {"float64", -2.2250738585072014e-308, -2.2250738585072014e-308, -2.2250738585072014e-308},
      {"char", -128, -128, -128},
      {"uint8", 255, 255, 255},
      {"short", -32768, -32768, -32768},
      {"uint16", 65535, 65535, 65535},
      {"int", -2147483648.0, -2147483648.0, -2147483648.0},
      {"uint", 4294967295.0, 4294967295.0, 4294967295.0},
  };
  for (const Case& c : cases) {
    for (const Encoding encoding : kEncodings) {
      const Reading reading = ReadAll(WritePly(encoding, {Vertices(c.type, {{c.written, 0, c.written}})}));
      // Only the float rows expect different values from the two encodings.
      const double x = encoding == Encoding::kAscii ? c.ascii : c.binary;
      EXPECT_EQ(reading.result, Result::kEnd) << c.type << ": " << reading.error;
      EXPECT_EQ(reading.points, (std::vector<Point>{{x, 0, x, kNoColour, 1}}))
          << c.type << " " << EncodingName(encoding);
    }
  }
}

TEST(PlyReader, TakesColoursAsTheirTypesAndTheWholeFileDecide) {
  struct Case {
    std::vector<Prop> colour_properties;
    std::vector<std::vector<double>> components;  // of each vertex
    std::vector<std::int32_t> colours;
    std::string summary;
  };
  const std::vector<Prop> uchar = {{"uchar", "red"}, {"uchar", "green"}, {"uchar", "blue"}};
  const std::vector<Prop> ushort = {{"ushort", "red"}, {"ushort", "green"}, {"ushort", "blue"}};
  // Components are found by name, not position: blue, red and green written 3, 1, 2 give 0x030201.
  // For ushort, if every component in the file is at most 255, the values are used as they are.
  // Once any value exceeds 255, every component of every vertex gives its high byte. So 0x1234,
  // 0x00FF and 0xFFFF give 0x12, 0 and 0xFF, and 255 then becomes 0. Two components alone, float
  // components, or mixed types give kNoColour. The last two name their types in the summary.
  const std::vector<Case> cases = {
      {uchar, {{10, 20, 30}, {255, 0, 1}}, {0x1E140A, 0x0100FF}, "8-bit colour"},
      {{{"uint8", "blue"}, {"uint8", "red"}, {"uint8", "green"}},
       {{3, 1, 2}, {0, 0, 0}},
       {0x030201, 0},
       "8-bit colour"},
      {ushort,
       {{255, 0, 7}, {1, 2, 3}},
       {0x0700FF, 0x030201},
       "16-bit colour, each component at most 255 and taken as it is"},
      {ushort,
       {{0x1234, 0x00FF, 0xFFFF}, {255, 256, 0}},
       {0xFF0012, 0x000100},
       "16-bit colour, the high byte of each component taken"},
      {ushort, {{255, 255, 255}, {0, 256, 0}}, {0, 0x000100}, "16-bit colour, the high byte of each component taken"},
      {{}, {{}, {}}, {kNoColour, kNoColour}, "no colour, points take the default colour"},
      {{{"uchar", "red"}, {"uchar", "green"}},
       {{1, 2}, {3, 4}},
       {kNoColour, kNoColour},
       "no colour, points take the default colour"},
      {{{"float", "red"}, {"float", "green"}, {"float", "blue"}},
       {{0.5, 1, 0}, {0, 0, 0}},
       {kNoColour, kNoColour},
       "colour not read (red, green, blue: float, float, float), points take the default colour"},
      {{{"uchar", "red"}, {"ushort", "green"}, {"uchar", "blue"}},
       {{1, 2, 3}, {0, 0, 0}},
       {kNoColour, kNoColour},
       "colour not read (red, green, blue: uchar, ushort, uchar), points take the default colour"},
  };
  for (const Case& c : cases) {
    for (const Encoding encoding : kEncodings) {
      std::vector<std::vector<double>> rows;
      std::vector<Point> expected;
      for (std::size_t i = 0; i < c.components.size(); ++i) {
        // Each vertex gets a distinct x, 1.5 plus its index, and its record is its index plus 1.
        rows.push_back({1.5 + i, 2.5, 3.5});
        rows.back().insert(rows.back().end(), c.components[i].begin(), c.components[i].end());
        expected.emplace_back(1.5 + i, 2.5, 3.5, c.colours[i], i + 1);
      }
      // The colour properties follow x, y and z as extra properties.
      const Reading reading = ReadAll(WritePly(encoding, {Vertices("double", rows, c.colour_properties)}));
      EXPECT_EQ(reading.result, Result::kEnd) << reading.error;
      EXPECT_EQ(reading.points, expected) << c.summary << " " << EncodingName(encoding);
      EXPECT_EQ(reading.summary,
                std::vector<std::string>{"PLY " + EncodingName(encoding) + ", 2 vertices: " + c.summary});
    }
  }
}

TEST(PlyReader, GivesTheSamePointsWhateverTheReadsAndTheCallsHold) {
  const std::vector<Prop> colours = {{"ushort", "red"}, {"ushort", "green"}, {"ushort", "blue"}};
  std::vector<std::vector<double>> rows;
  // Each row holds x, y, z, then ushort red, green and blue. Red reaches 49000, above 255, so this
  // file takes the high-byte colour path.
  for (int i = 0; i < 50; ++i) rows.push_back({i * 0.1, -i * 1e5, i / 3.0, i * 1000.0, 7, i * 1.0});
  std::vector<Elem> with_list = MixedFile();
  // The faces come before the vertices, and the second face holds an empty list.
  std::vector<Elem> fixed = {{"face", {{"int", "vertex_indices", "uchar"}}, {{2, 1, 2}, {0}}},
                             Vertices("double", rows, colours)};
  for (const std::vector<Elem>& elements : {with_list, fixed}) {
    for (const Encoding encoding : kEncodings) {
      const std::string contents = WritePly(encoding, elements);
      const Reading whole = ReadAll(contents);
      ASSERT_EQ(whole.result, Result::kEnd) << whole.error;
      // max is the number of points a call may give, and chunk is the number of bytes each memory
      // read hands out. block goes to MakePlyReader. With a chunk of 1, every value is split
      // across reads.
      for (const std::size_t max : {1, 2, 7}) {
        for (const std::size_t chunk : {1, 3, 64}) {
          for (const std::size_t block : {16, 100}) {
            testing::Faults faults;
            faults.read_chunk = chunk;
            const Reading reading = ReadAll(contents, max, faults, block);
            EXPECT_EQ(reading.result, Result::kEnd) << reading.error;
            EXPECT_EQ(reading.points, whole.points)
                << EncodingName(encoding) << ", " << max << " a call, reads of " << chunk << ", block " << block;
          }
        }
      }
    }
  }
}

// A vertex count of 0 gives kEnd on the first call, and the summary says there is no colour.
TEST(PlyReader, EndsAtOnceWithoutVertices) {
  const Reading reading = ReadAll(WritePly(Encoding::kBigEndian, {Vertices("float", {})}));
  EXPECT_EQ(reading.result, Result::kEnd);
  EXPECT_TRUE(reading.points.empty());
  EXPECT_EQ(reading.summary,
            std::vector<std::string>{"PLY binary_big_endian, 0 vertices: no colour, points take the default colour"});
}

// Places header_lines between the format line and end_header, with LF line ends, then appends data
// unchanged.
std::string Ascii(const std::string& header_lines, const std::string& data) {
  return "ply\nformat ascii 1.0\n" + header_lines + "end_header\n" + data;
}

// Drops the last cut_bytes bytes to end the data at a chosen point. With three float vertices of
// 12 bytes each, cutting 12 ends the file after vertex 2, and cutting 2 ends it within vertex 3.
std::string BinaryWith(Encoding encoding, std::vector<Elem> elements, std::size_t cut_bytes) {
  std::string contents = WritePly(encoding, elements);
  contents.resize(contents.size() - cut_bytes);
  return contents;
}

TEST(PlyReader, RefusesWhatIsNotAsTheFormatSays) {
  struct Case {
    std::string contents;
    std::size_t points;  // given before the failure
    std::string error;
  };
  const std::string xyz = "element vertex 1\nproperty float x\nproperty float y\nproperty float z\n";
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  // points counts the vertices given before the failure. The end-of-file errors tell apart ending
  // before, within or after an instance. A big-endian vertex of three floats and an empty uchar
  // list is 13 bytes, so cutting 13 from two leaves exactly one. Four short faces are 8 bytes:
  // cutting 4 ends after face 2, and cutting 3 ends within face 3. A value longer than 40
  // characters is cut to 40 followed by "..." in the message. In ASCII, an element without
  // properties takes one line per instance, so two blank lines give two instances.
  const std::vector<Case> cases = {
      {"", 0, "PLY: the file does not begin with a \"ply\" line"},
      {"plyx\nformat ascii 1.0\nend_header\n", 0, "PLY: the file does not begin with a \"ply\" line"},
      {"ply", 0, "PLY: the file ends after header line 1, before end_header"},
      {"ply             x\nformat ascii 1.0\n", 0, "PLY: the file does not begin with a \"ply\" line"},
      {"ply \t\nformat ascii 2.0\n", 0, "PLY: header line 2: format version \"2.0\", only 1.0 is read"},
      {"ply\rformat ascii 1.0\relement vertex 1\r", 0, "PLY: the file ends after header line 3, before end_header"},
      // The "ply" line tells how lines end: after a CR alone, an LF is no line end.
      {"ply\rformat ascii 1.0\r\nelement vertex 1\r\n", 0, "PLY: header line 3: unknown keyword \"\\x0Aelement\""},
      {"ply\nformat ascii 2.0\n", 0, "PLY: header line 2: format version \"2.0\", only 1.0 is read"},
      {"ply\nformat text 1.0\n", 0, "PLY: header line 2: unknown format \"text\""},
      {"ply\nformat ascii\n", 0, "PLY: header line 2: expected \"format ENCODING 1.0\""},
      {"ply\ncomment\nformat ascii 1.0\nformat ascii 1.0\n", 0, "PLY: header line 4: a second format line"},
      {"ply\nelement vertex 1\n", 0, "PLY: header line 2: an element before the format line"},
      {Ascii("element vertex -3\n", ""), 0,
       "PLY: header line 3: the count of element vertex is not a whole number (\"-3\")"},
      {Ascii("element vertex 18446744073709551616\n", ""), 0,
       "PLY: header line 3: the count of element vertex is not a whole number (\"18446744073709551616\")"},
      {Ascii("element vertex\n", ""), 0, "PLY: header line 3: expected \"element NAME COUNT\""},
      {Ascii("property float x\n", ""), 0, "PLY: header line 3: a property before any element"},
      {Ascii("element vertex 1\nproperty float16 x\n", ""), 0, "PLY: header line 4: unknown type \"float16\""},
      {Ascii("element vertex 1\nproperty list float int x\n", ""), 0,
       "PLY: header line 4: a list count of type float, not an integer type"},
      {Ascii("element vertex 1\nproperty list uchar x\n", ""), 0,
       "PLY: header line 4: expected \"property TYPE NAME\" or \"property list COUNTTYPE ITEMTYPE NAME\""},
      {Ascii(xyz + "property double x\n", ""), 0, "PLY: header line 7: a second property x in element vertex"},
      {Ascii(xyz + "element face 0\nelement vertex 2\n", ""), 0, "PLY: header line 8: a second vertex element"},
      {Ascii("elements vertex 1\n", ""), 0, "PLY: header line 3: unknown keyword \"elements\""},
      {Ascii("comment \x01\xE9\n\t\n" + xyz + "\xFF\n", ""), 0, "PLY: header line 9: unknown keyword \"\\xFF\""},
      {"ply\nformat ascii 1.0\nend_header now\n", 0, "PLY: header line 3: expected \"end_header\" alone"},
      {"ply\ncomment no format\nend_header\n", 0, "PLY: header line 3: end_header before any format line"},
      {"ply\nformat ascii 1.0\n" + xyz, 0, "PLY: the file ends after header line 6, before end_header"},
      {"ply\nformat ascii 1.0\ncomment " + std::string(70'000, 'x') + "\nend_header\n", 0,
       "PLY: the header runs past 65536 bytes without an end_header line"},
      {Ascii("element face 0\n", ""), 0, "PLY: the header declares no vertex element"},
      {Ascii("element vertex 1\nproperty float x\nproperty float y\n", ""), 0,
       "PLY: the vertex element has no z property"},
      {Ascii("element vertex 1\nproperty list uchar float x\nproperty float y\nproperty float z\n", ""), 0,
       "PLY: the vertex property x is a list, not a number"},
      {Ascii(xyz, "1 2\n"), 0, "PLY: vertex 1: the line ends before the value of z"},
      {Ascii(xyz, "\n1 2 3\n"), 0, "PLY: vertex 1: the line ends before the value of x"},
      {Ascii(xyz, "1 2 3 4\n"), 0, "PLY: vertex 1: the line holds more values than the header declares"},
      {Ascii(xyz, "1 abc 3\n"), 0, "PLY: vertex 1: y is no number (\"abc\")"},
      {Ascii(xyz, "0x10 2 3\n"), 0, "PLY: vertex 1: x is no number (\"0x10\")"},
      {Ascii(xyz, "1,5 2 3\n"), 0, "PLY: vertex 1: x is no number (\"1,5\")"},
      {Ascii(xyz, "1 nan 3\n"), 0, "PLY: vertex 1: y is no number (\"nan\")"},
      {Ascii(xyz, "1 2 -inf\n"), 0, "PLY: vertex 1: z is no number (\"-inf\")"},
      {Ascii(xyz, "1 2 " + std::string(50, '7') + "x\n"), 0,
       "PLY: vertex 1: z is no number (\"" + std::string(40, '7') + "...\")"},
      {Ascii(xyz, "1 2 1e999\n"), 0, "PLY: vertex 1: z lies beyond the range of a double (\"1e999\")"},
      {Ascii(xyz, "-1e400 2 3\n"), 0, "PLY: vertex 1: x lies beyond the range of a double (\"-1e400\")"},
      {"ply\rformat ascii 1.0\relement vertex 1\rproperty float x\rproperty float y\rproperty float z\r"
       "end_header\r1 2\n3\r", 1, ""},  // where a CR ends the lines, an LF is a blank
      {Ascii(xyz, "1 2 " + std::string(65537, '9') + "\n"), 0, "PLY: vertex 1: a value is longer than 65536 bytes"},
      {Ascii("element vertex 3\nproperty float x\nproperty float y\nproperty float z\n", "1 2 3\n4 5 6\n"), 2,
       "PLY: the file ends after vertex 2 of 3"},
      {Ascii("element vertex 2\nproperty float x\nproperty float y\nproperty float z\n", "1 2 3\n \t"), 1,
       "PLY: the file ends after vertex 1 of 2"},
      {Ascii("element vertex 2\nproperty float x\nproperty float y\nproperty float z\n", ""), 0,
       "PLY: the file ends before vertex 1 of 2"},
      {Ascii("element vertex 2\nproperty float x\nproperty float y\nproperty float z\n", "1 2 3\n4 5"), 1,
       "PLY: the file ends within vertex 2 of 2"},
      {Ascii(xyz + "property uchar red\nproperty uchar green\nproperty uchar blue\n", "1 2 3 300 0 0\n"), 0,
       "PLY: vertex 1: red is not a whole number from 0 to 255 (\"300\")"},
      {Ascii(xyz + "property ushort red\nproperty ushort green\nproperty ushort blue\n", "1 2 3 0 1.5 0\n"), 0,
       "PLY: vertex 1: green is not a whole number from 0 to 65535 (\"1.5\")"},
      {Ascii("element face 1\nproperty list uchar int vertex_indices\n" + xyz, "-1\n1 2 3\n"), 0,
       "PLY: face 1: the count of list vertex_indices is not a whole number from 0 to 255 (\"-1\")"},
      {Ascii("element face 1\nproperty list uchar int vertex_indices\n" + xyz, "3 0 1\n1 2 3\n"), 0,
       "PLY: face 1: the line ends before the value of vertex_indices"},
      {Ascii("element face 5\nproperty int a\n" + xyz, "1\n"), 0, "PLY: the file ends after face 1 of 5"},
      {Ascii("element face 5\nproperty list uchar int a\n" + xyz, "0\n2 3"), 0,
       "PLY: the file ends within face 2 of 5"},
      {Ascii("element nothing 1000000000000\n" + xyz, "\n\n"), 0,
       "PLY: the file ends after nothing 2 of 1000000000000"},
      {BinaryWith(Encoding::kLittleEndian, {Vertices("float", {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}})}, 2), 2,
       "PLY: the file ends within vertex 3 of 3"},
      {BinaryWith(Encoding::kLittleEndian, {Vertices("float", {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}})}, 12), 2,
       "PLY: the file ends after vertex 2 of 3"},
      {BinaryWith(Encoding::kBigEndian, {Vertices("float", {{1, 2, 3, 0}, {4, 5, 6, 0}}, {{"uchar", "n", "uchar"}})}, 13),
       1, "PLY: the file ends after vertex 1 of 2"},
      {BinaryWith(Encoding::kLittleEndian, {{"face", {{"short", "a"}}, {{1}, {2}, {3}, {4}}}, Vertices("float", {})},
                  4),
       0, "PLY: the file ends after face 2 of 4"},
      {BinaryWith(Encoding::kLittleEndian, {{"face", {{"int", "i", "uchar"}}, {{1, 5}, {1, 6}}}, Vertices("float", {})},
                  5),
       0, "PLY: the file ends after face 1 of 2"},
      {BinaryWith(Encoding::kBigEndian, {Vertices("float", {{1, 2, 3, 0}}, {{"uchar", "n", "uchar"}})}, 1), 0,
       "PLY: the file ends within vertex 1 of 1"},
      {BinaryWith(Encoding::kLittleEndian, {{"face", {{"short", "a"}}, {{1}, {2}, {3}, {4}}}, Vertices("float", {})},
                  3),
       0, "PLY: the file ends within face 3 of 4"},
      {BinaryWith(Encoding::kBigEndian, {{"face", {{"int", "i", "uint"}}, {{2, 1, 2}}}, Vertices("float", {})}, 1), 0,
       "PLY: the file ends within face 1 of 1"},
      {WritePly(Encoding::kLittleEndian, {Vertices("float", {{1, 2, 3}, {nan, 5, 6}})}), 1,
       "PLY: vertex 2: x is not a finite number"},
      {WritePly(Encoding::kBigEndian, {Vertices("double", {{1, 2, -inf}})}), 0,
       "PLY: vertex 1: z is not a finite number"},
      {WritePly(Encoding::kLittleEndian, {Vertices("float", {{1, 2, 3, -1}}, {{"uchar", "n", "char"}})}), 0,
       "PLY: vertex 1: the count of list n is negative (-1)"},
  };
  // With max 1 each point comes in its own call, so the points counted are exactly those before
  // the failure.
  for (const Case& c : cases) {
    const Reading reading = ReadAll(c.contents, 1);
    // An empty error marks a case that must read to its end.
    EXPECT_EQ(reading.result, c.error.empty() ? Result::kEnd : Result::kBadFormat) << c.error;
    EXPECT_EQ(reading.error, c.error);
    EXPECT_EQ(reading.points.size(), c.points) << c.error;
  }
}

TEST(PlyReader, GivesTheFilesWordsForAFailedRead) {
  const std::string contents = WritePly(Encoding::kLittleEndian, {Vertices("double", {{1, 2, 3}, {4, 5, 6}})});
  // The read fails either within the header or one byte short of the last vertex, in reads of 8
  // bytes. Both must give the input's own error text, not a PLY message.
  for (const std::size_t fail_after : {std::size_t{10}, contents.size() - 1}) {
    testing::Faults faults;
    faults.read_chunk = 8;
    faults.fail_read_after = fail_after;
    const Reading reading = ReadAll(contents, 1, faults);
    EXPECT_EQ(reading.result, Result::kReadFailed);
    EXPECT_EQ(reading.error, "Input/output error");
  }
}

// Faces before the vertices, whose colours are of `type`.
std::string ColouredFile(Encoding encoding, const std::string& type, int vertices) {
  // 3000 faces of three-item lists come before the vertices, putting many bytes between end_header
  // and the first vertex. Each vertex's colour values are 4, 5 and 6.
  std::vector<std::vector<double>> faces(3000, {3, 0, 1, 2});
  std::vector<std::vector<double>> rows;
  for (int i = 0; i < vertices; ++i) rows.push_back({1.0 * i, 2, 3, 4, 5, 6});
  return WritePly(encoding, {{"face", {{"int", "vertex_indices", "uchar"}}, faces},
                             Vertices("float", rows, {{type, "red"}, {type, "green"}, {type, "blue"}})});
}

TEST(PlyReader, RefusesAnInputThatCannotGoBackForSixteenBitColoursOnceItsHeaderIsRead) {
  for (const Encoding encoding : kEncodings) {
    const std::string sixteen = ColouredFile(encoding, "ushort", 1);
    testing::Faults pipe;
    pipe.fail_rewind = true;
    pipe.read_chunk = 8;
    // 11 is the length of "end_header\n". Rewinding fails too, so the reader must report that the
    // 16-bit colours need a second reading, not the failed read's text.
    pipe.fail_read_after = sixteen.find("end_header\n") + 11 + 8;  // the faces cannot be read
    const Reading refused = ReadAll(sixteen, 10, pipe);
    EXPECT_EQ(refused.result, Result::kReadFailed);
    EXPECT_TRUE(refused.points.empty());
    EXPECT_EQ(refused.error,
              "PLY: the 16-bit colours need a second reading of the file, which this input cannot give; "
              "name the file instead of piping it");
    // Without the failing read, the same input that cannot rewind reads to its end with 8-bit
    // colours, which need no second reading. 4, 5 and 6 pack to 0x060504.
    pipe.fail_read_after.reset();
    const Reading eight = ReadAll(ColouredFile(encoding, "uchar", 1), 10, pipe);
    EXPECT_EQ(eight.result, Result::kEnd) << eight.error;
    EXPECT_EQ(eight.points, (std::vector<Point>{{0, 2, 3, 0x060504, 1}}));
  }
}

TEST(PlyReader, ReportsTheFirstReadingForTheColoursAndStopsWhenAsked) {
  for (const Encoding encoding : kEncodings) {
    // The reader is made with a block of 100 and a progress callback. The shared check from
    // colour_pass.h runs once for each encoding and stop_at value.
    for (const std::uint64_t stop_at : {std::uint64_t{0}, std::uint64_t{1000}, std::uint64_t{2000}}) {
      testing::MemoryInputFile file(ColouredFile(encoding, "ushort", 2500), {});
      testing::CheckColourPassOf2500Points(
          [&](ScanProgress progress) { return detail::MakePlyReader(file, 100, std::move(progress)); }, stop_at,
          std::string(EncodingName(encoding)));
    }
  }
}

}  // namespace
}  // namespace ptconv
