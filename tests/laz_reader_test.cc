// The LAZ side of the LAS reader: the arithmetic decoder and the integer
// decoder against the tests' encoder, and LAZ files of each point format
// read to the points their records hold.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "convert/colour.h"
#include "convert/read/arithmetic_coding.h"
#include "convert/read/las_reader.h"
#include "convert/read/laz_points.h"
#include "las_readings.h"
#include "laz_fixtures.h"
#include "laz_writer.h"
#include "memory_files.h"

namespace ptconv {
namespace {

using testing::LasPoint;
using testing::LazFile;
using Result = PointReader::Result;

// A ByteFeed over a string, handing out at most `piece` bytes a call, so the decoder must refill
// at whatever boundary the piece size falls on. For example, 10 bytes in pieces of 4 come as 4, 4
// and 2 bytes, and after that as empty spans.
class MemoryFeed final : public ByteFeed {
 public:
  MemoryFeed(const std::string& bytes, std::size_t piece) : bytes_(bytes), piece_(piece) {}
  std::span<const std::uint8_t> More() override {
    // Once `at_` reaches the end, `count` is 0 and every later call gives an empty span; `at_`
    // never passes `bytes_.size()`, so the subtraction cannot wrap.
    const std::size_t count = std::min(piece_, bytes_.size() - at_);
    const auto* data = reinterpret_cast<const std::uint8_t*>(bytes_.data()) + at_;
    at_ += count;
    return {data, count};
  }

 private:
  // Held by reference: the string must outlive the feed, as each test's local `stream` or `coded`
  // does, being declared before it.
  const std::string& bytes_;
  std::size_t piece_, at_ = 0;
};

// What a stream holds: each step a bit, a symbol, raw bits or an integer,
// with the model it is coded with.
struct Step {
  // For kRaw, `model` is the width in bits, 1 to 32, rather than an index into a set of models.
  enum Kind { kBit, kSymbol, kRaw, kInteger } kind;
  std::size_t model;      // bit model, symbol model, raw width, integer models
  std::uint32_t value;    // the value coded
  // Used, like `context`, only by kInteger steps; the other kinds leave both at 0.
  std::int32_t predicted; // integers
  std::uint32_t context;
};

// 200,000 random steps are coded by one encoder with a fresh set of models, then decoded three
// times with fresh decoding models. Each pass uses feeds of a different piece size, so the
// decoder's refills fall at byte boundaries, at every 1000th byte, or nowhere. A step decoded from
// the wrong state throws off everything after it, so the count of wrong values catches even one
// slip.
TEST(ArithmeticCoding, DecodesWhatTheEncoderCodedWithEveryModel) {
  // Alphabets of sizes both at and just past powers of two, from 2 symbols up to 2048.
  const std::vector<std::uint32_t> symbol_counts = {2, 3, 16, 17, 64, 256, 516, 2048};
  // Pairs of (bits, contexts) for IntegerModels: a step's context is drawn below its shape's count
  // of contexts, and its values are masked to its width.
  const std::vector<std::pair<int, std::uint32_t>> integer_shapes = {{16, 4}, {32, 22}, {8, 1}, {1, 1}};
  // A fixed seed, so the same steps and the same stream come on every run.
  std::mt19937 random(26);
  std::vector<Step> steps;
  for (int i = 0; i < 200'000; ++i) {
    const auto kind = static_cast<Step::Kind>(random() % 4);
    Step step{kind, 0, 0, 0, 0};
    // Skewed values, so that the models learn and their tables change.
    const bool common = random() % 4 != 0;
    switch (kind) {
      case Step::kBit:
        step.model = random() % 3;
        // The common value is `model & 1`, so models 0 and 2 lean towards 0 and model 1 towards 1.
        step.value = common ? step.model & 1 : random() % 2;
        break;
      case Step::kSymbol:
        step.model = random() % symbol_counts.size();
        // The common symbol is the last or the one before it: 255 or 254 of 256. With 2 symbols
        // this gives 1 or 0, so that model gets no skew.
        step.value = common ? symbol_counts[step.model] - 1 - (random() % 2) : random() % symbol_counts[step.model];
        break;
      case Step::kRaw:
        // Shifting right by 32 minus the width keeps the top `model` bits. A width of 32 shifts by
        // 0, so the value always fits its width.
        step.model = 1 + random() % 32;
        step.value = static_cast<std::uint32_t>(random()) >> (32 - step.model);
        break;
      case Step::kInteger: {
        step.model = random() % integer_shapes.size();
        const auto [bits, contexts] = integer_shapes[step.model];
        // A 32-bit width takes the full mask directly, because shifting a 32-bit 1 left by 32 is
        // undefined.
        const std::uint32_t mask = bits == 32 ? 0xFFFFFFFF : (std::uint32_t{1} << bits) - 1;
        step.predicted = static_cast<std::int32_t>(random() & mask);
        const std::uint32_t change = common ? random() % 5 : static_cast<std::uint32_t>(random());
        // The coded value wraps within the width. For example, with 8 bits, a prediction of 254
        // and a change of 3, the value is 257 & 255 = 1.
        step.value = (static_cast<std::uint32_t>(step.predicted) + change) & mask;
        step.context = random() % contexts;
        break;
      }
    }
    steps.push_back(step);
  }
  // Builds the bit, symbol and integer models in one fixed order for either use. Encoder and
  // decoder must start from identical models, and each IntegerModels is reset before its first use
  // on both sides alike.
  const auto models = [&](SymbolModel::Use use) {
    std::vector<BitModel> bits(3);
    std::vector<SymbolModel> symbols;
    for (std::uint32_t count : symbol_counts) symbols.emplace_back(count, use);
    std::vector<IntegerModels> integers;
    for (const auto& [bits_of, contexts] : integer_shapes) integers.emplace_back(bits_of, contexts, use);
    for (IntegerModels& model : integers) model.Reset();
    return std::make_tuple(std::move(bits), std::move(symbols), std::move(integers));
  };

  // The encoding models live only in the block that follows, while the encoder stays alive to give
  // its stream.
  testing::ArithmeticEncoder encoder;
  {
    auto [bits, symbols, integers] = models(SymbolModel::Use::kEncoding);
    for (const Step& s : steps) {
      switch (s.kind) {
        case Step::kBit: encoder.EncodeBit(bits[s.model], s.value); break;
        case Step::kSymbol: encoder.EncodeSymbol(symbols[s.model], s.value); break;
        case Step::kRaw: encoder.WriteBits(static_cast<int>(s.model), s.value); break;
        case Step::kInteger:
          testing::EncodeInteger(encoder, integers[s.model], s.predicted, static_cast<std::int32_t>(s.value),
                                 s.context);
          break;
      }
    }
  }
  const std::string stream = encoder.Finish();
  // A piece of 1 makes the decoder refill at every byte; `stream.size()` gives it the whole stream
  // in one call.
  for (const std::size_t piece : {std::size_t{1}, std::size_t{1000}, stream.size()}) {
    // The decoding models adapt as they decode, so each pass needs a fresh set rather than the one
    // the pass before left behind.
    auto [bits, symbols, integers] = models(SymbolModel::Use::kDecoding);
    MemoryFeed feed(stream, piece);
    ArithmeticDecoder decoder;
    decoder.Start(feed);
    // Mismatches are counted rather than stopping at the first, so a single expectation reports
    // how many steps went wrong.
    std::size_t wrong = 0;
    for (const Step& s : steps) {
      std::uint32_t value = 0;
      switch (s.kind) {
        case Step::kBit: value = decoder.DecodeBit(bits[s.model]); break;
        case Step::kSymbol: value = decoder.DecodeSymbol(symbols[s.model]); break;
        case Step::kRaw: value = decoder.ReadBits(static_cast<int>(s.model)); break;
        case Step::kInteger:
          // The decoded integer is cast back to unsigned so it can be compared with the masked
          // value that was coded.
          value = static_cast<std::uint32_t>(DecodeInteger(decoder, integers[s.model], s.predicted, s.context));
          break;
      }
      wrong += value != s.value;
    }
    EXPECT_EQ(wrong, 0u) << "pieces of " << piece;
    // The decoder takes exactly the stream's bytes.
    EXPECT_EQ(decoder.Overrun(), 0u);
    EXPECT_EQ(decoder.Unused(), 0u);
  }
}

// The fixtures of every item version.
std::vector<testing::LazFixture> AllLazFixtures() {
  // The version 2 fixtures come first, then those of version 1 and of mixed versions, moved
  // across.
  std::vector<testing::LazFixture> fixtures = testing::LazFixtures();
  for (testing::LazFixture& fixture : testing::LazVersion1Fixtures()) fixtures.push_back(std::move(fixture));
  return fixtures;
}

// The decoder gives each record as the writer was given it, byte for byte:
// the fields that no point shows (GPS time, user data, scan angle, source,
// extra bytes) too.
TEST(LazPointDecoder, DecodesEachFixtureToItsRecords) {
  for (const testing::LazFixture& fixture : AllLazFixtures()) {
    const testing::LazFile& file = fixture.file;
    // LaszipRecord gives the whole record; ParseLaszipRecord is given what follows its 54-byte LAS
    // record header. A returned message means the parse failed, so nullopt is required before
    // decoding.
    const std::string record = testing::LaszipRecord(file);
    LazLayout layout;
    ASSERT_EQ(ParseLaszipRecord({record.data() + 54, record.size() - 54}, layout), std::nullopt) << fixture.name;
    // Every record of a fixture has the same length, and every fixture has at least one point (the
    // one-point files have exactly 1), so the first record gives the length.
    const std::size_t length = file.records.front().size();
    const std::unique_ptr<LazPointDecoder> decoder = MakeLazPointDecoder(layout, file.las.format);
    const std::vector<std::string> chunks = testing::CompressedChunks(file);
    const std::vector<std::size_t> points = testing::ChunkPoints(file);
    std::size_t at = 0, wrong = 0;
    std::string decoded(length, '\0');
    for (std::size_t c = 0; c < chunks.size(); ++c) {
      // A chunk opens with its first record as it stands; only the bytes after that record go to
      // the feed.
      const std::string stream = chunks[c].substr(length);
      MemoryFeed feed(stream, 1000);
      decoder->StartChunk(chunks[c].data(), feed);
      // The chunk's first point is never decoded: its record is compared straight from the chunk's
      // opening bytes, and `at` still counts it.
      wrong += chunks[c].compare(0, length, file.records[at++]) != 0;
      // From 1, since point 0 of each chunk is the raw record checked just above.
      for (std::size_t i = 1; i < points[c]; ++i) {
        decoder->Next(decoded.data());
        wrong += decoded != file.records[at++];
      }
      // A decoder that ran past its chunk's stream would report an overrun; each chunk must end
      // exactly where its points do.
      EXPECT_EQ(decoder->Overrun(), 0u) << fixture.name << ", chunk " << c + 1;
    }
    EXPECT_EQ(wrong, 0u) << fixture.name;
  }
}

}  // namespace
}  // namespace ptconv

namespace ptconv {
namespace {

using testing::Point;
using testing::Reading;

// Read both ways, the chunks of the run's way coming whole where they can.
Reading ReadLaz(const std::string& bytes, const testing::Faults& faults = {}, std::size_t max = 1000) {
  // Compressed, so ReadAll compares the record counts and summaries only when the reading reached
  // its end, as chunks are counted as they are read.
  return testing::ReadAll(bytes, faults, max, testing::Stored::kCompressed);
}

// A chunk table that gives chunk 1 `bytes` of chunk 2's compressed bytes
// (gives chunk 2 some of chunk 1's where less than 0).
void MoveTableBytes(LazFile& file, int bytes) {
  // The true compressed sizes of the chunks, so the file needs at least two of them.
  std::vector<std::size_t> sizes;
  for (const std::string& chunk : testing::CompressedChunks(file)) sizes.push_back(chunk.size());
  // The total stays the same and only the boundary between chunks 1 and 2 moves. Where `bytes` is
  // -3, the cast wraps and the unsigned sum wraps back: sizes of 120 and 110 become 117 and 113.
  sizes[0] += static_cast<std::size_t>(bytes);
  sizes[1] -= static_cast<std::size_t>(bytes);
  file.table_bytes = sizes;
}

// The records of `file` read as LAS.
Reading AsLas(const LazFile& file) {
  // A copy of the LAZ file's header, without the format byte it carries, so WriteLas writes
  // `format` itself.
  testing::LasFile las = file.las;
  las.format_id.reset();
  std::string records;
  for (const std::string& record : file.records) records += record;
  // The records go out as raw bytes straight after the header, and the count is set to their
  // number so the header announces them.
  las.after_points = records + las.after_points;
  las.count = file.records.size();
  return testing::ReadAll(testing::WriteLas(las));
}
// The points that the records of `file` hold, as the LAS reader gives them.
std::vector<Point> PointsOf(const LazFile& file) { return AsLas(file).points; }
std::vector<testing::Attributes> AttributesOf(const LazFile& file) { return AsLas(file).attributes; }

// Each fixture, written as LAZ, must read to what its records give when read as LAS. Points are
// compared one by one, so the first one that differs is named and the rest are not reported.
TEST(LazReader, ReadsEachFixtureToThePointsOfItsRecords) {
  for (const testing::LazFixture& fixture : AllLazFixtures()) {
    const Reading reading = ReadLaz(testing::WriteLaz(fixture.file));
    EXPECT_EQ(reading.result, Result::kEnd) << fixture.name << ": " << reading.error;
    // Their intensity, class and returns too.
    EXPECT_TRUE(reading.attributes == AttributesOf(fixture.file)) << fixture.name;
    const std::vector<Point> expected = PointsOf(fixture.file);
    // ASSERT stops this test on a size mismatch, before the loop below indexes past either vector.
    ASSERT_EQ(reading.points.size(), expected.size()) << fixture.name;
    for (std::size_t i = 0; i < expected.size(); ++i) {
      if (reading.points[i] != expected[i]) {
        ADD_FAILURE() << fixture.name << ": point " << i + 1 << " differs";
        break;
      }
    }
  }
}

}  // namespace
}  // namespace ptconv

namespace ptconv {
namespace {

// A LAS 1.2 file of `count` points (30 by default) with no extra bytes, in chunks of `chunk_size`.
// For example, Small(0, 10) makes 3 chunks.
LazFile Small(int format, std::uint32_t chunk_size, std::size_t count = 30) {
  LazFile file = testing::LazOf(2, format, 0, count);
  file.chunk_size = chunk_size;
  return file;
}

// Changes a copy, since `file` is taken by value. The tests' capture-less lambdas convert to this
// function pointer.
std::string Laz(LazFile file, void (*change)(LazFile&)) {
  change(file);
  return testing::WriteLaz(file);
}

// The colour pass decodes only the layers the colours need: its colours
// are those of the whole decoding, in chunks fed in pieces of any size.
TEST(LazReader, DecodesTheColoursOfLayeredChunksAlone) {
  // Only the version 2 fixtures, and of those only point formats 7 and 8, the layered formats that
  // carry colours.
  for (const testing::LazFixture& fixture : testing::LazFixtures()) {
    const LazFile& file = fixture.file;
    if (file.las.format < 7) continue;
    LazLayout layout;
    ASSERT_FALSE(ParseLaszipRecord(testing::LaszipRecord(file).substr(54), layout)) << fixture.name;
    const std::size_t length = file.records.front().size();
    const std::vector<std::string> chunks = testing::CompressedChunks(file);
    const std::vector<std::size_t> points = testing::ChunkPoints(file);
    for (const bool colour_only : {false, true}) {
      const std::unique_ptr<LazPointDecoder> decoder = colour_only ? MakeLazColourDecoder(layout, file.las.format)
                                                                   : MakeLazPointDecoder(layout, file.las.format);
      std::size_t wrong = 0;
      // `at` is the index of chunk `c`'s first record, advanced by the chunk's point count after
      // each chunk.
      for (std::size_t c = 0, at = 0; c < chunks.size(); at += points[c], ++c) {
        const std::string coded = chunks[c].substr(length);
        // Pieces of 1 to 7 bytes, changing from chunk to chunk.
        MemoryFeed feed(coded, 1 + c % 7);
        decoder->StartChunk(chunks[c].data(), feed);
        std::string record(length, '\0');
        for (std::size_t i = 1; i < points[c]; ++i) {
          decoder->Next(record.data());
          const std::string& expected = file.records[at + i];
          // The colour decoder is held only to bytes 30 to 35, where formats 7 and 8 keep red,
          // green and blue (their RGB offset of 30). The whole decoder is held to the entire
          // record.
          wrong += colour_only ? record.compare(30, 6, expected, 30, 6) != 0 : record != expected;
        }
        EXPECT_EQ(decoder->Overrun(), 0u) << fixture.name << ", chunk " << c + 1;
      }
      EXPECT_EQ(wrong, 0u) << fixture.name << (colour_only ? ", the colours alone" : ", whole");
    }
  }
}

// Each file is read with reads of 1 byte, 50 bytes and 1 MiB from the input, each with 1, 4 and
// 4096 points a call: nine readings. Every one must give the same points and the same two summary
// lines.
TEST(LazReader, SaysWhichChunksItReadAndHowColoursWereTaken) {
  struct Case {
    LazFile file;
    std::vector<std::string> summary;
  };
  // 30 points in chunks of 7 make 5 chunks: four of 7 and one of 2.
  LazFile at_end = Small(0, 7);
  at_end.table = LazFile::Table::kOffsetAtEnd;
  // 30 points in chunks of 8 make 4 chunks, as the summary below expects.
  LazFile none = Small(3, 8);
  none.table = LazFile::Table::kNone;
  // Compressor 1 puts every point into one chunk, so the chunk size of 7 plays no part.
  LazFile pointwise = Small(2, 7);
  pointwise.compressor = 1;
  // LAS 1.4, point format 8, one extra byte, 30 points in chunks of 10: 3 chunks.
  LazFile layered = testing::LazOf(4, 8, 1, 30);
  layered.chunk_size = 10;
  LazFile layered_untabled = testing::LazOf(4, 7, 0, 30);
  layered_untabled.chunk_size = 8;
  layered_untabled.table = LazFile::Table::kNone;
  const std::vector<Case> cases = {
      {Small(0, 10), {"LAS 1.2, point format 0: no colour, points take the default colour",
                      "LAZ, compressor version 3.4.3, 3 chunks"}},
      {at_end, {"LAS 1.2, point format 0: no colour, points take the default colour",
                "LAZ, compressor version 3.4.3, 5 chunks"}},
      {none, {"LAS 1.2, point format 3: 16-bit colour, the high byte of each component taken",
              "LAZ, compressor version 3.4.3, 4 chunks"}},
      {pointwise, {"LAS 1.2, point format 2: 8-bit colour, taken as it is", "LAZ, compressor version 3.4.3, 1 chunk"}},
      {layered, {"LAS 1.4, point format 8: 16-bit colour, the high byte of each component taken",
                 "LAZ, compressor version 3.4.3, 3 chunks"}},
      {layered_untabled, {"LAS 1.4, point format 7: 8-bit colour, taken as it is",
                          "LAZ, compressor version 3.4.3, 4 chunks"}},
  };
  for (const Case& c : cases) {
    for (const std::size_t read_chunk : {std::size_t{1}, std::size_t{50}, std::size_t{1} << 20}) {
      testing::Faults faults;
      faults.read_chunk = read_chunk;
      for (const std::size_t max : {std::size_t{1}, std::size_t{4}, std::size_t{4096}}) {
        const Reading reading = ReadLaz(testing::WriteLaz(c.file), faults, max);
        EXPECT_EQ(reading.result, Result::kEnd) << c.summary[1] << ": " << reading.error;
        EXPECT_TRUE(reading.points == PointsOf(c.file)) << c.summary[1] << ", reads of " << read_chunk;
        EXPECT_EQ(reading.summary, c.summary);
      }
    }
  }
}

// A file of no points, as writers make it: with a table, the table's
// offset and then the table's version and count of 0 chunks, nothing after.
TEST(LazReader, ReadsAFileOfNoPointsAsItsLasTwin) {
  // Files of 0 points, with each kind of table and compressor: every one must read like its LAS
  // twin, with no points, no records and 0 chunks.
  LazFile at_end = Small(1, 10, 0);
  at_end.table = LazFile::Table::kOffsetAtEnd;
  LazFile none = Small(3, 10, 0);
  none.table = LazFile::Table::kNone;
  LazFile pointwise = Small(2, 10, 0);
  pointwise.compressor = 1;
  LazFile variable = testing::LazOf(4, 7, 0, 0);
  variable.chunk_size = testing::kLazVariableChunks;
  // AsLas gives the first summary line to expect, so the LAZ reading must differ from it only in
  // the LAZ line.
  for (const LazFile& file : {Small(0, 10, 0), at_end, none, pointwise, testing::LazOf(4, 8, 2, 0), variable}) {
    const Reading las = AsLas(file);
    ASSERT_EQ(las.result, Result::kEnd) << las.error;
    for (const std::size_t read_chunk : {std::size_t{1}, std::size_t{1} << 20}) {
      testing::Faults faults;
      faults.read_chunk = read_chunk;
      const Reading reading = ReadLaz(testing::WriteLaz(file), faults);
      EXPECT_EQ(reading.result, Result::kEnd) << las.summary[0] << ": " << reading.error;
      EXPECT_TRUE(reading.points.empty()) << las.summary[0];
      EXPECT_EQ(reading.records, 0u) << las.summary[0];
      EXPECT_EQ(reading.summary, (std::vector<std::string>{las.summary[0], "LAZ, compressor version 3.4.3, 0 chunks"}));
    }
  }
  // The table is what writers leave: after its offset, its version and its
  // count alone.
  const std::string bytes = testing::WriteLaz(Small(0, 10, 0));
  // The chunk table begins right after the LAS header, the LASzip record and the table's own
  // 8-byte offset. That offset must therefore equal its own position plus 8, and nothing but 8
  // zero bytes (the table's version and count) may follow it.
  const std::size_t table_at = 227 + 54 + 40 + 8;
  std::uint64_t offset = 0;
  std::memcpy(&offset, bytes.data() + table_at - 8, sizeof offset);
  EXPECT_EQ(offset, table_at);
  EXPECT_EQ(bytes.substr(table_at), std::string(8, '\0'));
}

TEST(LazReader, RefusesWhatItDoesNotReadSayingWhat) {
  // LAS 1.2, point format 1: 30 points in chunks of 10.
  const LazFile plain = Small(1, 10);
  // Point format 6, layered, in LAS 1.4: 30 points in chunks of 10.
  LazFile layered = testing::LazOf(4, 6, 0, 30);
  layered.chunk_size = 10;
  struct Case {
    std::string bytes;
    std::string error;
  };
  // Items are given as {type, size, version}, as the messages show: {6, 20, 3} is POINT10 of
  // version 3, and {12, 8, 3} is RGBNIR14. A format byte with 0x80 set marks compressed points,
  // its low bits the format: 0x84 is format 4. Adding 29 extra bytes makes records of 57 and 59
  // bytes, the sizes of formats 4 and 9, so only the compression of those formats is refused.
  const std::vector<Case> cases = {
      {Laz(plain, [](LazFile& f) { f.laszip_record = false; }),
       "LAS: the point data are marked compressed (LAZ), but the file has no LASzip record (user ID \"laszip "
       "encoded\", record ID 22204) to say how"},
      {Laz(plain, [](LazFile& f) { f.laszip_record = false, f.vlrs_before = std::string(54 + 10, 'v'); }),
       "LAS: the point data are marked compressed (LAZ), but the file has no LASzip record (user ID \"laszip "
       "encoded\", record ID 22204) to say how"},
      {Laz(plain, [](LazFile& f) { f.compressor = 3; }),
       "LAS: point format 1 is compressed by LASzip's layered chunked compressor (3), which this program reads for "
       "point formats 6 to 8 only"},
      {Laz(layered, [](LazFile& f) { f.compressor = 2; }),
       "LAS: point format 6 is compressed by LASzip's pointwise compressor (2), which this program reads for point "
       "formats 0 to 3 only"},
      {Laz(plain, [](LazFile& f) { f.compressor = 7; }),
       "LAS: the LASzip record names compressor 7, which this program does not know (it reads the pointwise "
       "compressors, 1 and 2, and the layered chunked compressor, 3)"},
      {Laz(plain, [](LazFile& f) { f.coder = 1; }),
       "LAS: the LASzip record names coder 1, which this program does not know (it reads the arithmetic coder, 0)"},
      {Laz(plain, [](LazFile& f) { f.items = {{{6, 20, 3}, {7, 8, 3}}}; }),
       "LAS: the LASzip record's item POINT10 has version 3, which this program does not read (it reads versions 1 "
       "and 2)"},
      {Laz(plain, [](LazFile& f) { f.items = {{{6, 20, 1}, {7, 8, 0}}}; }),
       "LAS: the LASzip record's item GPSTIME11 has version 0, which this program does not read (it reads versions 1 "
       "and 2)"},
      {Laz(plain, [](LazFile& f) { f.items = {{{6, 20, 2}, {8, 6, 2}}}; }),
       "LAS: the LASzip record's items are POINT10 (20 bytes), RGB12 (6 bytes), but point format 1 with records "
       "of 28 bytes is compressed as POINT10 (20 bytes), GPSTIME11 (8 bytes)"},
      {Laz(plain, [](LazFile& f) { f.items = {{{6, 20, 2}, {7, 8, 2}, {0, 2, 2}}}; }),
       "LAS: the LASzip record's items are POINT10 (20 bytes), GPSTIME11 (8 bytes), BYTE (2 bytes), but point "
       "format 1 with records of 28 bytes is compressed as POINT10 (20 bytes), GPSTIME11 (8 bytes)"},
      {Laz(plain, [](LazFile& f) { f.items = {{{10, 30, 3}}}; }),
       "LAS: the LASzip record's items are POINT14 (30 bytes), but point format 1 with records of 28 bytes is "
       "compressed as POINT10 (20 bytes), GPSTIME11 (8 bytes)"},
      {Laz(plain, [](LazFile& f) { f.chunk_size = 0; }), "LAS: the LASzip record gives chunks of 0 points"},
      {Laz(layered, [](LazFile& f) { f.items = {{{10, 30, 4}}}; }),
       "LAS: the LASzip record's item POINT14 has version 4, which this program does not read (it reads version 3)"},
      {Laz(layered, [](LazFile& f) { f.items = {{{10, 30, 3}, {0, 2, 3}}}; }),
       "LAS: the LASzip record's items are POINT14 (30 bytes), BYTE (2 bytes), but point format 6 with records of "
       "30 bytes is compressed as POINT14 (30 bytes)"},
      {Laz(testing::LazOf(4, 7, 0, 30), [](LazFile& f) { f.items = {{{10, 30, 3}, {12, 8, 3}}}; }),
       "LAS: the LASzip record's items are POINT14 (30 bytes), RGBNIR14 (8 bytes), but point format 7 with records "
       "of 36 bytes is compressed as POINT14 (30 bytes), RGB14 (6 bytes)"},
      {Laz(testing::LazOf(2, 1, 29, 30), [](LazFile& f) { f.las.format_id = 0x84; }),
       "LAS: compressed point format 4 is not read (this program reads formats 0 to 3 and 6 to 8)"},
      {Laz(testing::LazOf(4, 6, 29, 30), [](LazFile& f) { f.las.format_id = 0x89; }),
       "LAS: compressed point format 9 is not read (this program reads formats 0 to 3 and 6 to 8)"},
      {Laz(plain, [](LazFile& f) { f.las.format_id = 0x8B; }),
       "LAS: unknown point format 11 (this program reads point formats 0 to 10)"},
      // The header is the LAS one: its counts that disagree, although the
      // chunks hold the 32-bit one's points.
      {Laz(testing::LazOf(4, 1, 0, 30), [](LazFile& f) { f.las.legacy_count = 30, f.las.count = 20; }),
       "LAS: the header's two point counts disagree (the 32-bit legacy count is 30, the 64-bit count 20)"},
      {Laz(layered, [](LazFile& f) { f.las.legacy_count = 30, f.las.count = 40; }),
       "LAS: the header's two point counts disagree (the 32-bit legacy count is 30, the 64-bit count 40)"},
  };
  // Every case must be refused before any point is given.
  for (const Case& c : cases) {
    const Reading reading = ReadLaz(c.bytes);
    EXPECT_EQ(reading.result, Result::kBadFormat) << c.error;
    EXPECT_EQ(reading.error, c.error);
    EXPECT_TRUE(reading.points.empty()) << c.error;
  }
}

}  // namespace
}  // namespace ptconv

namespace ptconv {
namespace {

// Takes a copy. A size past the end would pad with zero bytes rather than cut, so the tests only
// ever shorten.
std::string Cut(std::string bytes, std::size_t size) {
  bytes.resize(size);
  return bytes;
}

TEST(LazReader, RefusesDamageNamingTheChunkAndThePoint) {
  const LazFile plain = Small(0, 10);  // 3 chunks of 10 points from 227 + 54 + 40 + 8 on
  std::vector<std::size_t> sizes;
  for (const std::string& chunk : testing::CompressedChunks(plain)) sizes.push_back(chunk.size());
  // `start` is where chunk 1 begins and `chunks` the compressed bytes of all three, which end
  // where the table's offset points.
  const std::size_t start = 227 + 54 + 40 + 8, chunks = sizes[0] + sizes[1] + sizes[2];
  const std::string whole = testing::WriteLaz(plain);
  LazFile none = plain;
  none.table = LazFile::Table::kNone;
  const std::string untabled = testing::WriteLaz(none);
  struct Case {
    std::string bytes;
    std::string error;
    std::size_t given = 0;  // points before the failure
  };
  // Read one point a call, so `given` counts exactly the points the reader gave before it stopped.
  // Table errors come before any point; errors within a chunk come after the points of the chunks
  // before it.
  const std::vector<Case> cases = {
      {Laz(plain, [](LazFile& f) { f.table_version = 1; }),
       "LAS: the chunk table has version 1 (this program reads 0)"},
      {Laz(plain, [](LazFile& f) { f.table_bytes = std::vector<std::size_t>(5000, 1); }),
       "LAS: the chunk table lists 5000 chunks, more than the " + std::to_string(chunks) + " bytes before it hold"},
      {Laz(plain, [](LazFile& f) { f.table_bytes = std::vector<std::size_t>{100, 100, 100}; }),
       "LAS: the chunk table's 3 chunks add up to 300 bytes, but the chunks take the " + std::to_string(chunks) +
           " bytes from " + std::to_string(start) + " to the table"},
      {Laz(plain, [](LazFile& f) { f.las.count = 35; }),
       "LAS: the chunk table lists 3 chunks, but 35 points in chunks of 10 make 4"},
      {Cut(whole, whole.size() - 3), "LAS: the file ends within the chunk table"},
      {Cut(whole, start + sizes[0]),
       "LAS: the chunk table's offset, " + std::to_string(start + chunks) + ", lies past the end of the file (" +
           std::to_string(start + sizes[0]) + " bytes)"},
      {Laz(plain, [](LazFile& f) { f.chunk_size = testing::kLazVariableChunks, f.chunk_points = {10, 10, 10}, f.table_points = {10, 10, 9}; }),
       "LAS: the chunk table's 3 chunks hold 29 points, but the header announces 30"},
      {Laz(plain, [](LazFile& f) { f.chunk_size = testing::kLazVariableChunks, f.chunk_points = {10, 10, 10}, f.table_points = {10, 0, 20}; }),
       "LAS: the chunk table gives chunk 2 of 3 no points"},
      {Laz(plain, [](LazFile& f) { f.chunk_size = testing::kLazVariableChunks, f.chunk_points = {10, 20}, f.table = LazFile::Table::kNone; }),
       "LAS: the compressed points come in chunks of varying size, which only a chunk table says, and the file has "
       "none"},
      // A chunk whose points take more or fewer bytes than the table gives it.
      {Laz(plain, [](LazFile& f) { MoveTableBytes(f, -3); }),
       "LAS: the compressed data of chunk 1 of 3 end within point 10 of 30", 9},
      {Laz(plain, [](LazFile& f) { MoveTableBytes(f, 3); }),
       "LAS: chunk 1 of 3 holds more compressed data than its 10 points take (3 bytes are left)", 10},
      {Laz(plain, [](LazFile& f) { f.las.count = 25; }),
       "LAS: chunk 3 of 3 holds more compressed data than its 5 points take (39 bytes are left)", 25},
      // Without a table the chunks are read one after another.
      {Cut(untabled, start + sizes[0] + sizes[1] / 2), "LAS: the compressed data of chunk 2 end within point 14 of 30", 13},
      {Cut(untabled, start + sizes[0] + sizes[1]), "LAS: the file ends after point 20 of 30, before chunk 3", 20},
  };
  // A damaged file must still give, one by one, every point before the damage.
  for (const Case& c : cases) {
    const Reading reading = ReadLaz(c.bytes, {}, 1);
    EXPECT_EQ(reading.result, Result::kBadFormat) << c.error;
    EXPECT_EQ(reading.error, c.error);
    EXPECT_EQ(reading.points.size(), c.given) << c.error;
  }
}

// Each item of version 1 in a stream that ends early: the point within
// which the stream ran out is named, the points before it given.
TEST(LazReader, RefusesDamagedChunksOfVersion1NamingTheChunkAndThePoint) {
  // Version 1 items, point format 3 with 2 extra bytes, 30 points.
  LazFile plain = testing::WithVersions(testing::LazOf(2, 3, 2, 30), {1, 1, 1, 1});
  plain.chunk_size = 10;  // 3 chunks from 227 + 54 + 52 + 8 on
  // Colours of 16 bits from the first point: the colours' first reading
  // ends with chunk 1, damage further on is found as the points are read.
  for (std::size_t i = 0; i < plain.records.size(); ++i) plain.records[i][29] = static_cast<char>(i + 1);
  std::vector<std::size_t> sizes;
  for (const std::string& chunk : testing::CompressedChunks(plain)) sizes.push_back(chunk.size());
  // The LASzip record here is longer than in the format 0 file, because it lists more items.
  const std::size_t start = 227 + 54 + 52 + 8;
  LazFile untabled = plain;
  untabled.table = LazFile::Table::kNone;
  LazFile one_chunk = plain;
  one_chunk.compressor = 1;
  const std::size_t one_chunk_start = start - 8;  // no table's offset
  const std::string one_chunk_bytes = testing::WriteLaz(one_chunk);
  // The table's bytes of chunk `at` (from 0) changed by `bytes`, the next's the other way.
  const auto moved = [](LazFile file, std::size_t at, int bytes) {
    std::vector<std::size_t> table;
    for (const std::string& chunk : testing::CompressedChunks(file)) table.push_back(chunk.size());
    table[at] = static_cast<std::size_t>(static_cast<int>(table[at]) + bytes);
    table[at + 1] = static_cast<std::size_t>(static_cast<int>(table[at + 1]) - bytes);
    file.table_bytes = table;
    return testing::WriteLaz(file);
  };
  struct Case {
    std::string bytes;
    std::string error;
    std::size_t given;  // points before the failure
  };
  // The one-chunk file is cut halfway between its first chunk byte and its end; its only chunk
  // then ends within point 13, found before any point is given.
  const std::vector<Case> cases = {
      {moved(plain, 1, -3), "LAS: the compressed data of chunk 2 of 3 end within point 20 of 30", 19},
      {moved(plain, 0, 3), "LAS: chunk 1 of 3 holds more compressed data than its 10 points take (3 bytes are left)",
       10},
      {Cut(testing::WriteLaz(untabled), start + sizes[0] + sizes[1] / 2),
       "LAS: the compressed data of chunk 2 end within point 14 of 30", 13},
      // Found in chunk 1, by the colours' first reading, before any point
      // is given: its stream runs on into chunk 2's first record, which is
      // cut; the one-chunk compressor's only chunk, cut.
      {Cut(testing::WriteLaz(untabled), start + sizes[0] + 4),
       "LAS: the compressed data of chunk 1 end within point 10 of 30", 0},
      {Cut(one_chunk_bytes, (one_chunk_start + one_chunk_bytes.size()) / 2),
       "LAS: the compressed data of chunk 1 end within point 13 of 30", 0},
  };
  // One point a call, so `given` is exact.
  for (const Case& c : cases) {
    const Reading reading = ReadLaz(c.bytes, {}, 1);
    EXPECT_EQ(reading.result, Result::kBadFormat) << c.error;
    EXPECT_EQ(reading.error, c.error);
    EXPECT_EQ(reading.points.size(), c.given) << c.error;
  }
}

}  // namespace
}  // namespace ptconv

namespace ptconv {
namespace {

// The layered compressor's chunk: its first record, the count of its
// points, the sizes of its layers, then the layers.
TEST(LazReader, RefusesLayersThatDoNotFitTheirChunk) {
  LazFile plain = testing::LazOf(4, 6, 0, 30);  // 3 chunks of 10 points from 375 + 54 + 40 + 8 on
  plain.chunk_size = 10;
  // Format 6 records are 30 bytes, so a chunk's point count follows its first 30 bytes and the
  // layer sizes follow 4 bytes after that.
  const std::size_t start = 375 + 54 + 40 + 8, count_at = start + 30, sizes_at = count_at + 4;
  const std::string whole = testing::WriteLaz(plain);
  LazFile none = plain;
  none.table = LazFile::Table::kNone;
  const std::string untabled = testing::WriteLaz(none);
  // Writes a 32-bit value into a copy of `bytes` in the machine's order, and returns the copy.
  const auto put = [](std::string bytes, std::size_t at, std::uint32_t value) {
    std::memcpy(bytes.data() + at, &value, sizeof value);
    return bytes;
  };
  // Reads layer `layer`'s size from chunk 1 of the intact file.
  const auto size = [&](std::size_t layer) {
    std::uint32_t value;
    std::memcpy(&value, whole.data() + sizes_at + 4 * layer, sizeof value);
    return value;
  };
  // Each chunk keeps its count at the same place within it, so `count_at + chunk` is chunk 2's
  // count.
  const std::size_t chunk = testing::CompressedChunks(plain)[0].size();
  // The returns and X and Y give 4 of their bytes to Z.
  const std::string short_layer = put(put(whole, sizes_at, size(0) - 4), sizes_at + 4, size(1) + 4);
  struct Case {
    std::string bytes;
    std::string error;
    std::size_t given;  // points before the failure
  };
  // A layer size of 0x7FFFFFFF is far past its chunk's bytes. With or without a table, the reader
  // gives only the first point, the raw record, before failing.
  const std::vector<Case> cases = {
      {put(whole, sizes_at + 4, 0x7FFFFFFF), "LAS: the compressed data of chunk 1 of 3 end within point 2 of 30", 1},
      {put(untabled, sizes_at + 4, 0x7FFFFFFF), "LAS: the compressed data of chunk 1 end within point 2 of 30", 1},
      {short_layer, "LAS: the compressed data of chunk 1 of 3 end within point 6 of 30", 5},
      {Laz(plain, [](LazFile& f) { MoveTableBytes(f, -3); }),
       "LAS: the compressed data of chunk 1 of 3 end within point 2 of 30", 1},
      {Laz(plain, [](LazFile& f) { MoveTableBytes(f, 3); }),
       "LAS: chunk 1 of 3 holds more compressed data than its 10 points take (3 bytes are left)", 10},
      {Laz(plain, [](LazFile& f) { f.las.count = 25; }), "LAS: chunk 3 of 3 counts 10 points, but the file gives it 5",
       20},
      {put(whole, count_at + chunk, 9), "LAS: chunk 2 of 3 counts 9 points, but the file gives it 10", 10},
      {Cut(untabled, start + 100), "LAS: the compressed data of chunk 1 end within point 2 of 30", 1},
  };
  // Read one point a call, so `given` counts exactly the points before the refusal.
  for (const Case& c : cases) {
    const Reading reading = ReadLaz(c.bytes, {}, 1);
    EXPECT_EQ(reading.result, Result::kBadFormat) << c.error;
    EXPECT_EQ(reading.error, c.error);
    EXPECT_EQ(reading.points.size(), c.given) << c.error;
  }
}

// A chunk given whole is decoded on any thread, which may give it up as it
// goes (a stop): after each 1024 points it asks.
TEST(LazReader, GivesUpTheDecodingOfAWholeChunkOnceAskedTo) {
  // A chunk size of 50,000 for 5000 points puts them all in one chunk.
  const std::string bytes = testing::WriteLaz(Small(1, 50'000, 5000));
  // The stop is asked after each 1024 points: 1 gives up with 1024, 3 with 3072. With 0 the count,
  // which starts at 1, never matches, so all 5000 are decoded after asking 4 times (at 1024, 2048,
  // 3072 and 4096).
  for (const int give_up_at : {1, 3, 0}) {
    testing::MemoryInputFile input(bytes, {});
    const std::unique_ptr<PointReader> reader = MakeLasReader(input);
    std::vector<char> records;
    // Although 1000 bytes are asked for, the whole chunk comes, as the count of 5000 records
    // shows.
    ASSERT_EQ(reader->ReadRecords(records, 1000, SIZE_MAX), Result::kPoints);
    ASSERT_EQ(reader->Records(), 5000u);  // the chunk, whole
    int asked = 0;
    std::vector<SourcePoint> points;
    // Giving up is no error: Decode returns no message, and `points` holds what was decoded before
    // the stop.
    EXPECT_EQ(reader->Decoder()->Decode(records, 1, points, nullptr, [&] { return ++asked == give_up_at; }), std::nullopt);
    EXPECT_EQ(points.size(), give_up_at == 0 ? 5000u : 1024u * give_up_at) << give_up_at;
    EXPECT_EQ(asked, give_up_at == 0 ? 4 : give_up_at);
  }
}

// An input that cannot go back, as a pipe. An untabled file without colours reads in one pass. A
// table at the end of the points, or colours in a file without a table, need a second reading, and
// the input's failure is reported with the system's words.
TEST(LazReader, NeedsAnInputThatCanGoBackForItsChunkTableOrColoursOnly) {
  testing::Faults pipe;
  pipe.fail_rewind = true;
  LazFile untabled = Small(0, 10);
  untabled.table = LazFile::Table::kNone;
  // No table and point format 0 (no colour), so nothing sends the reader back.
  const Reading plain = ReadLaz(testing::WriteLaz(untabled), pipe);
  EXPECT_EQ(plain.result, Result::kEnd) << plain.error;
  EXPECT_EQ(plain.points, PointsOf(untabled));
  struct Case {
    LazFile file;
    std::string error;
  };
  LazFile coloured = Small(2, 10);
  coloured.table = LazFile::Table::kNone;
  for (const Case& c : std::vector<Case>{
           {Small(0, 10),
            "LAS: the chunk table, at the end of the compressed points, needs a second reading of the file, which "
            "this input cannot give, so the file must be named rather than piped: Input/output error"},
           {coloured,
            "LAS: the colours need a second reading of the file, which this input cannot give, so the file must be "
            "named rather than piped: Input/output error"}}) {
    // Refused before any point is given, as a failed read rather than a bad format.
    const Reading refused = ReadLaz(testing::WriteLaz(c.file), pipe);
    EXPECT_EQ(refused.result, Result::kReadFailed);
    EXPECT_EQ(refused.error, c.error);
    EXPECT_TRUE(refused.points.empty());
  }
}

// The input fails after 300 bytes, halfway, or one byte before the end, read 10 bytes at a time.
// Each time the reading ends with kReadFailed, and its message is only the system's text.
TEST(LazReader, ReportsAFailedReadWithTheSystemsWords) {
  LazFile untabled = Small(1, 10, 100);
  untabled.table = LazFile::Table::kNone;
  const std::string bytes = testing::WriteLaz(untabled);
  for (const std::size_t fail_after : {std::size_t{300}, bytes.size() / 2, bytes.size() - 1}) {
    testing::Faults faults;
    faults.read_chunk = 10;
    faults.fail_read_after = fail_after;
    const Reading reading = ReadLaz(bytes, faults);
    EXPECT_EQ(reading.result, Result::kReadFailed) << fail_after;
    EXPECT_EQ(reading.error, "Input/output error") << fail_after;
  }
}

}  // namespace
}  // namespace ptconv
