#include "convert/read/line_reader.h"
#include "convert/read/text_reader.h"

#include <gtest/gtest.h>

#include <new>
#include <random>
#include <string>
#include <vector>

#include "allocation_failures.h"
#include "memory_files.h"
#include "references.h"

namespace ptconv {
namespace {

using namespace std::string_literals;

// The lines of `contents` joined with '|', read in reads of `chunk` bytes
// through a reader whose block holds `block` bytes.
std::string Lines(const std::string& contents, std::size_t chunk, std::size_t block,
                  LineReader::Utf16 utf16 = LineReader::Utf16::kAscii) {
  testing::Faults faults;
  faults.read_chunk = chunk;
  testing::MemoryInputFile file(contents, faults);
  LineReader reader(file, nullptr, block, utf16);
  std::string joined;
  std::string_view line;
  for (int count = 0; reader.Next(line) == LineReader::Result::kLine; ++count) {
    if (count > 0) joined += '|';
    joined += line;
  }
  EXPECT_EQ(reader.Next(line), LineReader::Result::kEnd);
  return joined;
}

struct LineCase {
  std::string contents;
  std::string lines;
};

const std::vector<LineCase>& LineCases() {
  static const std::vector<LineCase> cases = {
      {"", ""},
      {"1,2,3", "1,2,3"},
      {"a\r\nb\r\n", "a|b"},
      {"a\nb\n", "a|b"},
      {"a\rb\r", "a|b"},           // a lone CR ends a line too
      {"a\r\rb", "a||b"},
      {"a\n\r\nb", "a||b"},
      {"\n", ""},                  // one empty line
      {"\n\n", "|"},
      {"a\n\nb", "a||b"},
      {"\x1A" "a\n", ""},          // Ctrl-Z where a line begins ends the data
      {"a\n\x1A" "b\nc", "a"},
      {"a\x1A" "b\nc", "a|b|c"},   // inside a line it ends the line
      {"a\x1A\x1A" "b", "a"},
      {"a\x1A\nb", "a||b"},
      {"a\r\x1A" "b", "a"},        // a CR before Ctrl-Z ends its line
      {"a\r\n\x1A", "a"},
      {"\xEF\xBB\xBF" "1,2\n", "1,2"},          // UTF-8 mark skipped
      {"\xEF\xBB\xBF", ""},
      {"\xEF\xBB" "1", "\xEF\xBB" "1"},         // half a mark is text
      {"x\xEF\xBB\xBF", "x\xEF\xBB\xBF"},       // only at the start
      {"\xFF\xFE" "1\0,\0" "2\0\r\0\n\0" "3\0"s, "1,2|3"},   // UTF-16 little-endian
      {"\xFE\xFF\0" "1\0,\0" "2\0\n\0" "3"s, "1,2|3"},       // UTF-16 big-endian
      {"\xFF\xFE" "1\0\x00\x30" "2\0"s, "1\x80" "2"},         // U+3000 is one byte that is no blank
      {"\xFF\xFE" "1\0\x1A\0" "2\0"s, "1|2"},
      {"\xFF\xFE\x1A\0" "2\0"s, ""},
      {"\xFF\xFE" "1\0" "2"s, "1\x80"},                       // a lone last byte
      {"\xFF\xFE"s, ""},
      {"1\0" "2"s, "1\0" "2"s},
  };
  return cases;
}

TEST(LineReader, CutsLinesByTheLineEndAndCtrlZRulesAtEveryBlockBoundary) {
  const std::vector<LineCase>& cases = LineCases();
  for (const LineCase& c : cases) {
    for (std::size_t chunk : {1, 2, 3, 5, 1 << 20}) {
      for (std::size_t block : {16, 17, 4096}) {
        EXPECT_EQ(Lines(c.contents, chunk, block), c.lines)
            << "contents: " << c.contents << ", reads of " << chunk << ", block of " << block;
      }
    }
  }
}

TEST(LineReader, DecodesUtf16ToUtf8WhenAskedAndLosesNoCharacter) {
  const std::vector<LineCase> cases = {
      {"\xFF\xFE" "1\0,\0\xB9\x70\r\0\n\0\xE9\0"s, "1,\xE7\x82\xB9|\xC3\xA9"},  // 点, é
      {"\xFE\xFF\x70\xB9\0,\0\x80\0\n\x30\x00"s, "\xE7\x82\xB9,\xC2\x80|\xE3\x80\x80"},
      {"\xFF\xFE\x3D\xD8\x00\xDE" "A\0"s, "\xF0\x9F\x98\x80" "A"},   // a pair: U+1F600
      {"\xFE\xFF\xD8\x3D\xDE\x00"s, "\xF0\x9F\x98\x80"},
      {"\xFF\xFE\x3D\xD8" "A\0"s, "\xEF\xBF\xBD" "A"},                  // a first half alone
      {"\xFF\xFE\x00\xDE" "A\0"s, "\xEF\xBF\xBD" "A"},                  // a second half alone
      {"\xFF\xFE\x3D\xD8\x3D\xD8\x00\xDE"s, "\xEF\xBF\xBD\xF0\x9F\x98\x80"},
      {"\xFF\xFE" "A\0\x3D\xD8"s, "A\xEF\xBF\xBD"},                      // a first half last
      {"\xFF\xFE" "A\0\x3D\xD8" "B"s, "A\xEF\xBF\xBD\xEF\xBF\xBD"},     // and a lone last byte
      {"\xFF\xFE" "1\0" "2"s, "1\xEF\xBF\xBD"},
      {"\xFF\xFE" "1\0\x1A\0" "2\0"s, "1|2"},
      {"1,\x93\x5F\r\n"s, "1,\x93\x5F"},                                 // other files as they are
  };
  for (const LineCase& c : cases) {
    for (std::size_t chunk : {1, 2, 3, 5, 1 << 20}) {
      for (std::size_t block : {16, 17, 4096}) {
        EXPECT_EQ(Lines(c.contents, chunk, block, LineReader::Utf16::kUtf8), c.lines)
            << ::testing::PrintToString(c.contents) << ", reads of " << chunk << ", block of " << block;
      }
    }
  }
  // A block of characters that each take three bytes of UTF-8.
  std::string wide = "\xFF\xFE"s;
  for (int i = 0; i < 1000; ++i) wide += "\xB9\x70"s;
  std::string expected;
  for (int i = 0; i < 1000; ++i) expected += "\xE7\x82\xB9";
  EXPECT_EQ(Lines(wide + "\n\0"s, 64, 16, LineReader::Utf16::kUtf8), expected);
}

TEST(LineReader, ReadsALineLongerThanManyBlocks) {
  const std::string longest(100'000, '7');
  EXPECT_EQ(Lines(longest + "\r\nx", 4096, 16), longest + "|x");
}

// The lines of `contents` equal to `line`, read with no memory to be had
// once the reader, with blocks of 64 bytes, is made.
int LinesWithoutMemory(const std::string& contents, std::string_view line) {
  testing::MemoryInputFile file(contents, {});
  LineReader reader(file, 64);
  const testing::AllocationsLeft none(0);
  int count = 0;
  for (std::string_view read; reader.Next(read) == LineReader::Result::kLine;) count += read == line;
  return count;
}

TEST(LineReader, AsksForMemoryOnlyForALineLongerThanABlock) {
  // Lines of 40 bytes, most of which span two blocks, as bytes and as
  // UTF-16 (little-endian, with its mark).
  const std::string line(40, '7');
  std::string bytes, utf16 = "\xFF\xFE";
  for (int i = 0; i < 20; ++i) bytes += line + "\r\n";
  for (const char byte : bytes) utf16 += {byte, '\0'};
  EXPECT_EQ(LinesWithoutMemory(bytes, line), 20);
  EXPECT_EQ(LinesWithoutMemory(utf16, line), 20);
  EXPECT_THROW(LinesWithoutMemory(std::string(100, '7'), ""), std::bad_alloc);
}

TEST(LineReader, ReportsAFailedReadAndGivesNoMoreLines) {
  testing::Faults faults;
  faults.read_chunk = 4;
  faults.fail_read_after = 6;
  testing::MemoryInputFile file("1\n2\n3\n4\n", faults);
  LineReader reader(file, 16);
  std::string_view line;
  EXPECT_EQ(reader.Next(line), LineReader::Result::kLine);
  EXPECT_EQ(line, "1");
  EXPECT_EQ(reader.Next(line), LineReader::Result::kLine);
  EXPECT_EQ(reader.Next(line), LineReader::Result::kError);
}

}  // namespace
}  // namespace ptconv

namespace ptconv {
namespace {

TEST(LineReader, AgreesWithTheByteByByteReferenceOnRandomFiles) {
  std::mt19937_64 random(11);
  const std::string alphabet("a1, \r\n\x1A\xFF\xFE\xEF\xBB\xBF\0", 13);
  for (int i = 0; i < 20'000; ++i) {
    std::string file(random() % 40, ' ');
    for (char& c : file) c = alphabet[random() % alphabet.size()];
    if (random() % 4 == 0) file.insert(0, random() % 2 ? "\xFF\xFE" : "\xEF\xBB\xBF");
    std::string expected;
    const std::vector<std::string> lines = testing::ReferenceLines(file);
    for (std::size_t n = 0; n < lines.size(); ++n) expected += (n > 0 ? "|" : "") + lines[n];
    EXPECT_EQ(Lines(file, 1 + random() % 7, 16 + random() % 5), expected) << ::testing::PrintToString(file);
  }
}

// The lines of `contents` cut from the blocks NextBlock gives, joined with
// '|'; each block must hold whole lines within its bounds.
std::string BlockLines(const std::string& contents, std::size_t chunk, std::size_t block, std::size_t most,
                       std::size_t most_lines) {
  testing::Faults faults;
  faults.read_chunk = chunk;
  testing::MemoryInputFile file(contents, faults);
  LineReader reader(file, nullptr, block);
  std::string joined;
  std::vector<char> bytes;
  bool first = true, data_ended = false;
  while (!data_ended && reader.NextBlock(bytes, most, most_lines) == LineReader::Result::kLine) {
    std::size_t lines = 0;
    data_ended = !CutLines({bytes.data(), bytes.size()}, [&](std::string_view line) {
      if (!first) joined += '|';
      joined += line;
      first = false;
      ++lines;
      return true;
    });
    EXPECT_EQ(EndsData({bytes.data(), bytes.size()}), data_ended);
    const bool at_line_end = bytes.back() == '\n' || bytes.back() == '\r' || bytes.back() == '\x1A';
    EXPECT_TRUE(at_line_end || reader.AtEnd()) << "a block ends inside a line";
    EXPECT_TRUE(bytes.size() <= most || lines == 1) << "a block of " << bytes.size() << " bytes: " << std::string(bytes.begin(), bytes.end());
    EXPECT_LE(lines, most_lines);
    bytes.clear();
  }
  return joined;
}

TEST(LineReader, GivesBlocksOfWholeLinesThatCutAsTheLinesAre) {
  std::vector<LineCase> cases = LineCases();
  cases.push_back({"ab\r\ncd\r\nef\r\n", "ab|cd|ef"});  // a CR at a block's end, its LF in the next
  cases.push_back({"abcdefghijklmnopqrstuvwxyz\nA\rB\n", "abcdefghijklmnopqrstuvwxyz|A|B"});  // a line longer than a block
  cases.push_back({"\n\r\n\r\r\n\n", "||||"});
  cases.push_back({"\xFF\xFE" "1\0\r\0\n\0" "2\0\r\0\n\0"s, "1|2"});
  for (const LineCase& c : cases) {
    for (std::size_t chunk : {1, 2, 3, 5, 1 << 20}) {
      for (std::size_t block : {16, 17, 4096}) {
        for (const auto& [most, most_lines] : {std::pair<std::size_t, std::size_t>{1, 1}, {3, 2}, {4, 4096}, {1 << 16, 1}, {1 << 16, 4096}}) {
          EXPECT_EQ(BlockLines(c.contents, chunk, block, most, most_lines), c.lines)
              << "contents: " << c.contents << ", reads of " << chunk << ", block of " << block << ", at most " << most
              << " bytes and " << most_lines << " lines";
        }
      }
    }
  }
}

TEST(LineReader, GivesTheLinesOfABlockBeforeAFailedRead) {
  testing::Faults faults;
  faults.read_chunk = 4;
  faults.fail_read_after = 8;
  testing::MemoryInputFile file("1 2\n3 4\n5 6\n", faults);
  LineReader reader(file, nullptr, 16);
  std::vector<char> bytes;
  EXPECT_EQ(reader.NextBlock(bytes, 100, 100), LineReader::Result::kLine);
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "1 2\n3 4\n");
  bytes.clear();
  EXPECT_EQ(reader.NextBlock(bytes, 100, 100), LineReader::Result::kError);
}

// What the text reader's calls gave: each call's result, records, bytes,
// AtEnd and MostPoints, as "kind records|bytes|end|most".
std::vector<std::string> TextCalls(const std::string& contents, std::uint64_t header_lines, std::size_t max_points,
                                   const testing::Faults& faults = {}) {
  testing::MemoryInputFile file(contents, faults);
  const std::unique_ptr<PointReader> reader = MakeTextReader(file, {.colours_read = nullptr, .stopped = nullptr, .header_lines = header_lines});
  EXPECT_EQ(reader->Decoder(), nullptr);
  std::vector<std::string> calls;
  for (std::uint64_t read = 0;;) {
    std::vector<char> records;
    const PointReader::Result result = reader->ReadRecords(records, 64, max_points);
    const std::uint64_t records_read = reader->Records() - read;
    read = reader->Records();
    calls.push_back(std::to_string(static_cast<int>(result)) + " " + std::to_string(records_read) + "|" +
                    std::string(records.begin(), records.end()) + "|" + (reader->AtEnd() ? "end" : "") + "|" +
                    std::to_string(reader->MostPoints(records_read)));
    if (result != PointReader::Result::kPoints || reader->AtEnd()) break;
  }
  if (faults.fail_read_after) {
    EXPECT_EQ(reader->Error(), "Input/output error");
  }
  return calls;
}

// The header's lines come a call at a time up to the asked-for count and
// are counted; after them, blocks of whole lines that the composing cuts,
// the last known as such where the data end (0: kPoints, 1: kEnd, 2:
// kReadFailed). The LF of a CR LF that ends a block is skipped by the next.
TEST(TextReader, GivesTheHeadersLinesCountedThenBlocksOfTheLinesAfterThem) {
  const std::string contents = "X,Y\r\nZ\r1 2 3\r\n4 5 6\n";
  EXPECT_EQ(TextCalls(contents, 0, 4096), (std::vector<std::string>{"0 0|X,Y\r\nZ\r1 2 3\r\n4 5 6\n|end|4096"}));
  EXPECT_EQ(TextCalls(contents, 2, 4096),
            (std::vector<std::string>{"0 2|X,Y\nZ\n||2", "0 0|1 2 3\r\n4 5 6\n|end|4096"}));
  EXPECT_EQ(TextCalls(contents, 2, 1),
            (std::vector<std::string>{"0 1|X,Y\n||1", "0 1|Z\n||1", "0 0|1 2 3\r||1", "0 0|4 5 6\n||1", "1 0||end|1"}));
  // A header longer than the file; a Ctrl-Z where a line begins ends the data.
  EXPECT_EQ(TextCalls(contents, 9, 4096), (std::vector<std::string>{"1 4|X,Y\nZ\n1 2 3\n4 5 6\n|end|4"}));
  EXPECT_EQ(TextCalls("1 2 3\n\x1A" "4 5 6\n", 0, 4096),
            (std::vector<std::string>{"0 0|1 2 3\n\x1A" "4 5 6\n|end|4096"}));
  testing::Faults failing;
  failing.fail_read_after = 6;
  failing.read_chunk = 6;
  EXPECT_EQ(TextCalls(contents, 1, 4096, failing), (std::vector<std::string>{"0 1|X,Y\n||1", "2 0||end|4096"}));
}

}  // namespace
}  // namespace ptconv
