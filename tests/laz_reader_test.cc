// The LAZ side of the LAS reader: the arithmetic decoder and the integer
// decoder against the tests' encoder, and LAZ files of each point format
// read to the points their records hold.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "convert/colour.h"
#include "convert/read/arithmetic_coding.h"
#include "convert/read/las_reader.h"
#include "laz_fixtures.h"
#include "laz_writer.h"
#include "memory_files.h"

namespace ptconv {
namespace {

using testing::LasPoint;
using testing::LazFile;
using Result = PointReader::Result;

class MemoryFeed final : public ByteFeed {
 public:
  MemoryFeed(const std::string& bytes, std::size_t piece) : bytes_(bytes), piece_(piece) {}
  std::span<const std::uint8_t> More() override {
    const std::size_t count = std::min(piece_, bytes_.size() - at_);
    const auto* data = reinterpret_cast<const std::uint8_t*>(bytes_.data()) + at_;
    at_ += count;
    return {data, count};
  }

 private:
  const std::string& bytes_;
  std::size_t piece_, at_ = 0;
};

// What a stream holds: each step a bit, a symbol, raw bits or an integer,
// with the model it is coded with.
struct Step {
  enum Kind { kBit, kSymbol, kRaw, kInteger } kind;
  std::size_t model;      // bit model, symbol model, raw width, integer models
  std::uint32_t value;    // the value coded
  std::int32_t predicted; // integers
  std::uint32_t context;
};

TEST(ArithmeticCoding, DecodesWhatTheEncoderCodedWithEveryModel) {
  const std::vector<std::uint32_t> symbol_counts = {2, 3, 16, 17, 64, 256, 516, 2048};
  const std::vector<std::pair<int, std::uint32_t>> integer_shapes = {{16, 4}, {32, 22}, {8, 1}, {1, 1}};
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
        step.value = common ? step.model & 1 : random() % 2;
        break;
      case Step::kSymbol:
        step.model = random() % symbol_counts.size();
        step.value = common ? symbol_counts[step.model] - 1 - (random() % 2) : random() % symbol_counts[step.model];
        break;
      case Step::kRaw:
        step.model = 1 + random() % 32;
        step.value = static_cast<std::uint32_t>(random()) >> (32 - step.model);
        break;
      case Step::kInteger: {
        step.model = random() % integer_shapes.size();
        const auto [bits, contexts] = integer_shapes[step.model];
        const std::uint32_t mask = bits == 32 ? 0xFFFFFFFF : (std::uint32_t{1} << bits) - 1;
        step.predicted = static_cast<std::int32_t>(random() & mask);
        const std::uint32_t change = common ? random() % 5 : static_cast<std::uint32_t>(random());
        step.value = (static_cast<std::uint32_t>(step.predicted) + change) & mask;
        step.context = random() % contexts;
        break;
      }
    }
    steps.push_back(step);
  }
  const auto models = [&](SymbolModel::Use use) {
    std::vector<BitModel> bits(3);
    std::vector<SymbolModel> symbols;
    for (std::uint32_t count : symbol_counts) symbols.emplace_back(count, use);
    std::vector<IntegerModels> integers;
    for (const auto& [bits_of, contexts] : integer_shapes) integers.emplace_back(bits_of, contexts, use);
    for (IntegerModels& model : integers) model.Reset();
    return std::make_tuple(std::move(bits), std::move(symbols), std::move(integers));
  };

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
  for (const std::size_t piece : {std::size_t{1}, std::size_t{1000}, stream.size()}) {
    auto [bits, symbols, integers] = models(SymbolModel::Use::kDecoding);
    MemoryFeed feed(stream, piece);
    ArithmeticDecoder decoder;
    decoder.Start(feed);
    std::size_t wrong = 0;
    for (const Step& s : steps) {
      std::uint32_t value = 0;
      switch (s.kind) {
        case Step::kBit: value = decoder.DecodeBit(bits[s.model]); break;
        case Step::kSymbol: value = decoder.DecodeSymbol(symbols[s.model]); break;
        case Step::kRaw: value = decoder.ReadBits(static_cast<int>(s.model)); break;
        case Step::kInteger:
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

}  // namespace
}  // namespace ptconv

namespace ptconv {
namespace {

// x, y, z, colour, record: a point as the tests compare it, bit for bit.
using Point = std::tuple<double, double, double, std::int32_t, std::uint64_t>;

struct Reading {
  Result result = Result::kPoints;  // that of the last call
  std::vector<Point> points;
  std::string error;
  std::vector<std::string> summary;
};

Reading ReadAll(const std::string& bytes, const testing::Faults& faults = {}, std::size_t max = 1000) {
  testing::MemoryInputFile file(bytes, faults);
  const std::unique_ptr<PointReader> reader = MakeLasReader(file);
  Reading reading;
  std::vector<SourcePoint> points;
  while ((reading.result = reader->Read(points, max)) == Result::kPoints) {
    for (const SourcePoint& p : points) reading.points.emplace_back(p.x, p.y, p.z, p.colour, p.record);
    points.clear();
  }
  reading.error = reader->Error();
  reading.summary = reader->SummaryLines();
  return reading;
}

// The points that the records of `file` hold, as the LAS reader gives them.
std::vector<Point> PointsOf(const LazFile& file) {
  testing::LasFile las = file.las;
  las.format_id.reset();
  std::string records;
  for (const std::string& record : file.records) records += record;
  las.after_points = records + las.after_points;
  las.count = file.records.size();
  return ReadAll(testing::WriteLas(las)).points;
}

TEST(LazReader, ReadsEachFixtureToThePointsOfItsRecords) {
  for (const testing::LazFixture& fixture : testing::LazFixtures()) {
    const Reading reading = ReadAll(testing::WriteLaz(fixture.file));
    EXPECT_EQ(reading.result, Result::kEnd) << fixture.name << ": " << reading.error;
    const std::vector<Point> expected = PointsOf(fixture.file);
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

LazFile Small(int format, std::uint32_t chunk_size, std::size_t count = 30) {
  LazFile file = testing::LazOf(2, format, 0, count);
  file.chunk_size = chunk_size;
  return file;
}

std::string Laz(LazFile file, void (*change)(LazFile&)) {
  change(file);
  return testing::WriteLaz(file);
}

TEST(LazReader, SaysWhichChunksItReadAndHowColoursWereTaken) {
  struct Case {
    LazFile file;
    std::vector<std::string> summary;
  };
  LazFile at_end = Small(0, 7);
  at_end.table = LazFile::Table::kOffsetAtEnd;
  LazFile none = Small(3, 8);
  none.table = LazFile::Table::kNone;
  LazFile pointwise = Small(2, 7);
  pointwise.compressor = 1;
  const std::vector<Case> cases = {
      {Small(0, 10), {"LAS 1.2, point format 0: no colour, points take the default colour",
                      "LAZ, compressor version 3.4.3, 3 chunks"}},
      {at_end, {"LAS 1.2, point format 0: no colour, points take the default colour",
                "LAZ, compressor version 3.4.3, 5 chunks"}},
      {none, {"LAS 1.2, point format 3: 16-bit colour, the high byte of each component taken",
              "LAZ, compressor version 3.4.3, 4 chunks"}},
      {pointwise, {"LAS 1.2, point format 2: 8-bit colour, taken as it is", "LAZ, compressor version 3.4.3, 1 chunk"}},
  };
  for (const Case& c : cases) {
    for (const std::size_t read_chunk : {std::size_t{1}, std::size_t{50}, std::size_t{1} << 20}) {
      testing::Faults faults;
      faults.read_chunk = read_chunk;
      for (const std::size_t max : {std::size_t{1}, std::size_t{4}, std::size_t{4096}}) {
        const Reading reading = ReadAll(testing::WriteLaz(c.file), faults, max);
        EXPECT_EQ(reading.result, Result::kEnd) << c.summary[1] << ": " << reading.error;
        EXPECT_TRUE(reading.points == PointsOf(c.file)) << c.summary[1] << ", reads of " << read_chunk;
        EXPECT_EQ(reading.summary, c.summary);
      }
    }
  }
}

TEST(LazReader, RefusesWhatItDoesNotReadSayingWhat) {
  const LazFile plain = Small(1, 10);
  struct Case {
    std::string bytes;
    std::string error;
  };
  const std::vector<Case> cases = {
      {Laz(plain, [](LazFile& f) { f.laszip_record = false; }),
       "LAS: the point data are marked compressed (LAZ), but the file has no LASzip record (user ID \"laszip "
       "encoded\", record ID 22204) to say how"},
      {Laz(plain, [](LazFile& f) { f.laszip_record = false, f.vlrs_before = std::string(54 + 10, 'v'); }),
       "LAS: the point data are marked compressed (LAZ), but the file has no LASzip record (user ID \"laszip "
       "encoded\", record ID 22204) to say how"},
      {Laz(plain, [](LazFile& f) { f.compressor = 3; }),
       "LAS: the points are compressed by LASzip's layered chunked compressor (3), of point formats 6 to 10, which "
       "this program does not read (it reads the pointwise compressors, 1 and 2, of point formats 0 to 3)"},
      {Laz(plain, [](LazFile& f) { f.compressor = 7; }),
       "LAS: the LASzip record names compressor 7, which this program does not know (it reads the pointwise "
       "compressors, 1 and 2)"},
      {Laz(plain, [](LazFile& f) { f.coder = 1; }),
       "LAS: the LASzip record names coder 1, which this program does not know (it reads the arithmetic coder, 0)"},
      {Laz(plain, [](LazFile& f) { f.items = {{{6, 20, 1}, {7, 8, 1}}}; }),
       "LAS: the LASzip record's item POINT10 has version 1, which this program does not read (it reads version 2)"},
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
      {Laz(testing::LazOf(2, 1, 29, 30), [](LazFile& f) { f.las.format_id = 0x84; }),
       "LAS: compressed point format 4 is not read (this program reads formats 0 to 3)"},
      {Laz(plain, [](LazFile& f) { f.las.format_id = 0x8B; }),
       "LAS: unknown point format 11 (this program reads point formats 0 to 10)"},
  };
  for (const Case& c : cases) {
    const Reading reading = ReadAll(c.bytes);
    EXPECT_EQ(reading.result, Result::kBadFormat) << c.error;
    EXPECT_EQ(reading.error, c.error);
    EXPECT_TRUE(reading.points.empty()) << c.error;
  }
}

}  // namespace
}  // namespace ptconv
