// The adaptive arithmetic coding that LAZ compresses point records with:
// the models, whose probabilities follow the symbols they have coded, the
// decoder of a stream of them, and the decoding of an integer as a
// prediction and a corrector. The coding is a fact of the format: every
// constant here must be as it is for a file to decode.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace ptconv {

// The interval of the coder is renormalised below this length.
inline constexpr std::uint32_t kArithmeticMinLength = 0x01000000;
// The interval's length at the start of a stream.
inline constexpr std::uint32_t kArithmeticMaxLength = 0xFFFFFFFF;
// Bits of the length dropped before it is multiplied by a probability: for
// a bit, and for a symbol of more than two.
inline constexpr int kBitLengthShift = 13;
inline constexpr int kSymbolLengthShift = 15;

// The probability of a 0 bit, from the bits counted so far.
class BitModel {
 public:
  BitModel() { Reset(); }
  // As at the start of a chunk: both bits equally likely.
  void Reset();
  // The probability of 0, scaled to 2^kBitLengthShift.
  std::uint32_t ZeroProbability() const { return zero_probability_; }
  // Counts a coded bit; the probability follows at intervals.
  void Count(std::uint32_t bit) {
    if (bit == 0) ++zero_count_;
    if (--until_update_ == 0) Update();
  }

 private:
  void Update();
  std::uint32_t zero_probability_ = 0, zero_count_ = 0, count_ = 0;
  std::uint32_t update_cycle_ = 0, until_update_ = 0;
};

// The probabilities of `symbols` symbols (2 to 2048), from the symbols
// counted so far, as a cumulative distribution scaled to
// 2^kSymbolLengthShift; a model for decoding also keeps a table that finds
// a symbol from a value quickly.
class SymbolModel {
 public:
  enum class Use { kDecoding, kEncoding };
  // Throws std::bad_alloc only.
  SymbolModel(std::uint32_t symbols, Use use = Use::kDecoding);
  // As at the start of a chunk: every symbol equally likely.
  void Reset();
  std::uint32_t Symbols() const { return symbols_; }
  // The cumulative probability of the symbols below `symbol`.
  std::uint32_t Below(std::uint32_t symbol) const { return distribution_[symbol]; }
  // The symbol whose cumulative range holds `scaled`, a value scaled as the
  // distribution: the last symbol whose Below is at most it.
  std::uint32_t Find(std::uint32_t scaled) const {
    std::uint32_t low = 0, high = symbols_;  // the symbol is in [low, high)
    if (table_ != nullptr) {
      // A damaged stream may give values past the distribution's scale.
      const std::uint32_t index = std::min(scaled >> table_shift_, last_index_);
      low = table_[index];
      high = table_[index + 1] + 1;
    }
    while (high > low + 1) {
      const std::uint32_t middle = (low + high) >> 1;
      if (distribution_[middle] > scaled) {
        high = middle;
      } else {
        low = middle;
      }
    }
    return low;
  }
  // Counts a coded symbol; the distribution follows at intervals.
  void Count(std::uint32_t symbol) {
    ++counts_[symbol];
    if (--until_update_ == 0) Update();
  }

 private:
  void Update();
  std::uint32_t symbols_;
  std::uint32_t table_shift_ = 0;  // a scaled value's bits dropped to index the table
  std::uint32_t last_index_ = 0;   // of the table
  // The distribution, the counts and the table in one block, near each other.
  std::unique_ptr<std::uint32_t[]> storage_;
  std::uint32_t* distribution_;
  std::uint32_t* counts_;
  // For decoding more than 16 symbols: for each value of the table's index,
  // the least symbol that a value with that index can be (and one more
  // entry past the last index); else null.
  std::uint32_t* table_ = nullptr;
  std::uint32_t total_ = 0, update_cycle_ = 0, until_update_ = 0;
};

// Where a decoder's bytes come from.
class ByteFeed {
 public:
  // The next bytes of the stream, at least one; none when it has no more.
  virtual std::span<const std::uint8_t> More() = 0;

 protected:
  ~ByteFeed() = default;
};

// Decodes the bits, symbols and raw bits of one arithmetic-coded stream.
// A stream damaged in any way decodes to some values, never beyond the
// models it is given; a stream that ends early reads as if zeros followed,
// which Overrun() counts.
class ArithmeticDecoder {
 public:
  // Starts decoding the stream that `feed` gives from its next byte; `feed`
  // must outlive the decoding.
  void Start(ByteFeed& feed);
  std::uint32_t DecodeBit(BitModel& model) {
    const std::uint32_t bound = model.ZeroProbability() * (length_ >> kBitLengthShift);
    const std::uint32_t bit = value_ >= bound;
    if (bit == 0) {
      length_ = bound;
    } else {
      value_ -= bound;
      length_ -= bound;
    }
    if (length_ < kArithmeticMinLength) Renormalise();
    model.Count(bit);
    return bit;
  }
  std::uint32_t DecodeSymbol(SymbolModel& model) {
    const std::uint32_t whole = length_;
    length_ >>= kSymbolLengthShift;
    const std::uint32_t symbol = model.Find(value_ / length_);
    const std::uint32_t low = model.Below(symbol) * length_;
    const std::uint32_t high = symbol + 1 == model.Symbols() ? whole : model.Below(symbol + 1) * length_;
    value_ -= low;
    length_ = high - low;
    if (length_ < kArithmeticMinLength) Renormalise();
    model.Count(symbol);
    return symbol;
  }
  // `bits` (1 to 32) bits, each value equally likely.
  std::uint32_t ReadBits(int bits);
  // The low 16 bits first, then the high.
  std::uint32_t ReadInt() {
    const std::uint32_t low = ReadShort();
    return low | ReadShort() << 16;
  }
  // The bytes the decoder took from the feed and has not used.
  std::size_t Unused() const { return static_cast<std::size_t>(end_ - next_); }
  // The bytes read past the end of the stream.
  std::uint64_t Overrun() const { return overrun_; }

 private:
  std::uint32_t ReadShort();
  std::uint32_t NextByte() {
    if (next_ == end_ && !Refill()) return 0;
    return *next_++;
  }
  bool Refill();
  void Renormalise() {
    do {
      value_ = value_ << 8 | NextByte();
      length_ <<= 8;
    } while (length_ < kArithmeticMinLength);
  }

  ByteFeed* feed_ = nullptr;
  const std::uint8_t* next_ = nullptr;
  const std::uint8_t* end_ = nullptr;
  std::uint64_t overrun_ = 0;
  std::uint32_t value_ = 0, length_ = 0;
};

// The models of an integer coded as a corrector to a prediction: the
// corrector's interval [-(2^k - 1), 2^k] by its k, a model of k for each
// context; where in the interval, by a model for each k (a bit for k = 0;
// for k beyond 8 the high 8 bits, the rest raw; nothing for k = 32, whose
// one corrector of 32 bits is -2^31).
class IntegerModels {
 public:
  // Integers of `bits` bits (1 to 32), with `contexts` models of k.
  // Throws std::bad_alloc only.
  IntegerModels(int bits, std::uint32_t contexts, SymbolModel::Use use = SymbolModel::Use::kDecoding);
  // As at the start of a chunk.
  void Reset();

  // The high bits of a position that each k's model codes.
  static constexpr int kHighBits = 8;
  // 2^bits for fewer than 32 bits: integers are taken modulo this; 0 for 32.
  std::uint32_t Range() const { return range_; }
  SymbolModel& Interval(std::uint32_t context) { return intervals_[context]; }
  BitModel& ZeroOrOne() { return zero_or_one_; }
  SymbolModel& Position(int k) { return positions_[static_cast<std::size_t>(k - 1)]; }

  // The k of the integer coded last: the next fields' contexts depend on it.
  int k = 0;

 private:
  std::uint32_t range_;
  std::vector<SymbolModel> intervals_;
  BitModel zero_or_one_;
  std::vector<SymbolModel> positions_;  // for k = 1 to the integers' bits
};

// The integer that `predicted` and the corrector decoded next in the
// context `context` (below the models' contexts) make, modulo Range():
// sets models.k. Arithmetic wraps, as the format's does.
std::int32_t DecodeInteger(ArithmeticDecoder& decoder, IntegerModels& models, std::int32_t predicted,
                           std::uint32_t context = 0);

}  // namespace ptconv
