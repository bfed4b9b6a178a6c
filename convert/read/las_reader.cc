#include "convert/read/las_reader.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <type_traits>
#include <vector>

#include "convert/colour.h"
#include "convert/read/las_record.h"
#include "convert/read/laz_points.h"

namespace ptconv {
namespace {

// The point records are read this much a time. It holds the longest record
// (65535 bytes) and the longest header (65535 bytes) whole.
constexpr std::size_t kBlockSize = std::size_t{1} << 18;

// Where the header's fields begin.
namespace field {
constexpr std::size_t kVersionMajor = 24;
constexpr std::size_t kVersionMinor = 25;
constexpr std::size_t kHeaderSize = 94;
constexpr std::size_t kPointOffset = 96;
constexpr std::size_t kVlrCount = 100;
constexpr std::size_t kPointFormat = 104;
constexpr std::size_t kRecordLength = 105;
constexpr std::size_t kLegacyCount = 107;
constexpr std::size_t kScale = 131;          // X, Y, Z
constexpr std::size_t kOffset = 155;         // X, Y, Z
constexpr std::size_t kWaveformStart = 227;  // from 1.3
constexpr std::size_t kEvlrStart = 235;      // from 1.4
constexpr std::size_t kEvlrCount = 243;
constexpr std::size_t kCount = 247;
}  // namespace field

// The bytes that the header's fields take in each version.
constexpr std::size_t FieldsSize(int minor) { return minor >= 4 ? 375 : minor == 3 ? 235 : 227; }

// The version is known from this many bytes on.
constexpr std::size_t kVersionEnd = field::kVersionMinor + 1;

// The format ID's bits 7 and 6 mark compressed point data (LAZ): writers
// set bit 7, some bit 6 too.
constexpr std::uint8_t kCompressedBits = 0xC0;

// A variable length record's header: reserved (2 bytes), the user ID (16),
// the record ID (2), the length after the header (2), a description (32).
constexpr std::size_t kVlrHeaderSize = 54;

// Compressed records are decoded this many a time.
constexpr std::size_t kDecodedRecords = 1024;

// A LAZ chunk of at most this many points is read whole and decoded where
// its batch is composed; larger ones, and the chunks of a file without a
// chunk table, whose ends only their decoding finds, are decoded as they
// are read. What ReadRecords gives a LAZ file starts with a tag of 16
// bytes: the points of the compressed chunk that follows and its number
// (from 1), or 0 and 0 where decoded records follow.
constexpr std::uint64_t kWholeChunkPoints = std::uint64_t{1} << 17;
constexpr std::size_t kChunkTagSize = 16;

using las::Colour;
using las::Coordinate;
using las::Get;
using las::kLayouts;

struct Header {
  int minor = 0;
  std::uint16_t header_size = 0;
  std::uint32_t point_offset = 0;
  int format = 0;
  bool compressed = false;  // LAZ
  std::uint32_t vlr_count = 0;
  std::uint16_t record_length = 0;
  std::uint64_t count = 0;
  std::array<double, 3> scale{}, offset{};
  std::uint64_t waveform_start = 0;  // 0: none
  std::uint64_t evlr_start = 0;
  std::uint32_t evlr_count = 0;
};

std::string Text(std::uint64_t value) { return std::to_string(value); }

std::string EndsWithinHeader(std::size_t read, std::optional<std::size_t> size) {
  std::string message = "LAS: the file ends within the header, after " + Text(read);
  if (size) message += " of its " + Text(*size);
  return message + " bytes";
}

// The header's fields from its first `size` bytes (as many as the file has,
// up to those of 1.4), or what is wrong with them.
std::optional<std::string> ParseHeader(const char* bytes, std::size_t size, Header& header) {
  if (size < 4 || std::memcmp(bytes, "LASF", 4) != 0) return "LAS: the file does not start with the signature \"LASF\"";
  if (size < kVersionEnd) return EndsWithinHeader(size, std::nullopt);
  const int major = static_cast<std::uint8_t>(bytes[field::kVersionMajor]);
  const int minor = static_cast<std::uint8_t>(bytes[field::kVersionMinor]);
  if (major != 1 || minor > 4) {
    return "LAS: unknown version " + Text(major) + "." + Text(minor) + " (this program reads LAS 1.0 to 1.4)";
  }
  const std::string version = "LAS 1." + Text(minor);
  header.minor = minor;
  if (size < FieldsSize(minor)) return EndsWithinHeader(size, FieldsSize(minor));

  header.header_size = Get<std::uint16_t>(bytes + field::kHeaderSize);
  if (header.header_size < FieldsSize(minor)) {
    return "LAS: the header size, " + Text(header.header_size) + " bytes, is too small for " + version + " (at least " +
           Text(FieldsSize(minor)) + " bytes)";
  }
  const auto format_byte = static_cast<std::uint8_t>(bytes[field::kPointFormat]);
  const int format_id = format_byte & ~kCompressedBits;
  header.compressed = (format_byte & kCompressedBits) != 0;
  if (format_id >= static_cast<int>(kLayouts.size())) {
    return "LAS: unknown point format " + Text(static_cast<std::uint64_t>(format_id)) +
           " (this program reads point formats 0 to 10)";
  }
  header.format = format_id;
  header.vlr_count = Get<std::uint32_t>(bytes + field::kVlrCount);
  header.record_length = Get<std::uint16_t>(bytes + field::kRecordLength);
  if (header.record_length < kLayouts[format_id].size) {
    return "LAS: the point record length, " + Text(header.record_length) + " bytes, is too short for point format " +
           Text(format_id) + " (at least " + Text(kLayouts[format_id].size) + " bytes)";
  }

  static constexpr std::array<const char*, 3> kAxes = {"X", "Y", "Z"};
  for (std::size_t axis = 0; axis < 3; ++axis) {
    const double scale = Get<double>(bytes + field::kScale + 8 * axis);
    const double offset = Get<double>(bytes + field::kOffset + 8 * axis);
    const std::string name = kAxes[axis];
    if (!std::isfinite(scale)) return "LAS: the " + name + " scale factor is not a finite number";
    if (scale == 0) return "LAS: the " + name + " scale factor is 0";
    if (!std::isfinite(offset)) return "LAS: the " + name + " offset is not a finite number";
    // Rounding is monotonic, so the magnitudes of the largest stored value
    // (-2^31), the scale factor and the offset bound every coordinate.
    if (!std::isfinite(Coordinate(std::numeric_limits<std::int32_t>::min(), -std::fabs(scale), std::fabs(offset)))) {
      return "LAS: the " + name + " scale factor and offset give coordinates beyond the range of numbers";
    }
    header.scale[axis] = scale;
    header.offset[axis] = offset;
  }

  header.point_offset = Get<std::uint32_t>(bytes + field::kPointOffset);
  if (header.point_offset < header.header_size) {
    return "LAS: the offset to the point data, " + Text(header.point_offset) + ", lies within the header (" +
           Text(header.header_size) + " bytes)";
  }

  const std::uint32_t legacy_count = Get<std::uint32_t>(bytes + field::kLegacyCount);
  header.count = legacy_count;
  if (minor >= 3) header.waveform_start = Get<std::uint64_t>(bytes + field::kWaveformStart);
  if (minor >= 4) {
    header.evlr_start = Get<std::uint64_t>(bytes + field::kEvlrStart);
    header.evlr_count = Get<std::uint32_t>(bytes + field::kEvlrCount);
    // Formats 6 to 10 leave the 32-bit count at 0; formats 0 to 5 keep it
    // for older readers, and leave it at 0 when the count does not fit.
    const std::uint64_t count = Get<std::uint64_t>(bytes + field::kCount);
    if (legacy_count != 0 && legacy_count != count) {
      return "LAS: the header's two point counts disagree (the 32-bit legacy count is " + Text(legacy_count) +
             ", the 64-bit count " + Text(count) + ")";
    }
    header.count = count;
  }
  return std::nullopt;
}

// The file through a block: bytes are read in large reads, and handed out
// from the block.
class ByteSource {
 public:
  enum class Fill { kOk, kEnd, kFailed };

  // The block is left uninitialised: only what the file gave is read.
  explicit ByteSource(InputFile& file) : file_(file), block_(std::make_unique_for_overwrite<char[]>(kBlockSize)) {}

  const char* Data() const { return block_.get() + begin_; }
  std::size_t Available() const { return end_ - begin_; }
  // The file's offset of Data().
  std::uint64_t Position() const { return position_; }

  void Consume(std::size_t count) {
    begin_ += count;
    position_ += count;
  }
  // Takes back the last `count` bytes consumed, which must still be in the
  // block: no Ensure, Skip or Rewind since.
  void GiveBack(std::size_t count) {
    begin_ -= count;
    position_ -= count;
  }

  // Makes at least `count` (at most kBlockSize) bytes available, reading as
  // many as the file gives into the rest of the block; kEnd when the file
  // ends first, with what it had available.
  Fill Ensure(std::size_t count) {
    if (Available() >= count) return Fill::kOk;
    std::memmove(block_.get(), Data(), Available());
    end_ -= begin_;
    begin_ = 0;
    while (end_ < count) {
      const Fill fill = ReadMore();
      if (fill != Fill::kOk) return fill;
    }
    return Fill::kOk;
  }

  // Passes over `count` bytes; kEnd when the file ends first.
  Fill Skip(std::uint64_t count) {
    for (;;) {
      const std::size_t taken = static_cast<std::size_t>(std::min<std::uint64_t>(count, Available()));
      Consume(taken);
      count -= taken;
      if (count == 0) return Fill::kOk;
      begin_ = end_ = 0;
      const Fill fill = ReadMore();
      if (fill != Fill::kOk) return fill;
    }
  }

  // Goes back to the file's first byte; false when the file cannot.
  bool Rewind() {
    if (!file_.Rewind()) return false;
    begin_ = end_ = 0;
    position_ = 0;
    at_end_ = false;
    return true;
  }

 private:
  Fill ReadMore() {
    if (at_end_) return Fill::kEnd;
    const std::ptrdiff_t count = file_.Read({block_.get() + end_, kBlockSize - end_});
    if (count < 0) return Fill::kFailed;
    if (count == 0) {
      at_end_ = true;
      return Fill::kEnd;
    }
    end_ += static_cast<std::size_t>(count);
    return Fill::kOk;
  }

  InputFile& file_;
  std::unique_ptr<char[]> block_;
  std::size_t begin_ = 0, end_ = 0;
  std::uint64_t position_ = 0;
  bool at_end_ = false;  // a read gave no more bytes
};

// The compressed bytes of a chunk, as a decoder takes them from the block:
// each More() hands out (and consumes) what the block holds up to `limit`,
// reading on where the block is used up.
class ChunkFeed final : public ByteFeed {
 public:
  ChunkFeed(ByteSource& source, std::uint64_t limit) : source_(source), limit_(limit) {}

  std::span<const std::uint8_t> More() override {
    if (source_.Position() >= limit_) return {};
    if (source_.Available() == 0) {
      const ByteSource::Fill fill = source_.Ensure(1);
      failed_ = fill == ByteSource::Fill::kFailed;
      if (fill != ByteSource::Fill::kOk) return {};
    }
    const auto count =
        static_cast<std::size_t>(std::min<std::uint64_t>(source_.Available(), limit_ - source_.Position()));
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(source_.Data());
    source_.Consume(count);
    return {bytes, count};
  }
  // A read of the file failed.
  bool Failed() const { return failed_; }

 private:
  ByteSource& source_;
  std::uint64_t limit_;
  bool failed_ = false;
};

// The bytes of a chunk in memory, all at once.
class MemoryFeed final : public ByteFeed {
 public:
  explicit MemoryFeed(std::span<const char> bytes) : bytes_(bytes) {}
  std::span<const std::uint8_t> More() override {
    const auto* data = reinterpret_cast<const std::uint8_t*>(bytes_.data());
    const std::span<const std::uint8_t> more(data, bytes_.size());
    bytes_ = {};
    return more;
  }

 private:
  std::span<const char> bytes_;
};

// What a LAZ file's reading needs besides a LAS file's.
struct Compressed {
  LazLayout layout;
  std::unique_ptr<LazPointDecoder> decoder;
  std::uint64_t chunks_start = 0;  // the file's offset of the first chunk
  bool has_table = false;
  std::vector<LazChunk> table;  // where the file has a chunk table
  // Where a reading of the points is: the chunk (from 1; 0 before the
  // first), its points and how many of them were decoded, where it ends
  // (with a table), and its feed.
  std::uint64_t chunk = 0;
  std::uint64_t chunk_points = 0, chunk_decoded = 0;
  std::uint64_t chunk_end = 0;
  std::optional<ChunkFeed> feed;
  std::optional<std::string> failure;  // found after records decoded before it, which go first
  // Records decoded and not yet taken: those from `taken` to `held`.
  std::vector<char> records;
  std::size_t taken = 0, held = 0;
};

class LasReader final : public PointReader, public RecordDecoder {
 public:
  LasReader(InputFile& file, ScanProgress progress) : file_(file), source_(file), progress_(std::move(progress)) {}

  Result Read(std::vector<SourcePoint>& points, std::size_t max) override;
  Result ReadRecords(std::vector<char>& records, std::size_t max_bytes, std::size_t max_points) override;
  const RecordDecoder* Decoder() const override { return this; }
  std::optional<std::string> Decode(std::span<const char> records, std::uint64_t first,
                                    std::vector<SourcePoint>& points, PointNames* names,
                                    const Abandon& abandon) const override;
  std::uint64_t Records() const override { return given_; }
  std::string Error() const override { return error_; }
  std::vector<std::string> SummaryLines() const override;

 private:
  // Each of these gives kPoints when it succeeded, else the failure.
  Result Start();
  Result ReadHeader();
  Result GoBack(const std::string& why);
  Result SkipToPoints();
  Result ScanColours();
  Result RecordsAvailable(std::uint64_t next);
  Result CheckNoMoreRecords();
  // kPoints where records remain to be given, else kEnd or the failure.
  Result RecordsRemain();
  // Hands `take` the next whole records available, at most `max` of them,
  // as (first byte, count), as long as there are some.
  template <typename Take>
  Result Give(std::size_t max, Take take);
  // LAZ: the LASzip record, the chunk table, the chunks.
  Result StartCompressed();
  Result ReadLaszipRecord();
  Result ReadTableOffset(std::int64_t& offset);
  Result FindTableOffsetAtEnd(std::int64_t& offset);
  Result ReadChunkTable(std::uint64_t offset);
  Result SkipToChunks();
  Result DecodeRecords(std::uint64_t next);
  Result StartChunk(std::uint64_t next);
  // Takes the table's next chunk, for the points from `next` (from 0) on:
  // its points; what is wrong with it where it cannot hold its first record.
  std::optional<Result> TakeTabledChunk(std::uint64_t next);
  Result FinishChunk();
  // Gives the next chunk whole, with its tag, where it is one to give whole.
  std::optional<Result> GiveWholeChunk(std::vector<char>& records);
  // Decodes the chunk `chunk` (from 1) of `points` points, whose bytes are
  // `bytes` and whose first point is the file's `first` (from 1), handing
  // `take` its records
  // as (first byte, count), and ending early where `abandon` says so as it
  // asks after each kDecodedRecords; what is wrong where it is damaged.
  template <typename Take>
  std::optional<std::string> DecodeChunk(std::span<const char> bytes, std::uint64_t chunk, std::uint64_t points,
                                         std::uint64_t first, Take take, const Abandon& abandon) const;
  std::string ChunkName(std::uint64_t chunk) const;
  std::string EndsEarly(std::uint64_t chunk, std::uint64_t point) const;
  std::string HoldsMore(std::uint64_t chunk, std::uint64_t points, std::uint64_t left) const;
  // What is wrong where the chunk `chunk`, started by `decoder`, counts
  // other than the `points` the file gives it.
  std::optional<std::string> CountsDiffer(const LazPointDecoder& decoder, std::uint64_t chunk,
                                          std::uint64_t points) const;

  // The records available: whole records of the block, or decoded ones.
  const char* RecordData() const {
    return laz_ ? laz_->records.data() + laz_->taken * header_.record_length : source_.Data();
  }
  std::size_t RecordsHeld() const {
    return laz_ ? laz_->held - laz_->taken : source_.Available() / header_.record_length;
  }
  void TakeRecords(std::size_t count) {
    if (laz_) {
      laz_->taken += count;
    } else {
      source_.Consume(count * header_.record_length);
    }
  }

  // Appends the points of the `count` whole records from `records` on, the
  // first of them the file's record `first`.
  template <bool kColour, bool kExtended>
  void DecodeRecords(const char* records, std::size_t count, std::uint64_t first,
                     std::vector<SourcePoint>& points) const;
  void DecodeRecords(const char* records, std::size_t count, std::uint64_t first,
                     std::vector<SourcePoint>& points) const {
    const bool extended = las::IsExtendedFormat(header_.format);
    if (rgb_ != 0) {
      extended ? DecodeRecords<true, true>(records, count, first, points)
               : DecodeRecords<true, false>(records, count, first, points);
    } else {
      extended ? DecodeRecords<false, true>(records, count, first, points)
               : DecodeRecords<false, false>(records, count, first, points);
    }
  }

  Result BadFormat(std::string message) {
    error_ = std::move(message);
    return Result::kBadFormat;
  }
  Result ReadFailed() {
    error_ = file_.Error();
    return Result::kReadFailed;
  }
  Result EndsAt(ByteSource::Fill fill, const std::string& message) {
    return fill == ByteSource::Fill::kFailed ? ReadFailed() : BadFormat(message);
  }

  InputFile& file_;
  ByteSource source_;
  ScanProgress progress_;
  Header header_;
  std::optional<Compressed> laz_;
  std::size_t rgb_ = 0;   // where the colour begins in a record; 0 for none
  int colour_shift_ = 0;  // 8 to take the high byte of each component
  bool colours_known_ = false;
  bool started_ = false;
  bool checked_what_follows_ = false;
  std::uint64_t given_ = 0;  // points given
  std::string error_;
};

PointReader::Result LasReader::Start() {
  started_ = true;
  if (const Result result = ReadHeader(); result != Result::kPoints) return result;
  rgb_ = kLayouts[header_.format].rgb;
  const bool colour_pass = rgb_ != 0 && header_.count != 0;
  if (header_.compressed) {
    if (const Result result = StartCompressed(); result != Result::kPoints) return result;
  }
  if (!colour_pass) {
    colours_known_ = true;
    return laz_ ? Result::kPoints : SkipToPoints();
  }
  // How colours are taken is a property of the whole file: a first reading
  // decides it (and finds a file that is cut short or holds more points
  // before any point is given), the second gives the points. The file goes
  // back before the first too, so that a pipe is refused once its header
  // is read, not after a whole reading.
  const std::string why = "the colours need";
  if (const Result result = GoBack(why); result != Result::kPoints) return result;
  // A compressed file's first reading decodes what the colours need, where
  // its compressor keeps them apart.
  if (laz_) laz_->decoder = MakeLazColourDecoder(laz_->layout, header_.format);
  if (const Result result = SkipToChunks(); result != Result::kPoints) return result;
  if (const Result result = ScanColours(); result != Result::kPoints) return result;
  // A compressed file's last chunk is checked after the second reading: the
  // first may end early.
  if (!laz_) {
    if (const Result result = CheckNoMoreRecords(); result != Result::kPoints) return result;
  }
  if (const Result result = GoBack(why); result != Result::kPoints) return result;
  if (laz_) laz_->decoder = MakeLazPointDecoder(laz_->layout, header_.format);
  return SkipToChunks();
}

// The header's fields, from the file's first bytes; nothing is consumed. No
// byte past its version's fields is waited for: a pipe that holds back the
// rest is refused once these are read, where the file takes two readings.
PointReader::Result LasReader::ReadHeader() {
  if (source_.Ensure(kVersionEnd) == ByteSource::Fill::kFailed) return ReadFailed();
  if (source_.Available() >= kVersionEnd) {
    const int minor = static_cast<std::uint8_t>(source_.Data()[field::kVersionMinor]);
    if (source_.Ensure(FieldsSize(minor)) == ByteSource::Fill::kFailed) return ReadFailed();
  }
  if (std::optional<std::string> wrong = ParseHeader(source_.Data(), source_.Available(), header_)) {
    return BadFormat(std::move(*wrong));
  }
  return Result::kPoints;
}

// `why`: what needs the second reading ("the colours need").
PointReader::Result LasReader::GoBack(const std::string& why) {
  if (source_.Rewind()) {
    if (laz_) {
      laz_->chunk = 0;
      laz_->feed.reset();
      laz_->taken = laz_->held = 0;
    }
    return Result::kPoints;
  }
  error_ = "LAS: " + why + " a second reading of the file, which this input cannot give, so the file must be named " +
           "rather than piped";
  if (const std::string reason = file_.Error(); !reason.empty()) error_ += ": " + reason;
  return Result::kReadFailed;
}

// From the file's start, or from within the header: over the rest of the
// header and the records after it.
PointReader::Result LasReader::SkipToPoints() {
  switch (source_.Skip(header_.header_size - std::min<std::uint64_t>(source_.Position(), header_.header_size))) {
    case ByteSource::Fill::kOk: break;
    case ByteSource::Fill::kFailed: return ReadFailed();
    case ByteSource::Fill::kEnd: return BadFormat(EndsWithinHeader(source_.Position(), header_.header_size));
  }
  if (source_.Position() > header_.point_offset) {
    // The variable length records of a LAZ file were read past it.
    return BadFormat("LAS: the variable length records reach past the offset to the point data, " +
                     Text(header_.point_offset));
  }
  switch (source_.Skip(header_.point_offset - source_.Position())) {
    case ByteSource::Fill::kOk: return Result::kPoints;
    case ByteSource::Fill::kFailed: return ReadFailed();
    case ByteSource::Fill::kEnd: break;
  }
  return BadFormat("LAS: the offset to the point data, " + Text(header_.point_offset) +
                   ", lies past the end of the file (" + Text(source_.Position()) + " bytes)");
}

// To the first point record, or the first chunk of a LAZ file.
PointReader::Result LasReader::SkipToChunks() {
  if (const Result result = SkipToPoints(); result != Result::kPoints) return result;
  if (!laz_) return Result::kPoints;
  switch (source_.Skip(laz_->chunks_start - source_.Position())) {
    case ByteSource::Fill::kOk: return Result::kPoints;
    case ByteSource::Fill::kFailed: return ReadFailed();
    case ByteSource::Fill::kEnd: break;
  }
  return BadFormat("LAS: the file ends within the offset of the chunk table");
}

// LAZ: the LASzip record, the decoder it calls for, and the chunk table
// where there is one; then at the first chunk.
PointReader::Result LasReader::StartCompressed() {
  laz_.emplace();
  if (const Result result = ReadLaszipRecord(); result != Result::kPoints) return result;
  if (std::optional<std::string> wrong = CheckLaszipItems(laz_->layout, header_.format, header_.record_length)) {
    return BadFormat(std::move(*wrong));
  }
  laz_->decoder = MakeLazPointDecoder(laz_->layout, header_.format);
  laz_->records.resize(kDecodedRecords * header_.record_length);
  if (const Result result = SkipToPoints(); result != Result::kPoints) return result;
  laz_->chunks_start = header_.point_offset;
  if (laz_->layout.compressor == LazLayout::kPointwise) return Result::kPoints;
  // The chunks follow the offset of the table, which lies after them, or
  // at the file's end (writers that could not go back), or nowhere (a
  // writer that stopped before it wrote one).
  laz_->chunks_start += 8;
  std::int64_t offset = 0;
  if (const Result result = ReadTableOffset(offset); result != Result::kPoints) return result;
  if (static_cast<std::uint64_t>(offset) == header_.point_offset) {
    if (laz_->layout.chunk_size == kVariableChunks) {
      return BadFormat(
          "LAS: the compressed points come in chunks of varying size, which only a chunk table says, and the file "
          "has none");
    }
    return Result::kPoints;
  }
  const std::string why = "the chunk table, at the end of the compressed points, needs";
  if (const Result result = GoBack(why); result != Result::kPoints) return result;
  if (offset == -1 || offset == 0) {
    if (const Result result = FindTableOffsetAtEnd(offset); result != Result::kPoints) return result;
    if (const Result result = GoBack(why); result != Result::kPoints) return result;
  }
  if (const Result result = ReadChunkTable(static_cast<std::uint64_t>(offset)); result != Result::kPoints) {
    return result;
  }
  if (const Result result = GoBack(why); result != Result::kPoints) return result;
  return SkipToChunks();
}

// The variable length records, from the end of the header on, up to the
// one of LASzip.
PointReader::Result LasReader::ReadLaszipRecord() {
  switch (source_.Skip(header_.header_size)) {
    case ByteSource::Fill::kOk: break;
    case ByteSource::Fill::kFailed: return ReadFailed();
    case ByteSource::Fill::kEnd: return BadFormat(EndsWithinHeader(source_.Position(), header_.header_size));
  }
  const std::string missing =
      "LAS: the point data are marked compressed (LAZ), but the file has no LASzip record (user ID \"" +
      std::string(kLaszipUserId) + "\", record ID " + Text(kLaszipRecordId) + ") to say how";
  for (std::uint32_t i = 0; i < header_.vlr_count; ++i) {
    if (source_.Position() + kVlrHeaderSize > header_.point_offset) break;
    if (const ByteSource::Fill fill = source_.Ensure(kVlrHeaderSize); fill != ByteSource::Fill::kOk) {
      return EndsAt(fill, missing);
    }
    const char* vlr = source_.Data();
    const std::string_view user(vlr + 2, strnlen(vlr + 2, 16));
    const auto id = Get<std::uint16_t>(vlr + 18);
    const std::size_t length = Get<std::uint16_t>(vlr + 20);
    source_.Consume(kVlrHeaderSize);
    if (user == kLaszipUserId && id == kLaszipRecordId) {
      if (const ByteSource::Fill fill = source_.Ensure(length); fill != ByteSource::Fill::kOk) {
        return EndsAt(fill, "LAS: the file ends within the LASzip record");
      }
      if (std::optional<std::string> wrong = ParseLaszipRecord({source_.Data(), length}, laz_->layout)) {
        return BadFormat(std::move(*wrong));
      }
      source_.Consume(length);
      return Result::kPoints;
    }
    if (const ByteSource::Fill fill = source_.Skip(length); fill != ByteSource::Fill::kOk) return EndsAt(fill, missing);
  }
  return BadFormat(missing);
}

PointReader::Result LasReader::ReadTableOffset(std::int64_t& offset) {
  if (const ByteSource::Fill fill = source_.Ensure(8); fill != ByteSource::Fill::kOk) {
    return EndsAt(fill, "LAS: the file ends within the offset of the chunk table");
  }
  offset = Get<std::int64_t>(source_.Data());
  source_.Consume(8);
  return Result::kPoints;
}

// A writer that could not go back put the table's offset in the file's last
// 8 bytes.
PointReader::Result LasReader::FindTableOffsetAtEnd(std::int64_t& offset) {
  for (;;) {
    const ByteSource::Fill fill = source_.Ensure(kBlockSize);
    if (fill == ByteSource::Fill::kFailed) return ReadFailed();
    if (fill == ByteSource::Fill::kEnd) break;
    source_.Consume(source_.Available() - 8);
  }
  if (source_.Available() < 8 || source_.Position() + source_.Available() < laz_->chunks_start + 8) {
    return BadFormat("LAS: the file ends before the offset of the chunk table that its last 8 bytes should hold");
  }
  offset = Get<std::int64_t>(source_.Data() + source_.Available() - 8);
  return Result::kPoints;
}

PointReader::Result LasReader::ReadChunkTable(std::uint64_t offset) {
  const std::string at = "the chunk table's offset, " + Text(offset);
  if (offset < laz_->chunks_start) {
    return BadFormat("LAS: " + at + ", lies before the first chunk, at " + Text(laz_->chunks_start));
  }
  switch (source_.Skip(offset)) {
    case ByteSource::Fill::kOk: break;
    case ByteSource::Fill::kFailed: return ReadFailed();
    case ByteSource::Fill::kEnd:
      return BadFormat("LAS: " + at + ", lies past the end of the file (" + Text(source_.Position()) + " bytes)");
  }
  if (const ByteSource::Fill fill = source_.Ensure(8); fill != ByteSource::Fill::kOk) {
    return EndsAt(fill, "LAS: the file ends within the chunk table");
  }
  const auto version = Get<std::uint32_t>(source_.Data());
  const auto count = Get<std::uint32_t>(source_.Data() + 4);
  source_.Consume(8);
  if (version != 0) return BadFormat("LAS: the chunk table has version " + Text(version) + " (this program reads 0)");
  // Each chunk holds at least its first record: the count is bounded by the
  // bytes of the chunks, and the table's size by the file's.
  const std::uint64_t chunk_bytes = offset - laz_->chunks_start;
  if (count > chunk_bytes / header_.record_length) {
    return BadFormat("LAS: the chunk table lists " + Text(count) + " chunks, more than the " + Text(chunk_bytes) +
                     " bytes before it hold");
  }
  const bool variable = laz_->layout.chunk_size == kVariableChunks;
  // A table of no chunks (a file of no points) ends after its count: its
  // writer codes nothing.
  if (count > 0) {
    ChunkFeed feed(source_, std::numeric_limits<std::uint64_t>::max());
    ArithmeticDecoder decoder;
    decoder.Start(feed);
    laz_->table = DecodeChunkTable(decoder, count, variable, laz_->layout.chunk_size);
    if (feed.Failed()) return ReadFailed();
    if (decoder.Overrun() > 0) return BadFormat("LAS: the file ends within the chunk table");
  }
  laz_->has_table = true;

  std::uint64_t points = 0, bytes = 0;
  for (std::size_t i = 0; i < laz_->table.size(); ++i) {
    const LazChunk& chunk = laz_->table[i];
    if (chunk.points == 0) {
      return BadFormat("LAS: the chunk table gives chunk " + Text(i + 1) + " of " + Text(count) + " no points");
    }
    points += chunk.points;
    bytes += chunk.bytes;
  }
  if (bytes != chunk_bytes) {
    return BadFormat("LAS: the chunk table's " + Text(count) + " chunks add up to " + Text(bytes) +
                     " bytes, but the chunks take the " + Text(chunk_bytes) + " bytes from " +
                     Text(laz_->chunks_start) + " to the table");
  }
  if (variable) {
    if (points != header_.count) {
      return BadFormat("LAS: the chunk table's " + Text(count) + " chunks hold " + Text(points) +
                       " points, but the header announces " + Text(header_.count));
    }
  } else {
    const std::uint64_t size = laz_->layout.chunk_size;
    const std::uint64_t expected = header_.count / size + (header_.count % size != 0);
    if (count != expected) {
      return BadFormat("LAS: the chunk table lists " + Text(count) + " chunks, but " + Text(header_.count) +
                       " points in chunks of " + Text(size) + " make " + Text(expected));
    }
  }
  return Result::kPoints;
}

std::string LasReader::ChunkName(std::uint64_t chunk) const {
  std::string name = "chunk " + Text(chunk);
  if (laz_->has_table) name += " of " + Text(laz_->table.size());
  return name;
}

std::string LasReader::EndsEarly(std::uint64_t chunk, std::uint64_t point) const {
  return "LAS: the compressed data of " + ChunkName(chunk) + " end within point " + Text(point) + " of " +
         Text(header_.count);
}

std::string LasReader::HoldsMore(std::uint64_t chunk, std::uint64_t points, std::uint64_t left) const {
  return "LAS: " + ChunkName(chunk) + " holds more compressed data than its " + Text(points) + " points take (" +
         Text(left) + " bytes are left)";
}

std::optional<PointReader::Result> LasReader::TakeTabledChunk(std::uint64_t next) {
  // The table was checked against the header's count.
  const LazChunk& chunk = laz_->table[laz_->chunk++];
  laz_->chunk_points = std::min(chunk.points, header_.count - next);
  if (chunk.bytes >= header_.record_length) return std::nullopt;
  return BadFormat("LAS: " + ChunkName(laz_->chunk) + " has " + Text(chunk.bytes) +
                   " bytes, fewer than its first point's record");
}

// Ends the chunk decoded: its bytes were all used, or all but one (some
// writers add a byte), and the block is at the next chunk's first byte.
PointReader::Result LasReader::FinishChunk() {
  // A chunk given whole was taken to its last byte.
  if (!laz_->feed) return Result::kPoints;
  source_.GiveBack(laz_->decoder->Unused());
  laz_->feed.reset();
  if (!laz_->has_table) return Result::kPoints;
  const std::uint64_t left = laz_->chunk_end - source_.Position();
  if (left > 1) return BadFormat(HoldsMore(laz_->chunk, laz_->chunk_points, left));
  switch (source_.Skip(left)) {
    case ByteSource::Fill::kOk: return Result::kPoints;
    case ByteSource::Fill::kFailed: return ReadFailed();
    case ByteSource::Fill::kEnd: break;
  }
  return BadFormat("LAS: the file ends within " + ChunkName(laz_->chunk));
}

// Starts the chunk of the point `next` (from 0): its first record, as it is.
PointReader::Result LasReader::StartChunk(std::uint64_t next) {
  const std::uint64_t remaining = header_.count - next;
  laz_->chunk_decoded = 0;
  std::uint64_t limit = std::numeric_limits<std::uint64_t>::max();
  if (laz_->has_table) {
    if (const std::optional<Result> wrong = TakeTabledChunk(next)) return *wrong;
    laz_->chunk_end = source_.Position() + laz_->table[laz_->chunk - 1].bytes;
    limit = laz_->chunk_end;
  } else {
    ++laz_->chunk;
    laz_->chunk_points = laz_->layout.compressor == LazLayout::kPointwise
                             ? remaining
                             : std::min<std::uint64_t>(laz_->layout.chunk_size, remaining);
  }
  const std::string of = " of " + Text(header_.count);
  switch (source_.Ensure(header_.record_length)) {
    case ByteSource::Fill::kOk: break;
    case ByteSource::Fill::kFailed: return ReadFailed();
    case ByteSource::Fill::kEnd:
      if (next == 0) return BadFormat("LAS: the file ends before point 1" + of);
      return BadFormat("LAS: the file ends after point " + Text(next) + of + ", before " + ChunkName(laz_->chunk));
  }
  std::memcpy(laz_->records.data(), source_.Data(), header_.record_length);
  source_.Consume(header_.record_length);
  laz_->decoder->StartChunk(laz_->records.data(), laz_->feed.emplace(source_, limit));
  if (std::optional<std::string> wrong = CountsDiffer(*laz_->decoder, laz_->chunk, laz_->chunk_points)) {
    return BadFormat(std::move(*wrong));
  }
  return Result::kPoints;
}

std::optional<std::string> LasReader::CountsDiffer(const LazPointDecoder& decoder, std::uint64_t chunk,
                                                   std::uint64_t points) const {
  const std::optional<std::uint64_t> count = decoder.ChunkPoints();
  if (!count || *count == points) return std::nullopt;
  return "LAS: " + ChunkName(chunk) + " counts " + Text(*count) + " points, but the file gives it " + Text(points);
}

// Decodes records from the point `next` (from 0) on, up to the end of its
// chunk or kDecodedRecords.
PointReader::Result LasReader::DecodeRecords(std::uint64_t next) {
  Compressed& laz = *laz_;
  laz.taken = laz.held = 0;
  if (laz.failure) return BadFormat(*laz.failure);
  if (laz.chunk == 0 || laz.chunk_decoded == laz.chunk_points) {
    if (laz.chunk != 0) {
      if (const Result result = FinishChunk(); result != Result::kPoints) return result;
    }
    if (const Result result = StartChunk(next); result != Result::kPoints) return result;
    laz.held = 1;
    laz.chunk_decoded = 1;
  }
  const std::size_t length = header_.record_length;
  const auto count = static_cast<std::size_t>(std::min<std::uint64_t>(
      {kDecodedRecords - laz.held, laz.chunk_points - laz.chunk_decoded, header_.count - next - laz.held}));
  char* record = laz.records.data() + laz.held * length;
  for (std::size_t i = 0; i < count; ++i, record += length) {
    laz.decoder->Next(record);
    if (laz.decoder->Overrun() > 0) {
      if (laz.feed->Failed()) return ReadFailed();
      // The records before are given first, as a decoding apart gives them.
      laz.failure = EndsEarly(laz.chunk, next + laz.held + 1);
      if (laz.held > 0) return Result::kPoints;
      return BadFormat(*laz.failure);
    }
    ++laz.held;
    ++laz.chunk_decoded;
  }
  return Result::kPoints;
}

// Makes at least one whole record available, that of the point `next`
// (from 0) first.
PointReader::Result LasReader::RecordsAvailable(std::uint64_t next) {
  if (laz_) return DecodeRecords(next);
  switch (source_.Ensure(header_.record_length)) {
    case ByteSource::Fill::kOk: return Result::kPoints;
    case ByteSource::Fill::kFailed: return ReadFailed();
    case ByteSource::Fill::kEnd: break;
  }
  const std::string of = " of " + Text(header_.count);
  if (const std::size_t part = source_.Available(); part > 0) {
    return BadFormat("LAS: the file ends within point " + Text(next + 1) + of + ", after " + Text(part) + " of its " +
                     Text(header_.record_length) + " bytes");
  }
  if (next == 0) return BadFormat("LAS: the file ends before point 1" + of);
  return BadFormat("LAS: the file ends after point " + Text(next) + of);
}

PointReader::Result LasReader::ScanColours() {
  const std::size_t length = header_.record_length;
  std::uint32_t components = 0;  // every component of the file, or-ed
  for (std::uint64_t scanned = 0; scanned < header_.count;) {
    if (RecordsHeld() == 0) {
      if (const Result result = RecordsAvailable(scanned); result != Result::kPoints) return result;
    }
    const std::size_t count = static_cast<std::size_t>(std::min<std::uint64_t>(
        {RecordsHeld(), header_.count - scanned, kRecordsPerProgress - scanned % kRecordsPerProgress}));
    const char* rgb = RecordData() + rgb_;
    for (std::size_t i = 0; i < count; ++i, rgb += length) {
      components |= Colour::kRed.In(rgb) | Colour::kGreen.In(rgb) | Colour::kBlue.In(rgb);
    }
    TakeRecords(count);
    scanned += count;
    if (scanned % kRecordsPerProgress == 0 && progress_ && progress_(scanned)) return Result::kStopped;
    // A compressed file's colours take a decoding of every point: the
    // reading ends once the answer is known, and damage further on is found
    // as the points are read.
    if (laz_ && components > 0xFF) break;
  }
  colour_shift_ = components > 0xFF ? 8 : 0;
  colours_known_ = true;
  return Result::kPoints;
}

// After the last point: what follows it before the waveform data or the
// extended records, where those are announced there, else before the end of
// the file, must be less than a record. A LAZ file's chunk table, where it
// has one, was checked against the header's count; one without says nothing.
PointReader::Result LasReader::CheckNoMoreRecords() {
  checked_what_follows_ = true;
  if (laz_) {
    if (laz_->chunk != 0) return FinishChunk();
    return Result::kPoints;
  }
  const std::uint64_t end = source_.Position();
  std::uint64_t limit = std::numeric_limits<std::uint64_t>::max();
  if (header_.waveform_start != 0 && header_.waveform_start >= end) limit = header_.waveform_start;
  if (header_.evlr_count != 0 && header_.evlr_start >= end) limit = std::min(limit, header_.evlr_start);
  if (limit - end < header_.record_length) return Result::kPoints;
  switch (source_.Ensure(header_.record_length)) {
    case ByteSource::Fill::kOk: break;
    case ByteSource::Fill::kFailed: return ReadFailed();
    case ByteSource::Fill::kEnd: return Result::kPoints;
  }
  return BadFormat("LAS: the file holds more point records than the " + Text(header_.count) + " its header announces");
}

template <bool kColour, bool kExtended>
void LasReader::DecodeRecords(const char* record, std::size_t count, std::uint64_t first,
                              std::vector<SourcePoint>& points) const {
  const std::size_t length = header_.record_length;
  const auto [scale_x, scale_y, scale_z] = header_.scale;
  const auto [offset_x, offset_y, offset_z] = header_.offset;
  if (points.capacity() - points.size() < count) points.reserve(std::max(points.size() + count, 2 * points.capacity()));
  for (std::size_t i = 0; i < count; ++i, record += length) {
    std::int32_t colour = kNoColour;
    if constexpr (kColour) {
      // The mask keeps a colour in range should the file change between
      // its two readings.
      const char* rgb = record + rgb_;
      const auto component = [&](las::Field<std::uint16_t> field) { return (field.In(rgb) >> colour_shift_) & 0xFF; };
      colour = Pack({component(Colour::kRed), component(Colour::kGreen), component(Colour::kBlue)});
    }
    using Fields = std::conditional_t<kExtended, las::ExtendedRecord, las::LegacyRecord>;
    const PointAttributes attributes = las::Attributes<Fields>(record);
    points.push_back({Coordinate(Fields::kX.In(record), scale_x, offset_x),
                      Coordinate(Fields::kY.In(record), scale_y, offset_y),
                      Coordinate(Fields::kZ.In(record), scale_z, offset_z), colour, attributes, first + i});
  }
}

template <typename Take>
std::optional<std::string> LasReader::DecodeChunk(std::span<const char> bytes, std::uint64_t chunk,
                                                  std::uint64_t points, std::uint64_t first, Take take,
                                                  const Abandon& abandon) const {
  const std::size_t length = header_.record_length;
  const std::unique_ptr<LazPointDecoder> decoder = MakeLazPointDecoder(laz_->layout, header_.format);
  std::vector<char> records(static_cast<std::size_t>(std::min<std::uint64_t>(points, kDecodedRecords)) * length);
  std::memcpy(records.data(), bytes.data(), length);
  MemoryFeed feed(bytes.subspan(length));
  decoder->StartChunk(records.data(), feed);
  if (std::optional<std::string> wrong = CountsDiffer(*decoder, chunk, points)) return wrong;
  std::size_t held = 1;
  for (std::uint64_t decoded = 1; decoded < points; ++decoded) {
    if (held * length == records.size()) {
      take(records.data(), held);
      held = 0;
      if (abandon && abandon()) return std::nullopt;
    }
    decoder->Next(records.data() + held * length);
    if (decoder->Overrun() > 0) {
      take(records.data(), held);
      return EndsEarly(chunk, first + decoded);
    }
    ++held;
  }
  take(records.data(), held);
  if (const std::size_t left = decoder->Unused(); left > 1) return HoldsMore(chunk, points, left);
  return std::nullopt;
}

PointReader::Result LasReader::RecordsRemain() {
  if (!started_) {
    if (const Result result = Start(); result != Result::kPoints) return result;
  }
  if (given_ < header_.count) return Result::kPoints;
  if (!checked_what_follows_) {
    if (const Result result = CheckNoMoreRecords(); result != Result::kPoints) return result;
  }
  return Result::kEnd;
}

template <typename Take>
PointReader::Result LasReader::Give(std::size_t max, Take take) {
  std::size_t given = 0;
  while (given < max && given_ < header_.count) {
    if (RecordsHeld() == 0) {
      // A failure to read on waits for the next call, after these records.
      if (given > 0) break;
      if (const Result result = RecordsAvailable(given_); result != Result::kPoints) return result;
    }
    const std::size_t count =
        static_cast<std::size_t>(std::min<std::uint64_t>({RecordsHeld(), max - given, header_.count - given_}));
    take(RecordData(), count);
    TakeRecords(count);
    given_ += count;
    given += count;
  }
  return Result::kPoints;
}

std::optional<PointReader::Result> LasReader::GiveWholeChunk(std::vector<char>& records) {
  Compressed& laz = *laz_;
  const bool between_chunks = laz.chunk == 0 || (laz.chunk_decoded == laz.chunk_points && laz.taken == laz.held);
  if (!laz.has_table || !between_chunks || laz.table[laz.chunk].points > kWholeChunkPoints) return std::nullopt;
  if (laz.chunk != 0) {
    if (const Result result = FinishChunk(); result != Result::kPoints) return result;
  }
  const std::optional<Result> wrong = TakeTabledChunk(given_);
  laz.chunk_decoded = laz.chunk_points;
  laz.taken = laz.held = 0;
  if (wrong) return *wrong;
  const std::uint64_t chunk = laz.chunk;
  const std::uint64_t bytes = laz.table[chunk - 1].bytes;
  const std::size_t tag_at = records.size();
  records.resize(tag_at + kChunkTagSize);
  const std::uint64_t tag[2] = {laz.chunk_points, chunk};
  std::memcpy(records.data() + tag_at, tag, sizeof tag);
  for (std::uint64_t left = bytes; left > 0;) {
    if (source_.Available() == 0) {
      if (const ByteSource::Fill fill = source_.Ensure(1); fill != ByteSource::Fill::kOk) {
        // A failure's batch holds no part of the chunk.
        records.resize(tag_at);
        return EndsAt(fill, "LAS: the file ends within " + ChunkName(chunk));
      }
    }
    const auto count = static_cast<std::size_t>(std::min<std::uint64_t>(left, source_.Available()));
    records.insert(records.end(), source_.Data(), source_.Data() + count);
    source_.Consume(count);
    left -= count;
  }
  given_ += laz.chunk_points;
  return Result::kPoints;
}

std::optional<std::string> LasReader::Decode(std::span<const char> records, std::uint64_t first,
                                             std::vector<SourcePoint>& points, PointNames* names,
                                             const Abandon& abandon) const {
  static_cast<void>(names);  // a LAS point has none
  // The batch of a failure holds no record, of a header perhaps not read.
  if (records.empty()) return std::nullopt;
  std::uint64_t next = first;
  const auto take = [&](const char* from, std::size_t count) {
    DecodeRecords(from, count, next, points);
    next += count;
  };
  if (!laz_) {
    take(records.data(), records.size() / header_.record_length);
    return std::nullopt;
  }
  std::uint64_t tag[2];
  std::memcpy(tag, records.data(), sizeof tag);
  const std::span<const char> rest = records.subspan(kChunkTagSize);
  if (tag[0] == 0) {
    take(rest.data(), rest.size() / header_.record_length);
    return std::nullopt;
  }
  return DecodeChunk(rest, tag[1], tag[0], first, take, abandon);
}

PointReader::Result LasReader::Read(std::vector<SourcePoint>& points, std::size_t max) {
  if (const Result result = RecordsRemain(); result != Result::kPoints) return result;
  return Give(max, [&](const char* records, std::size_t count) { DecodeRecords(records, count, given_ + 1, points); });
}

PointReader::Result LasReader::ReadRecords(std::vector<char>& records, std::size_t max_bytes, std::size_t max_points) {
  if (const Result result = RecordsRemain(); result != Result::kPoints) return result;
  const std::size_t length = header_.record_length;
  if (laz_) {
    if (const std::optional<Result> result = GiveWholeChunk(records)) return *result;
    records.resize(records.size() + kChunkTagSize);  // a tag of zeros: decoded records follow
  }
  return Give(std::clamp<std::size_t>(max_bytes / length, 1, max_points), [&](const char* first, std::size_t count) {
    records.insert(records.end(), first, first + count * length);
  });
}

std::vector<std::string> LasReader::SummaryLines() const {
  if (!colours_known_) return {};
  std::string line = "LAS 1." + Text(header_.minor) + ", point format " + Text(header_.format) + ": ";
  if (rgb_ == 0) {
    line += "no colour, points take the default colour";
  } else if (colour_shift_ != 0) {
    line += "16-bit colour, the high byte of each component taken";
  } else {
    line += "8-bit colour, taken as it is";
  }
  if (!laz_) return {line};
  const LazLayout& layout = laz_->layout;
  const std::uint64_t chunks = laz_->has_table ? laz_->table.size() : laz_->chunk;
  return {line, "LAZ, compressor version " + Text(layout.major) + "." + Text(layout.minor) + "." +
                    Text(layout.revision) + ", " + Text(chunks) + (chunks == 1 ? " chunk" : " chunks")};
}

}  // namespace

std::unique_ptr<PointReader> MakeLasReader(InputFile& file, ScanProgress progress) {
  return std::make_unique<LasReader>(file, std::move(progress));
}

}  // namespace ptconv
