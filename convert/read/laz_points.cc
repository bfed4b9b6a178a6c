/*
 * Reads LAZ-compressed points. It parses the LASzip record, checks its compressor, coder and items
 * against the point format and record length, decodes the chunk table and builds the decoder of a
 * chunk's records. For the pointwise compressors, PointwiseDecoder starts each item's decoder from
 * the chunk's first record. Then, for each later record, it calls POINT10, GPSTIME11, RGB12 and
 * BYTE in that order on one arithmetic decoder, and each writes its bytes at its offset in the
 * record. ItemDecoder holds the version 1 or version 2 class of an item, as the item's version
 * chooses. MakeLazPointDecoder uses the items' versions and sizes as given; CheckLaszipItems is
 * where they are compared with the format.
 */
#include "convert/read/laz_points.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <utility>
#include <variant>

#include "convert/read/las_record.h"
#include "convert/read/laz_item_parts.h"
#include "convert/read/laz_layered.h"
#include "convert/read/laz_pointwise_v1.h"

namespace ptconv {
namespace {

using las::Get;
using las::LegacyRecord;
using las::Put;
using laz::Byte;
using laz::HeightHistory;
using laz::LazyModels;
using laz::Median5;
using laz::Rgb12;

std::string Text(std::uint64_t value) { return std::to_string(value); }

// The bytes of the LASzip record before its items, and of an item.
constexpr std::size_t kLaszipFixedBytes = 34;
constexpr std::size_t kItemBytes = 6;

// Types 9 and 13 have no named member here and are matched by number. Any other unknown type reads
// as "of type N", so a message reads, for example, "item of type 20 (4 bytes)".
std::string ItemName(const LazLayout::Item& item) {
  switch (item.type) {
    case LazLayout::Item::kByte: return "BYTE";
    case LazLayout::Item::kPoint10: return "POINT10";
    case LazLayout::Item::kGpsTime11: return "GPSTIME11";
    case LazLayout::Item::kRgb12: return "RGB12";
    case 9: return "WAVEPACKET13";
    case LazLayout::Item::kPoint14: return "POINT14";
    case LazLayout::Item::kRgb14: return "RGB14";
    case LazLayout::Item::kRgbNir14: return "RGBNIR14";
    case 13: return "WAVEPACKET14";
    case LazLayout::Item::kByte14: return "BYTE14";
    default: return "of type " + Text(item.type);
  }
}

// The format's table of LazReturnHistory, by n and r.
constexpr std::uint8_t kReturnHistory[8][8] = {
    {15, 14, 13, 12, 11, 10, 9, 8},  {14, 0, 1, 3, 6, 10, 10, 9},    {13, 1, 2, 4, 7, 11, 11, 10},
    {12, 3, 4, 5, 8, 12, 12, 11},    {11, 6, 7, 8, 9, 13, 13, 12},   {10, 10, 11, 12, 13, 14, 14, 13},
    {9, 10, 11, 12, 13, 14, 15, 14}, {8, 9, 10, 11, 12, 13, 14, 15},
};

// POINT10, version 2: X, Y, Z, intensity, the flags, classification, scan
// angle, user data and point source ID of formats 0 to 3.
class Point10 {
 public:
  // Resets every model and the medians, intensities and heights, so a chunk decodes without
  // anything from the chunk before. The first record, copied as it is, becomes the point that the
  // next one is predicted from.
  void Start(const char* first) {
    changed_.Reset();
    intensity_.Reset();
    for (SymbolModel& model : scan_angle_) model.Reset();
    source_id_.Reset();
    flags_.Reset();
    classification_.Reset();
    user_data_.Reset();
    dx_.Reset();
    dy_.Reset();
    z_.Reset();
    x_medians_ = {};
    y_medians_ = {};
    intensities_ = {};
    heights_ = {};
    std::memcpy(last_.data(), first, last_.size());
  }

  void Next(ArithmeticDecoder& decoder, char* record) {
    char* last = last_.data();
    // Bits 0 to 5 say which of the six non-coordinate fields follow: 1 the source ID, 2 the user
    // data, 4 the scan angle, 8 the class, 16 the intensity and 32 the flags.
    const std::uint32_t changed = decoder.DecodeSymbol(changed_);
    constexpr std::size_t kFlags = LegacyRecord::kReturnsByte;
    // The flags come first because the return number and number of returns in them choose the
    // history used by the intensity and the coordinates below. Their model is selected by the
    // previous flags byte.
    if (changed & 32) last[kFlags] = LowByte(decoder.DecodeSymbol(flags_.For(Byte(last, kFlags))));
    const unsigned flags = Byte(last, kFlags);
    const unsigned r = LegacyRecord::kReturnNumber.Of(flags), n = LegacyRecord::kNumberOfReturns.Of(flags);
    // Indexes kReturnHistory by n and r. Its result selects the intensity kept, the medians of X
    // and Y, and, capped at 3, the intensity's context.
    const unsigned history = kReturnHistory[n][r];
    if (changed & 16) {
      intensities_[history] =
          static_cast<std::uint16_t>(DecodeInteger(decoder, intensity_, intensities_[history], std::min(history, 3u)));
    }
    // Runs even when the intensity did not change. The point then takes the last intensity of its
    // own history, which need not be the last point's.
    LegacyRecord::kIntensity.Set(last, intensities_[history]);
    if (changed & 8) {
      constexpr std::size_t kClass = LegacyRecord::kClassByte;
      last[kClass] = LowByte(decoder.DecodeSymbol(classification_.For(Byte(last, kClass))));
    }
    if (changed & 4) {
      constexpr std::size_t kAngle = LegacyRecord::kScanAngle.at;
      // The model is selected by the scan direction bit. The step is added to the byte and wraps
      // modulo 256, so a last value of 250 and a step of 10 give 4.
      const std::uint32_t step = decoder.DecodeSymbol(scan_angle_[LegacyRecord::kScanDirection.Of(flags)]);
      last[kAngle] = LowByte(step + Byte(last, kAngle));
    }
    if (changed & 2) {
      constexpr std::size_t kUserData = LegacyRecord::kUserData.at;
      last[kUserData] = LowByte(decoder.DecodeSymbol(user_data_.For(Byte(last, kUserData))));
    }
    if (changed & 1) {
      const auto id = static_cast<std::uint16_t>(DecodeInteger(decoder, source_id_, LegacyRecord::kSourceId.In(last)));
      LegacyRecord::kSourceId.Set(last, id);
    }

    const std::uint32_t single = n == 1;
    // X's step is predicted by the median of the last five X steps of the same history. The
    // context is 1 for a single return and 0 otherwise.
    const std::int32_t dx = DecodeInteger(decoder, dx_, x_medians_[history].Get(), single);
    laz::Step(last, LegacyRecord::kX, dx);
    x_medians_[history].Add(dx);
    // Y's context follows X's k with its low bit cleared, capped at 20, plus single. For example,
    // k 7 and a single return give 6 + 1 = 7; the largest is 21, within dy_'s 22 contexts.
    const std::uint32_t y_context = single + std::min(static_cast<std::uint32_t>(dx_.k) & ~1u, 20u);
    const std::int32_t dy = DecodeInteger(decoder, dy_, y_medians_[history].Get(), y_context);
    laz::Step(last, LegacyRecord::kY, dy);
    y_medians_[history].Add(dy);
    // Z's context uses the mean of the two k values. For example, 5 and 8 give 6, so the context
    // is 6 plus single; the cap of 18 keeps it below z_'s 20 contexts.
    const auto z_k = static_cast<std::uint32_t>(dx_.k + dy_.k) / 2;
    const std::uint32_t z_context = single + std::min(z_k & ~1u, 18u);
    const unsigned level = HeightHistory(n, r);
    // Z is predicted by the last height at the same level that HeightHistory gives for n and r,
    // and that height is then replaced.
    heights_[level] = DecodeInteger(decoder, z_, heights_[level], z_context);
    LegacyRecord::kZ.Set(last, heights_[level]);
    std::memcpy(record, last, last_.size());
  }

 private:
  static char LowByte(std::uint32_t value) { return static_cast<char>(value & 0xFF); }

  // Bit 1 is the source ID, 2 the user data, 4 the scan angle, 8 the class, 16 the intensity and
  // 32 the flags.
  SymbolModel changed_{64};  // which of the six fields other than X, Y and Z changed
  IntegerModels intensity_{16, 4};
  std::array<SymbolModel, 2> scan_angle_{SymbolModel(256), SymbolModel(256)};  // by the scan direction
  IntegerModels source_id_{16, 1};
  // Each of these makes its 256-symbol model for a previous value only when that value first
  // occurs.
  LazyModels flags_{256, 256}, classification_{256, 256}, user_data_{256, 256};  // each by its value before
  IntegerModels dx_{32, 2}, dy_{32, 22}, z_{32, 20};
  // There are 16 medians, one for each value in kReturnHistory.
  std::array<Median5, 16> x_medians_, y_medians_;
  std::array<std::uint16_t, 16> intensities_{};
  std::array<std::int32_t, 8> heights_{};
  std::array<char, LegacyRecord::kSize> last_{};
};

// GPSTIME11, version 2.
class GpsTime11 {
 public:
  // `first` points at the 8 bytes of the chunk's first time.
  void Start(const char* first) { sequences_.Start(Get<std::int64_t>(first)); }
  void Next(ArithmeticDecoder& decoder, char* time) { Put(time, sequences_.Next(decoder)); }

 private:
  laz::GpsTimes<true> sequences_;
};

// BYTE, version 2: each byte as its difference to the one before.
class ExtraBytes {
 public:
  explicit ExtraBytes(std::size_t count) : last_(count) {
    models_.reserve(count);
    for (std::size_t i = 0; i < count; ++i) models_.emplace_back(256);
  }
  void Start(const char* first) {
    for (SymbolModel& model : models_) model.Reset();
    std::memcpy(last_.data(), first, last_.size());
  }
  // Each byte is the byte before plus its decoded symbol, wrapped by the cast to char. For
  // example, 200 and a symbol of 100 give 44.
  void Next(ArithmeticDecoder& decoder, char* bytes) {
    for (std::size_t i = 0; i < last_.size(); ++i) {
      last_[i] = static_cast<char>(decoder.DecodeSymbol(models_[i]) + static_cast<std::uint8_t>(last_[i]));
    }
    std::memcpy(bytes, last_.data(), last_.size());
  }

 private:
  std::vector<SymbolModel> models_;
  std::vector<char> last_;
};

// One item's decoder, of the class that its version (1 or 2) chooses.
template <typename Version1, typename Version2>
class ItemDecoder {
 public:
  // A version of 1 builds the first class. Any other value builds the second, with the same
  // arguments for both.
  template <typename... Arguments>
  explicit ItemDecoder(std::uint16_t version, Arguments... arguments)
      : decoder_(version == 1 ? Either(std::in_place_index<0>, arguments...)
                              : Either(std::in_place_index<1>, arguments...)) {}
  // Each class's calls stay one call site of it, which the compiler inlines.
  void Start(const char* first) {
    if (Version2* second = std::get_if<1>(&decoder_)) {
      second->Start(first);
    } else {
      std::get<0>(decoder_).Start(first);
    }
  }
  void Next(ArithmeticDecoder& decoder, char* item) {
    if (Version2* second = std::get_if<1>(&decoder_)) {
      second->Next(decoder, item);
    } else {
      std::get<0>(decoder_).Next(decoder, item);
    }
  }

 private:
  using Either = std::variant<Version1, Version2>;
  Either decoder_;
};

// The pointwise compressors: a chunk is its first record as it is, then one
// arithmetic-coded stream of the items of every other record in turn.
class PointwiseDecoder final : public LazPointDecoder {
 public:
  // The items' versions: POINT10's, GPSTIME11's, RGB12's and BYTE's.
  PointwiseDecoder(int format, std::size_t extra_bytes, const std::array<std::uint16_t, 4>& versions)
      : layout_(las::kLayouts[static_cast<std::size_t>(format)]),
        has_time_(layout_.gps_time != 0),
        point_(versions[0]),
        time_(versions[1]),
        rgb_(versions[2]) {
    // The BYTE item exists only where records have extra bytes, and it is read at the format's
    // size.
    if (extra_bytes > 0) bytes_.emplace(versions[3], extra_bytes);
  }

  void StartChunk(const char* first, ByteFeed& feed) override {
    point_.Start(first);
    // Each item starts from its own bytes in the first record, at the offset where Next later
    // writes it.
    if (has_time_) time_.Start(first + kGpsTimeAt);
    if (layout_.rgb != 0) rgb_.Start(first + layout_.rgb);
    if (bytes_) bytes_->Start(first + layout_.size);
    decoder_.Start(feed);
  }

  void Next(char* record) override {
    // The items share one stream, so they are decoded in the order they were coded: POINT10, then
    // the time, the colour and the extra bytes.
    point_.Next(decoder_, record);
    if (has_time_) time_.Next(decoder_, record + kGpsTimeAt);
    if (layout_.rgb != 0) rgb_.Next(decoder_, record + layout_.rgb);
    if (bytes_) bytes_->Next(decoder_, record + layout_.size);
  }

  // This is the bytes the decoder has taken from the feed but not used.
  std::size_t Unused() const override { return decoder_.Unused(); }
  std::uint64_t Overrun() const override { return decoder_.Overrun(); }

 private:
  // Where the formats of these compressors that have the time hold it: a
  // constant, which the decoding of each point takes in fewer instructions.
  static constexpr std::size_t kGpsTimeAt = LegacyRecord::kSize;
  // Formats 1 and 3, the only formats of these compressors with a time, keep it right after the
  // legacy record, which lets kGpsTimeAt stand for layout_.gps_time.
  static_assert(las::kLayouts[1].gps_time == kGpsTimeAt && las::kLayouts[3].gps_time == kGpsTimeAt);

  las::RecordLayout layout_;
  bool has_time_;
  ArithmeticDecoder decoder_;
  ItemDecoder<laz::Point10V1, Point10> point_;
  ItemDecoder<laz::GpsTime11V1, GpsTime11> time_;
  ItemDecoder<laz::Rgb12V1, Rgb12> rgb_;
  std::optional<ItemDecoder<laz::ExtraBytesV1, ExtraBytes>> bytes_;
};

}  // namespace

std::uint8_t LazReturnHistory(unsigned n, unsigned r) { return kReturnHistory[n][r]; }

// The fields sit at fixed offsets: the compressor at 0, the coder at 2, the version at 4 to 7, the
// chunk size at 12 and the item count at 32. Each item has 6 bytes after those 34, so two items
// need at least 46 bytes. The function returns a message on failure and nothing on success.
std::optional<std::string> ParseLaszipRecord(std::span<const char> bytes, LazLayout& layout) {
  const std::string too_short = "LAS: the LASzip record is too short (" + Text(bytes.size()) + " bytes)";
  if (bytes.size() < kLaszipFixedBytes) return too_short;
  layout.compressor = Get<std::uint16_t>(bytes.data());
  layout.coder = Get<std::uint16_t>(bytes.data() + 2);
  layout.major = static_cast<std::uint8_t>(bytes[4]);
  layout.minor = static_cast<std::uint8_t>(bytes[5]);
  layout.revision = Get<std::uint16_t>(bytes.data() + 6);
  layout.chunk_size = Get<std::uint32_t>(bytes.data() + 12);
  const std::size_t count = Get<std::uint16_t>(bytes.data() + 32);
  // If this check fails, the fixed fields above are already stored, but the items keep what they
  // held before.
  if (bytes.size() < kLaszipFixedBytes + count * kItemBytes) {
    return "LAS: the LASzip record is too short (" + Text(bytes.size()) + " bytes) for its " + Text(count) + " items";
  }
  layout.items.clear();
  for (std::size_t i = 0; i < count; ++i) {
    const char* item = bytes.data() + kLaszipFixedBytes + i * kItemBytes;
    // An item is its type, its size and its version, each a 16-bit value.
    layout.items.push_back({Get<std::uint16_t>(item), Get<std::uint16_t>(item + 2), Get<std::uint16_t>(item + 4)});
  }
  return std::nullopt;
}

std::optional<std::string> CheckLaszipItems(const LazLayout& layout, int format, std::uint16_t record_length) {
  const bool layered = layout.compressor == LazLayout::kLayeredChunked;
  if (!layered && layout.compressor != LazLayout::kPointwise && layout.compressor != LazLayout::kPointwiseChunked) {
    return "LAS: the LASzip record names compressor " + Text(layout.compressor) +
           ", which this program does not know (it reads the pointwise compressors, 1 and 2, and the layered "
           "chunked compressor, 3)";
  }
  if (layout.coder != 0) {
    return "LAS: the LASzip record names coder " + Text(layout.coder) +
           ", which this program does not know (it reads the arithmetic coder, 0)";
  }
  // Only the pointwise compressor, which has no chunks, may give a chunk size of 0.
  if (layout.compressor != LazLayout::kPointwise && layout.chunk_size == 0) {
    return "LAS: the LASzip record gives chunks of 0 points";
  }
  const std::string format_name = "point format " + Text(static_cast<std::uint64_t>(format));
  // Formats 4 and 5 and any format above 8 are rejected.
  if (format == 4 || format == 5 || format > 8) {
    return "LAS: compressed " + format_name + " is not read (this program reads formats 0 to 3 and 6 to 8)";
  }
  // The layered compressor must go with formats 6 to 8 and the pointwise compressors with 0 to 3;
  // extended formats are told apart by las::IsExtendedFormat.
  if (layered != las::IsExtendedFormat(format)) {
    return layered ? "LAS: " + format_name +
                         " is compressed by LASzip's layered chunked compressor (3), which this program reads for "
                         "point formats 6 to 8 only"
                   : "LAS: " + format_name + " is compressed by LASzip's pointwise compressor (" +
                         Text(layout.compressor) + "), which this program reads for point formats 0 to 3 only";
  }
  // This builds the items that the format and record length call for, to compare with those the
  // record names.
  std::vector<LazLayout::Item> items;
  const std::uint16_t version = layered ? 3 : 2;
  const las::RecordLayout& fields = las::kLayouts[static_cast<std::size_t>(format)];
  const auto size = static_cast<std::uint16_t>(fields.size);
  if (layered) {
    items.push_back({LazLayout::Item::kPoint14, las::ExtendedRecord::kSize, version});
    // The colour's item holds the near infrared after it, where there is one.
    if (fields.rgb != 0 && fields.nir == 0) items.push_back({LazLayout::Item::kRgb14, las::Colour::kSize, version});
    if (fields.nir != 0) {
      items.push_back({LazLayout::Item::kRgbNir14, las::Colour::kSize + las::kNearInfraredSize, version});
    }
  } else {
    items.push_back({LazLayout::Item::kPoint10, LegacyRecord::kSize, version});
    if (fields.gps_time != 0) items.push_back({LazLayout::Item::kGpsTime11, las::kGpsTimeSize, version});
    if (fields.rgb != 0) items.push_back({LazLayout::Item::kRgb12, las::Colour::kSize, version});
  }
  // Bytes beyond the format's size make one BYTE or BYTE14 item of that many bytes. A record 4
  // bytes longer than the format expects an item of 4.
  if (record_length > size) {
    items.push_back({layered ? LazLayout::Item::kByte14 : LazLayout::Item::kByte,
                     static_cast<std::uint16_t>(record_length - size), version});
  }
  const auto names = [](const std::vector<LazLayout::Item>& list) {
    std::string text;
    for (const LazLayout::Item& item : list) {
      text += (text.empty() ? "" : ", ") + ItemName(item) + " (" + Text(item.size) + " bytes)";
    }
    return text.empty() ? std::string("none") : text;
  };
  // Only the types and sizes are compared, and the two lists must be of equal length. Versions are
  // checked below, so a wrong version gets a message of its own.
  const bool same = std::equal(
      items.begin(), items.end(), layout.items.begin(), layout.items.end(),
      [](const LazLayout::Item& a, const LazLayout::Item& b) { return a.type == b.type && a.size == b.size; });
  if (!same) {
    return "LAS: the LASzip record's items are " + names(layout.items) + ", but " + format_name + " with records of " +
           Text(record_length) + " bytes is compressed as " + names(items);
  }
  for (const LazLayout::Item& item : layout.items) {
    // Layered items must be version 3; pointwise items must be version 1 or 2.
    if (layered ? item.version != 3 : item.version != 1 && item.version != 2) {
      return "LAS: the LASzip record's item " + ItemName(item) + " has version " + Text(item.version) +
             ", which this program does not read (it reads " + (layered ? "version 3" : "versions 1 and 2") + ")";
    }
  }
  return std::nullopt;
}

// Each entry is predicted by the entry before: the point count in context 0 and the byte size in
// context 1. The first entry is predicted from 0. Without `variable`, every chunk has chunk_size
// points and only the sizes are decoded.
std::vector<LazChunk> DecodeChunkTable(ArithmeticDecoder& decoder, std::uint32_t count, bool variable,
                                       std::uint32_t chunk_size) {
  // Each entry is coded as a corrector to the one before.
  IntegerModels models(32, 2);
  std::vector<LazChunk> chunks;
  chunks.reserve(count);
  std::uint32_t points = chunk_size, bytes = 0;
  for (std::uint32_t i = 0; i < count; ++i) {
    if (variable)
      points =
          static_cast<std::uint32_t>(DecodeInteger(decoder, models, i > 0 ? static_cast<std::int32_t>(points) : 0, 0));
    bytes = static_cast<std::uint32_t>(DecodeInteger(decoder, models, i > 0 ? static_cast<std::int32_t>(bytes) : 0, 1));
    chunks.push_back({points, bytes});
  }
  return chunks;
}

namespace {

// The bytes of the layered compressor's BYTE14 item, where it has one.
std::size_t LayeredExtraBytes(const LazLayout& layout) {
  // If more than one BYTE14 item is given, the last one's size is used; without one, the size is
  // 0.
  std::size_t extra = 0;
  for (const LazLayout::Item& item : layout.items) {
    if (item.type == LazLayout::Item::kByte14) extra = item.size;
  }
  return extra;
}

}  // namespace

std::unique_ptr<LazPointDecoder> MakeLazPointDecoder(const LazLayout& layout, int format) {
  if (layout.compressor == LazLayout::kLayeredChunked) {
    return MakeLayeredDecoder(format, LayeredExtraBytes(layout), LayeredFields::kAll);
  }
  std::size_t extra = 0;
  // Of POINT10, GPSTIME11, RGB12 and BYTE; those the format lacks as any.
  std::array<std::uint16_t, 4> versions = {2, 2, 2, 2};
  for (const LazLayout::Item& item : layout.items) {
    switch (item.type) {
      case LazLayout::Item::kPoint10: versions[0] = item.version; break;
      case LazLayout::Item::kGpsTime11: versions[1] = item.version; break;
      case LazLayout::Item::kRgb12: versions[2] = item.version; break;
      // Types other than these four are ignored here.
      case LazLayout::Item::kByte:
        versions[3] = item.version;
        extra = item.size;
        break;
    }
  }
  return std::make_unique<PointwiseDecoder>(format, extra, versions);
}

std::unique_ptr<LazPointDecoder> MakeLazColourDecoder(const LazLayout& layout, int format) {
  if (layout.compressor == LazLayout::kLayeredChunked) {
    return MakeLayeredDecoder(format, LayeredExtraBytes(layout), LayeredFields::kColour);
  }
  // The pointwise compressors code every item in one stream, so their colour cannot be decoded
  // alone; the full decoder is returned instead.
  return MakeLazPointDecoder(layout, format);
}

}  // namespace ptconv
