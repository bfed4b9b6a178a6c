#include "convert/read/laz_layered.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <vector>

#include "convert/read/arithmetic_coding.h"
#include "convert/read/las_record.h"
#include "convert/read/laz_item_parts.h"

namespace ptconv {
namespace {

using las::ExtendedRecord;
using las::Get;
using las::Put;
using laz::Byte;
using laz::DecodeRgb;
using laz::HeightHistory;
using laz::LazyModels;
using laz::Median5;
using laz::RgbModels;

// POINT14 codes the fields that begin a record; the items after it, the rest.
constexpr std::size_t kPoint14Size = ExtendedRecord::kSize;

// POINT14's layers, in the order a chunk gives their sizes and bytes; the
// colour's, the near infrared's and each extra byte's follow.
enum Layer14 : std::size_t {
  kReturnsAndXY,
  kZ,
  kClassLayer,
  kFlagsLayer,
  kIntensityLayer,
  kScanAngleLayer,
  kUserDataLayer,
  kSourceIdLayer,
  kGpsTimeLayer,
  kPoint14Layers
};

// Which of 6 histories of the coordinates' steps a point's number of
// returns n and return number r (each 0 to 15) select: a fact of the
// format, by n and r.
constexpr std::uint8_t kStepHistory[16][16] = {
    {0, 1, 2, 3, 4, 5, 3, 4, 4, 5, 5, 5, 5, 5, 5, 5}, {1, 0, 1, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3},
    {2, 1, 2, 4, 4, 4, 4, 4, 4, 4, 4, 3, 3, 3, 3, 3}, {3, 3, 4, 5, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4},
    {4, 3, 4, 4, 5, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4}, {5, 3, 4, 4, 4, 5, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4},
    {3, 3, 4, 4, 4, 4, 5, 4, 4, 4, 4, 4, 4, 4, 4, 4}, {4, 3, 4, 4, 4, 4, 4, 5, 4, 4, 4, 4, 4, 4, 4, 4},
    {4, 3, 4, 4, 4, 4, 4, 4, 5, 4, 4, 4, 4, 4, 4, 4}, {5, 3, 4, 4, 4, 4, 4, 4, 4, 5, 4, 4, 4, 4, 4, 4},
    {5, 3, 4, 4, 4, 4, 4, 4, 4, 4, 5, 4, 4, 4, 4, 4}, {5, 3, 3, 4, 4, 4, 4, 4, 4, 4, 4, 5, 5, 4, 4, 4},
    {5, 3, 3, 4, 4, 4, 4, 4, 4, 4, 4, 5, 5, 5, 4, 4}, {5, 3, 3, 4, 4, 4, 4, 4, 4, 4, 4, 4, 5, 5, 5, 4},
    {5, 3, 3, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 5, 5, 5}, {5, 3, 3, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 5, 5},
};

// Whether a point of return number r of n returns is the first of its
// pulse (1), the last (2), both (3) or neither (0).
constexpr unsigned ReturnKind(unsigned r, unsigned n) { return (r == 1 ? 1u : 0u) + (r >= n ? 2u : 0u); }

// One layer of a chunk: its bytes and the decoder of them. A layer without
// bytes codes a field that does not change within the chunk, except the
// one every point is decoded from, whose decoder then reads past its end.
class Layer final : public ByteFeed {
 public:
  // `always`: the layer is decoded for every point.
  void Start(std::span<const std::uint8_t> bytes, bool always) {
    bytes_ = bytes;
    given_ = false;
    read_ = always || !bytes.empty();
    decoder_.Start(*this);
  }
  bool Coded() const { return !bytes_.empty(); }
  ArithmeticDecoder& Decoder() { return decoder_; }
  std::uint64_t Overrun() const { return read_ ? decoder_.Overrun() : 0; }

  std::span<const std::uint8_t> More() override {
    if (given_) return {};
    given_ = true;
    return bytes_;
  }

 private:
  std::span<const std::uint8_t> bytes_;
  bool given_ = false;
  bool read_ = false;
  ArithmeticDecoder decoder_;
};

// What the coding of POINT14 keeps for one scanner channel's points: the
// channel's last point and the models, as the format has them.
struct Channel {
  // As at the channel's first point of a chunk, after the point `point`.
  void Start(const char* point) {
    std::memcpy(last.data(), point, last.size());
    time_changed = false;
    for (SymbolModel& model : changes) model.Reset();
    channel_step.Reset();
    returns.Reset();
    return_numbers.Reset();
    return_step.Reset();
    dx.Reset();
    dy.Reset();
    x_medians = {};
    y_medians = {};
    z.Reset();
    heights.fill(ExtendedRecord::kZ.In(point));
    classes.Reset();
    flags.Reset();
    user_data.Reset();
    intensity.Reset();
    intensities.fill(ExtendedRecord::kIntensity.In(point));
    scan_angle.Reset();
    source_id.Reset();
    time.Start(Get<std::int64_t>(point + ExtendedRecord::kGpsTime.at));
  }

  std::array<char, kPoint14Size> last{};
  bool time_changed = false;  // the last point's GPS time differed from the one before
  // The returns and X and Y: which fields changed, by the last point's
  // return kind and time_changed (bits 0-1: how the return number changed,
  // 2: the number of returns, 3: the scan angle, 4: the time, 5: the point
  // source, 6: the scanner channel).
  std::array<SymbolModel, 8> changes{SymbolModel(128), SymbolModel(128), SymbolModel(128), SymbolModel(128),
                                     SymbolModel(128), SymbolModel(128), SymbolModel(128), SymbolModel(128)};
  SymbolModel channel_step{3};
  LazyModels returns{16, 16};         // the number of returns, by the last
  LazyModels return_numbers{16, 16};  // the return number, by the last, where the time changed
  SymbolModel return_step{13};        // the return number's step beyond 1, where the time did not
  IntegerModels dx{32, 2}, dy{32, 22};
  std::array<Median5, 12> x_medians, y_medians;  // by step history and time_changed
  IntegerModels z{32, 20};
  std::array<std::int32_t, 8> heights{};
  LazyModels classes{64, 256};    // by the last class and whether a single return
  LazyModels flags{64, 64};       // by the last flags
  LazyModels user_data{64, 256};  // by the last user data's upper 6 bits
  IntegerModels intensity{16, 4};
  std::array<std::uint16_t, 8> intensities{};  // by return kind and time_changed
  IntegerModels scan_angle{16, 2};
  IntegerModels source_id{16, 1};
  laz::GpsTimes<false> time;  // coded only where it changed
};

// What the coding of the items after POINT14 (the colour, the near
// infrared, the extra bytes) keeps for one context: the last values, as a
// record holds them from the colour on, and the models.
//
// These items change context as the format's writers pass it to them: to
// the scanner channel a point switches to, and on every other point to the
// first channel, 0. Where a context they change to had started, they go on
// from the last values of the context before, and keep what they decode
// there; only a context they start takes its own.
struct Tail {
  Tail(std::size_t size, std::size_t extra_bytes) : last(size) {
    bytes.reserve(extra_bytes);
    for (std::size_t i = 0; i < extra_bytes; ++i) bytes.emplace_back(256);
  }
  // As at the context's first point of a chunk, after the values `values`.
  void Start(const char* values) {
    std::memcpy(last.data(), values, last.size());
    rgb.Reset();
    nir_used.Reset();
    nir_low.Reset();
    nir_high.Reset();
    for (SymbolModel& model : bytes) model.Reset();
  }

  std::vector<char> last;
  RgbModels rgb;
  SymbolModel nir_used{4};  // which of its bytes changed
  SymbolModel nir_low{256}, nir_high{256};
  std::vector<SymbolModel> bytes;
};

class LayeredDecoder final : public LazPointDecoder {
 public:
  LayeredDecoder(int format, std::size_t extra_bytes, LayeredFields fields)
      : length_(las::kLayouts[static_cast<std::size_t>(format)].size + extra_bytes),
        rgb_at_(las::kLayouts[static_cast<std::size_t>(format)].rgb),
        nir_at_(las::kLayouts[static_cast<std::size_t>(format)].nir),
        extra_at_(las::kLayouts[static_cast<std::size_t>(format)].size),
        extra_bytes_(extra_bytes),
        colour_only_(fields == LayeredFields::kColour),
        rgb_layer_(kPoint14Layers),
        nir_layer_(rgb_layer_ + (rgb_at_ != 0 ? 1 : 0)),
        bytes_layer_(nir_layer_ + (nir_at_ != 0 ? 1 : 0)),
        layers_(bytes_layer_ + extra_bytes) {}

  void StartChunk(const char* first, ByteFeed& feed) override {
    pending_ = {};
    complete_ = ReadLayers(feed);
    open_.fill(false);
    tail_open_.fill(false);
    current_ = tail_current_ = ExtendedRecord::kScannerChannel.In(first);
    Open(current_, first);
    if (length_ > kPoint14Size) OpenTail(tail_current_, first + kPoint14Size);
  }

  void Next(char* record) override {
    if (colour_only_ && !layers_[rgb_layer_].Coded()) {
      // The colour does not change within the chunk: nothing is decoded.
      std::memcpy(record, channels_[current_]->last.data(), kPoint14Size);
      std::memcpy(record + kPoint14Size, tails_[tail_current_]->last.data(), length_ - kPoint14Size);
      return;
    }
    Channel* channel = channels_[current_].get();
    ArithmeticDecoder& xy = layers_[kReturnsAndXY].Decoder();
    const unsigned last_returns = Byte(channel->last.data(), ExtendedRecord::kReturnsByte);
    const unsigned kind =
        ReturnKind(ExtendedRecord::kReturnNumber.Of(last_returns), ExtendedRecord::kNumberOfReturns.Of(last_returns)) +
        (channel->time_changed ? 4 : 0);
    const std::uint32_t changes = xy.DecodeSymbol(channel->changes[kind]);
    unsigned tail_context = 0;
    if (changes & 64) {
      const unsigned next = (current_ + xy.DecodeSymbol(channel->channel_step) + 1) & 3;
      if (!open_[next]) Open(next, channel->last.data());
      current_ = tail_context = next;
      channel = channels_[next].get();
      char& flags = channel->last[ExtendedRecord::kFlagsByte];
      flags = static_cast<char>(ExtendedRecord::kScannerChannel.With(Byte(&flags, 0), next));
    }
    char* last = channel->last.data();
    const bool source_changed = (changes & 32) != 0, time_changed = (changes & 16) != 0,
               angle_changed = (changes & 8) != 0;

    const unsigned returns = Byte(last, ExtendedRecord::kReturnsByte);
    unsigned r = ExtendedRecord::kReturnNumber.Of(returns), n = ExtendedRecord::kNumberOfReturns.Of(returns);
    if (changes & 4) n = xy.DecodeSymbol(channel->returns.For(n));
    switch (changes & 3) {
      case 1: r = (r + 1) & 15; break;
      case 2: r = (r + 15) & 15; break;
      case 3:
        r = time_changed ? xy.DecodeSymbol(channel->return_numbers.For(r))
                         : (r + xy.DecodeSymbol(channel->return_step) + 2) & 15;
        break;
      default: break;
    }
    // Both below 16: the return fields are the whole byte.
    last[ExtendedRecord::kReturnsByte] = static_cast<char>(r | n << ExtendedRecord::kNumberOfReturns.shift);

    const unsigned single = n == 1;
    const std::size_t history = std::size_t{kStepHistory[n][r]} << 1 | time_changed;
    const std::int32_t dx = DecodeInteger(xy, channel->dx, channel->x_medians[history].Get(), single);
    laz::Step(last, ExtendedRecord::kX, dx);
    channel->x_medians[history].Add(dx);
    const std::uint32_t y_context = single + std::min(static_cast<std::uint32_t>(channel->dx.k) & ~1u, 20u);
    const std::int32_t dy = DecodeInteger(xy, channel->dy, channel->y_medians[history].Get(), y_context);
    laz::Step(last, ExtendedRecord::kY, dy);
    channel->y_medians[history].Add(dy);

    if (!colour_only_) DecodeOtherFields(*channel, r, n, time_changed, angle_changed, source_changed);
    channel->time_changed = time_changed;
    std::memcpy(record, last, kPoint14Size);
    if (length_ > kPoint14Size) DecodeTail(tail_context, record + kPoint14Size);
  }

  std::size_t Unused() const override { return pending_.size(); }
  std::optional<std::uint64_t> ChunkPoints() const override { return count_; }
  std::uint64_t Overrun() const override {
    std::uint64_t overrun = complete_ ? 0 : 1;
    for (const Layer& layer : layers_) overrun += layer.Overrun();
    return overrun;
  }

 private:
  // Takes the count of points and the layers' sizes from `feed`, then the
  // layers, keeping those decoded; false where the feed ends first. What
  // is kept grows with the bytes the feed gives, not with what the sizes
  // claim.
  bool ReadLayers(ByteFeed& feed) {
    for (std::size_t i = 0; i < layers_.size(); ++i) layers_[i].Start({}, i == kReturnsAndXY);
    const std::size_t head_size = 4 + 4 * layers_.size();
    bytes_.clear();
    count_.reset();
    if (!Take(feed, head_size, true)) return false;
    count_ = Get<std::uint32_t>(reinterpret_cast<const char*>(bytes_.data()));
    std::vector<std::uint32_t> sizes(layers_.size());
    std::memcpy(sizes.data(), bytes_.data() + 4, 4 * sizes.size());
    bytes_.clear();
    std::vector<std::size_t> starts(layers_.size());
    for (std::size_t i = 0; i < layers_.size(); ++i) {
      starts[i] = bytes_.size();
      if (!Take(feed, sizes[i], Decoded(i))) return false;
    }
    for (std::size_t i = 0; i < layers_.size(); ++i) {
      if (Decoded(i)) {
        layers_[i].Start(std::span<const std::uint8_t>(bytes_).subspan(starts[i], sizes[i]), i == kReturnsAndXY);
      }
    }
    return true;
  }

  bool Decoded(std::size_t layer) const { return !colour_only_ || layer == kReturnsAndXY || layer == rgb_layer_; }

  // Takes `count` bytes from `feed`, appending them to bytes_ where `keep`.
  bool Take(ByteFeed& feed, std::uint64_t count, bool keep) {
    while (count > 0) {
      if (pending_.empty()) {
        pending_ = feed.More();
        if (pending_.empty()) return false;
      }
      const auto taken = static_cast<std::size_t>(std::min<std::uint64_t>(count, pending_.size()));
      if (keep) bytes_.insert(bytes_.end(), pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(taken));
      pending_ = pending_.subspan(taken);
      count -= taken;
    }
    return true;
  }

  // Starts the channel `index`'s coding in this chunk after `point`.
  void Open(unsigned index, const char* point) {
    std::unique_ptr<Channel>& channel = channels_[index];
    if (!channel) channel = std::make_unique<Channel>();
    channel->Start(point);
    open_[index] = true;
  }

  // Starts the context `index` of the items after POINT14 after `values`.
  void OpenTail(unsigned index, const char* values) {
    std::unique_ptr<Tail>& tail = tails_[index];
    if (!tail) tail = std::make_unique<Tail>(length_ - kPoint14Size, extra_bytes_);
    tail->Start(values);
    tail_open_[index] = true;
  }

  // Decodes the items after POINT14 in the context `context` into `values`.
  void DecodeTail(unsigned context, char* values) {
    char* last = tails_[tail_current_]->last.data();
    if (context != tail_current_) {
      tail_current_ = context;
      if (!tail_open_[context]) {
        OpenTail(context, last);
        last = tails_[context]->last.data();
      }
    }
    Tail& tail = *tails_[tail_current_];
    if (rgb_at_ != 0 && layers_[rgb_layer_].Coded()) {
      DecodeRgb(layers_[rgb_layer_].Decoder(), tail.rgb, last + rgb_at_ - kPoint14Size);
    }
    if (!colour_only_) DecodeNirAndBytes(tail, last);
    std::memcpy(values, last, length_ - kPoint14Size);
  }

  void DecodeOtherFields(Channel& channel, unsigned r, unsigned n, bool time_changed, bool angle_changed,
                         bool source_changed) {
    char* last = channel.last.data();
    const unsigned kind = ReturnKind(r, n);
    if (layers_[kZ].Coded()) {
      const auto k = static_cast<std::uint32_t>(channel.dx.k + channel.dy.k) / 2;
      const std::uint32_t context = (n == 1) + std::min(k & ~1u, 18u);
      std::int32_t& height = channel.heights[HeightHistory(n, r)];
      height = DecodeInteger(layers_[kZ].Decoder(), channel.z, height, context);
      ExtendedRecord::kZ.Set(last, height);
    }
    if (layers_[kClassLayer].Coded()) {
      // The context: the last class's bits 0 to 4, and whether the point is its pulse's only return.
      const std::size_t context = std::size_t{Byte(last, ExtendedRecord::kClassByte) & 0x1Fu} << 1 | (kind == 3);
      last[ExtendedRecord::kClassByte] =
          static_cast<char>(layers_[kClassLayer].Decoder().DecodeSymbol(channel.classes.For(context)));
    }
    if (layers_[kFlagsLayer].Coded()) {
      // The flags' symbol: the classification flags (bits 0-3), the scan
      // direction (4) and the edge of flight line (5); the channel stays.
      using R = ExtendedRecord;
      const unsigned byte = Byte(last, R::kFlagsByte);
      const unsigned before =
          R::kClassFlags.Of(byte) | R::kScanDirection.Of(byte) << 4 | R::kEdgeOfFlightLine.Of(byte) << 5;
      const std::uint32_t flags = layers_[kFlagsLayer].Decoder().DecodeSymbol(channel.flags.For(before));
      const unsigned after =
          R::kScannerChannel.With((flags & 15) | (flags >> 4) << R::kScanDirection.shift, R::kScannerChannel.Of(byte));
      last[R::kFlagsByte] = static_cast<char>(after);
    }
    if (layers_[kIntensityLayer].Coded()) {
      std::uint16_t& intensity = channel.intensities[kind << 1 | time_changed];
      intensity = static_cast<std::uint16_t>(
          DecodeInteger(layers_[kIntensityLayer].Decoder(), channel.intensity, intensity, kind));
      ExtendedRecord::kIntensity.Set(last, intensity);
    }
    if (angle_changed && layers_[kScanAngleLayer].Coded()) {
      const std::int32_t angle = DecodeInteger(layers_[kScanAngleLayer].Decoder(), channel.scan_angle,
                                               ExtendedRecord::kScanAngle.In(last), time_changed);
      ExtendedRecord::kScanAngle.Set(last, static_cast<std::int16_t>(angle));
    }
    if (layers_[kUserDataLayer].Coded()) {
      ExtendedRecord::kUserData.Set(last, static_cast<std::uint8_t>(layers_[kUserDataLayer].Decoder().DecodeSymbol(
                                              channel.user_data.For(ExtendedRecord::kUserData.In(last) / 4))));
    }
    if (source_changed && layers_[kSourceIdLayer].Coded()) {
      const std::int32_t id =
          DecodeInteger(layers_[kSourceIdLayer].Decoder(), channel.source_id, ExtendedRecord::kSourceId.In(last));
      ExtendedRecord::kSourceId.Set(last, static_cast<std::uint16_t>(id));
    }
    if (time_changed && layers_[kGpsTimeLayer].Coded()) {
      Put(last + ExtendedRecord::kGpsTime.at, channel.time.Next(layers_[kGpsTimeLayer].Decoder()));
    }
  }

  // The near infrared: its low and high byte, each as its change; the
  // extra bytes: each as its change, in a layer of its own. `last`: the
  // values from the colour on.
  void DecodeNirAndBytes(Tail& tail, char* last) {
    if (nir_at_ != 0 && layers_[nir_layer_].Coded()) {
      ArithmeticDecoder& decoder = layers_[nir_layer_].Decoder();
      char* nir = last + nir_at_ - kPoint14Size;
      const std::uint32_t used = decoder.DecodeSymbol(tail.nir_used);
      std::uint32_t low = Byte(nir, 0), high = Byte(nir, 1);
      if (used & 1) low += decoder.DecodeSymbol(tail.nir_low);
      if (used & 2) high += decoder.DecodeSymbol(tail.nir_high);
      nir[0] = static_cast<char>(low & 0xFF);
      nir[1] = static_cast<char>(high & 0xFF);
    }
    for (std::size_t i = 0; i < extra_bytes_; ++i) {
      Layer& layer = layers_[bytes_layer_ + i];
      if (!layer.Coded()) continue;
      char& byte = last[extra_at_ - kPoint14Size + i];
      byte = static_cast<char>((Byte(&byte, 0) + layer.Decoder().DecodeSymbol(tail.bytes[i])) & 0xFF);
    }
  }

  std::size_t length_;
  std::size_t rgb_at_, nir_at_;  // 0 for none
  std::size_t extra_at_, extra_bytes_;
  bool colour_only_;
  std::size_t rgb_layer_, nir_layer_, bytes_layer_;  // the indexes of their layers
  std::vector<Layer> layers_;
  std::vector<std::uint8_t> bytes_;        // the layers decoded, one after another
  std::span<const std::uint8_t> pending_;  // taken from the feed and not yet used
  bool complete_ = true;                   // the chunk held all that its sizes claim
  std::optional<std::uint64_t> count_;     // the points the chunk counts
  std::array<std::unique_ptr<Channel>, 4> channels_;
  std::array<bool, 4> open_{};  // whether the channel has started in this chunk
  unsigned current_ = 0;
  std::array<std::unique_ptr<Tail>, 4> tails_;  // the contexts of the items after POINT14
  std::array<bool, 4> tail_open_{};
  unsigned tail_current_ = 0;
};

}  // namespace

std::uint8_t LazStepHistory(unsigned n, unsigned r) { return kStepHistory[n][r]; }

std::unique_ptr<LazPointDecoder> MakeLayeredDecoder(int format, std::size_t extra_bytes, LayeredFields fields) {
  return std::make_unique<LayeredDecoder>(format, extra_bytes, fields);
}

}  // namespace ptconv
