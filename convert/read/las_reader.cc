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
#include <vector>

#include "convert/colour.h"
#include "convert/read/las_record.h"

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

// The format ID's bits 7 and 6 mark compressed point data.
constexpr std::uint8_t kCompressedBits = 0xC0;

using las::Coordinate;
using las::Get;
using las::kLayouts;

struct Header {
  int minor = 0;
  std::uint16_t header_size = 0;
  std::uint32_t point_offset = 0;
  int format = 0;
  std::uint16_t record_length = 0;
  std::uint64_t count = 0;
  std::string counts_disagree;  // what a file that does not fit its count says first, where 1.4's counts disagree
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
  const auto format_id = static_cast<std::uint8_t>(bytes[field::kPointFormat]);
  if (format_id & kCompressedBits) {
    return "LAS: the point data are compressed (LAZ) and must be decompressed to LAS first";
  }
  if (format_id >= kLayouts.size()) {
    return "LAS: unknown point format " + Text(format_id) + " (this program reads point formats 0 to 10)";
  }
  header.format = format_id;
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
    // Where the two disagree, the one the format calls for is read, and a
    // file whose records do not fit it says both.
    const std::uint64_t count = Get<std::uint64_t>(bytes + field::kCount);
    if (header.format >= 6 || legacy_count == 0) header.count = count;
    if (legacy_count != 0 && legacy_count != count) {
      header.counts_disagree = "the header's two point counts disagree (the 32-bit legacy count is " +
                               Text(legacy_count) + ", the 64-bit count " + Text(count) + "): ";
    }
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

class LasReader final : public PointReader, public RecordDecoder {
 public:
  LasReader(InputFile& file, ScanProgress progress) : file_(file), source_(file), progress_(std::move(progress)) {}

  Result Read(std::vector<SourcePoint>& points, std::size_t max) override;
  Result ReadRecords(std::vector<char>& records, std::size_t max_bytes) override;
  const RecordDecoder* Decoder() const override { return this; }
  void Decode(std::span<const char> records, std::uint64_t first, std::vector<SourcePoint>& points) const override;
  std::uint64_t Records() const override { return given_; }
  std::string Error() const override { return error_; }
  std::vector<std::string> SummaryLines() const override;
  std::vector<ClassCount> Classes() const override;

 private:
  // Each of these gives kPoints when it succeeded, else the failure.
  Result Start();
  Result ReadHeader();
  Result GoBack();
  Result SkipToPoints();
  Result ScanColours();
  Result RecordsAvailable(std::uint64_t next);
  Result CheckNoMoreRecords();
  // kPoints where records remain to be given, else kEnd or the failure.
  Result RecordsRemain();
  // Hands `take` the next whole records of the block, at most `max` of
  // them, as (first byte, count), as long as the block has them.
  template <typename Take>
  Result Give(std::size_t max, Take take);

  // Appends the points of the `count` whole records from `records` on, the
  // first of them the file's record `first`.
  template <bool kColour, bool kExtended>
  void DecodeRecords(const char* records, std::size_t count, std::uint64_t first,
                     std::vector<SourcePoint>& points) const;
  // Counts the classes of the `count` whole records from `records` on.
  void CountClasses(const char* records, std::size_t count);

  Result BadFormat(std::string message) {
    error_ = std::move(message);
    return Result::kBadFormat;
  }
  Result ReadFailed() {
    error_ = file_.Error();
    return Result::kReadFailed;
  }

  InputFile& file_;
  ByteSource source_;
  ScanProgress progress_;
  Header header_;
  std::size_t rgb_ = 0;   // where the colour begins in a record; 0 for none
  int colour_shift_ = 0;  // 8 to take the high byte of each component
  bool colours_known_ = false;
  bool started_ = false;
  bool checked_what_follows_ = false;
  std::uint64_t given_ = 0;                   // points given
  std::array<std::uint64_t, 256> classes_{};  // the points given of each class
  std::string error_;
};

PointReader::Result LasReader::Start() {
  started_ = true;
  if (const Result result = ReadHeader(); result != Result::kPoints) return result;
  rgb_ = kLayouts[header_.format].rgb;
  if (rgb_ == 0 || header_.count == 0) {
    colours_known_ = true;
    return SkipToPoints();
  }
  // How colours are taken is a property of the whole file: a first reading
  // decides it (and finds a file that is cut short or holds more points
  // before any point is given), the second gives the points. The file goes
  // back before the first too, so that a pipe is refused once its header
  // is read, not after a whole reading.
  if (const Result result = GoBack(); result != Result::kPoints) return result;
  if (const Result result = SkipToPoints(); result != Result::kPoints) return result;
  if (const Result result = ScanColours(); result != Result::kPoints) return result;
  if (const Result result = CheckNoMoreRecords(); result != Result::kPoints) return result;
  if (const Result result = GoBack(); result != Result::kPoints) return result;
  return SkipToPoints();
}

// The header's fields, from the file's first bytes; nothing is consumed.
PointReader::Result LasReader::ReadHeader() {
  if (source_.Ensure(FieldsSize(4)) == ByteSource::Fill::kFailed) return ReadFailed();
  if (std::optional<std::string> wrong = ParseHeader(source_.Data(), source_.Available(), header_)) {
    return BadFormat(std::move(*wrong));
  }
  return Result::kPoints;
}

PointReader::Result LasReader::GoBack() {
  if (source_.Rewind()) return Result::kPoints;
  error_ =
      "LAS: the colours need a second reading of the file, which this input cannot give, so the file must be "
      "named rather than piped";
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
  switch (source_.Skip(header_.point_offset - source_.Position())) {
    case ByteSource::Fill::kOk: return Result::kPoints;
    case ByteSource::Fill::kFailed: return ReadFailed();
    case ByteSource::Fill::kEnd: break;
  }
  return BadFormat("LAS: the offset to the point data, " + Text(header_.point_offset) +
                   ", lies past the end of the file (" + Text(source_.Position()) + " bytes)");
}

// Makes at least one whole record available, that of the point `next`
// (from 0) first.
PointReader::Result LasReader::RecordsAvailable(std::uint64_t next) {
  switch (source_.Ensure(header_.record_length)) {
    case ByteSource::Fill::kOk: return Result::kPoints;
    case ByteSource::Fill::kFailed: return ReadFailed();
    case ByteSource::Fill::kEnd: break;
  }
  const std::string of = " of " + Text(header_.count);
  if (const std::size_t part = source_.Available(); part > 0) {
    return BadFormat("LAS: " + header_.counts_disagree + "the file ends within point " + Text(next + 1) + of +
                     ", after " + Text(part) + " of its " + Text(header_.record_length) + " bytes");
  }
  if (next == 0) return BadFormat("LAS: " + header_.counts_disagree + "the file ends before point 1" + of);
  return BadFormat("LAS: " + header_.counts_disagree + "the file ends after point " + Text(next) + of);
}

PointReader::Result LasReader::ScanColours() {
  const std::size_t length = header_.record_length;
  std::uint32_t components = 0;  // every component of the file, or-ed
  for (std::uint64_t scanned = 0; scanned < header_.count;) {
    if (const Result result = RecordsAvailable(scanned); result != Result::kPoints) return result;
    const std::size_t count = static_cast<std::size_t>(std::min<std::uint64_t>(
        {source_.Available() / length, header_.count - scanned, kRecordsPerProgress - scanned % kRecordsPerProgress}));
    const char* rgb = source_.Data() + rgb_;
    for (std::size_t i = 0; i < count; ++i, rgb += length) {
      components |= Get<std::uint16_t>(rgb) | Get<std::uint16_t>(rgb + 2) | Get<std::uint16_t>(rgb + 4);
    }
    source_.Consume(count * length);
    scanned += count;
    if (scanned % kRecordsPerProgress == 0 && progress_ && progress_(scanned)) return Result::kStopped;
  }
  colour_shift_ = components > 0xFF ? 8 : 0;
  colours_known_ = true;
  return Result::kPoints;
}

// After the last point: what follows it before the waveform data or the
// extended records, where those are announced there, else before the end of
// the file, must be less than a record.
PointReader::Result LasReader::CheckNoMoreRecords() {
  checked_what_follows_ = true;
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
  return BadFormat("LAS: " + header_.counts_disagree + "the file holds more point records than the " +
                   Text(header_.count) + " its header announces");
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
      const auto component = [&](std::size_t at) { return (Get<std::uint16_t>(rgb + at) >> colour_shift_) & 0xFF; };
      colour = Pack({component(0), component(2), component(4)});
    }
    const PointAttributes attributes = kExtended ? las::ExtendedAttributes(record) : las::LegacyAttributes(record);
    points.push_back({Coordinate(Get<std::int32_t>(record), scale_x, offset_x),
                      Coordinate(Get<std::int32_t>(record + 4), scale_y, offset_y),
                      Coordinate(Get<std::int32_t>(record + 8), scale_z, offset_z), colour, attributes, first + i});
  }
}

void LasReader::Decode(std::span<const char> records, std::uint64_t first, std::vector<SourcePoint>& points) const {
  // The batch of a failure holds no record, of a header perhaps not read.
  if (records.empty()) return;
  const std::size_t count = records.size() / header_.record_length;
  const bool extended = las::IsExtendedFormat(header_.format);
  if (rgb_ != 0) {
    extended ? DecodeRecords<true, true>(records.data(), count, first, points)
             : DecodeRecords<true, false>(records.data(), count, first, points);
  } else {
    extended ? DecodeRecords<false, true>(records.data(), count, first, points)
             : DecodeRecords<false, false>(records.data(), count, first, points);
  }
}

// On the reading thread, in the file's order: the decoding may be on any.
void LasReader::CountClasses(const char* record, std::size_t count) {
  const std::size_t length = header_.record_length;
  if (las::IsExtendedFormat(header_.format)) {
    for (std::size_t i = 0; i < count; ++i, record += length)
      ++classes_[las::ExtendedAttributes(record).classification];
  } else {
    for (std::size_t i = 0; i < count; ++i, record += length) ++classes_[las::LegacyAttributes(record).classification];
  }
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
  const std::size_t length = header_.record_length;
  std::size_t given = 0;
  while (given < max && given_ < header_.count) {
    if (source_.Available() < length) {
      // A failure to read on waits for the next call, after these records.
      if (given > 0) break;
      if (const Result result = RecordsAvailable(given_); result != Result::kPoints) return result;
    }
    const std::size_t count = static_cast<std::size_t>(
        std::min<std::uint64_t>({source_.Available() / length, max - given, header_.count - given_}));
    CountClasses(source_.Data(), count);
    take(source_.Data(), count);
    source_.Consume(count * length);
    given_ += count;
    given += count;
  }
  return Result::kPoints;
}

PointReader::Result LasReader::Read(std::vector<SourcePoint>& points, std::size_t max) {
  if (const Result result = RecordsRemain(); result != Result::kPoints) return result;
  return Give(max, [&](const char* records, std::size_t count) {
    Decode({records, count * header_.record_length}, given_ + 1, points);
  });
}

PointReader::Result LasReader::ReadRecords(std::vector<char>& records, std::size_t max_bytes) {
  if (const Result result = RecordsRemain(); result != Result::kPoints) return result;
  const std::size_t length = header_.record_length;
  return Give(std::max<std::size_t>(max_bytes / length, 1), [&](const char* first, std::size_t count) {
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
  return {line};
}

std::vector<ClassCount> LasReader::Classes() const {
  std::vector<ClassCount> classes;
  for (std::size_t code = 0; code < classes_.size(); ++code) {
    if (classes_[code] != 0) classes.push_back({static_cast<std::uint8_t>(code), classes_[code]});
  }
  return classes;
}

}  // namespace

std::unique_ptr<PointReader> MakeLasReader(InputFile& file, ScanProgress progress) {
  return std::make_unique<LasReader>(file, std::move(progress));
}

}  // namespace ptconv
