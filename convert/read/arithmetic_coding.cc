/*
 * Adaptive arithmetic decoding. Bit and symbol models keep counts and turn them into probabilities
 * scaled to a fixed number of bits. They recompute only at update cycles that lengthen by a
 * quarter each time. The decoder holds a 32-bit value read from a byte feed, and Start must run
 * before any read. DecodeInteger reads a context's symbol k, the corrector's bit length, then a
 * bit or a position (plus raw low bits) for the corrector. It adds the corrector to a prediction
 * and folds the sum into the models' range.
 */
#include "convert/read/arithmetic_coding.h"

#include <algorithm>

namespace ptconv {
namespace {

// Counts are halved once their total passes these.
constexpr std::uint32_t kBitMaxCount = std::uint32_t{1} << kBitLengthShift;
constexpr std::uint32_t kSymbolMaxCount = std::uint32_t{1} << kSymbolLengthShift;

}  // namespace

void BitModel::Reset() {
  zero_count_ = 1;
  count_ = 2;
  zero_probability_ = std::uint32_t{1} << (kBitLengthShift - 1);
  // Cycles go 4, 5, 6, 7, 8, 10, … up to 64, so the model adapts fast at first.
  update_cycle_ = until_update_ = 4;
}

void BitModel::Update() {
  if ((count_ += update_cycle_) > kBitMaxCount) {
    count_ = (count_ + 1) >> 1;
    zero_count_ = (zero_count_ + 1) >> 1;
    // This keeps the count above the zero count, so a one never gets probability 0.
    if (zero_count_ == count_) ++count_;
  }
  // With zero count 1 and count 2, this gives half of 2^kBitLengthShift, the value that Reset
  // sets.
  const std::uint32_t scale = 0x80000000U / count_;
  zero_probability_ = (zero_count_ * scale) >> (31 - kBitLengthShift);
  update_cycle_ = std::min<std::uint32_t>((5 * update_cycle_) >> 2, 64);
  until_update_ = update_cycle_;
}

SymbolModel::SymbolModel(std::uint32_t symbols, Use use) : symbols_(symbols) {
  std::size_t table_size = 0;
  if (use == Use::kDecoding && symbols > 16) {
    int table_bits = 3;
    while (symbols > (std::uint32_t{1} << (table_bits + 2))) ++table_bits;
    table_shift_ = static_cast<std::uint32_t>(kSymbolLengthShift - table_bits);
    last_index_ = std::uint32_t{1} << table_bits;
    table_size = last_index_ + 2;
  }
  // One allocation holds the distribution, the counts and the lookup table, in that order.
  storage_ = std::make_unique<std::uint32_t[]>(2 * std::size_t{symbols} + table_size);
  distribution_ = storage_.get();
  counts_ = distribution_ + symbols;
  if (table_size != 0) table_ = counts_ + symbols;
  Reset();
}

void SymbolModel::Reset() {
  total_ = 0;
  // Each count starts at 1, so the first Update's addition of `symbols_` makes the total equal
  // their sum.
  update_cycle_ = symbols_;
  std::fill(counts_, counts_ + symbols_, 1);
  Update();
  update_cycle_ = until_update_ = (symbols_ + 6) >> 1;
}

void SymbolModel::Update() {
  if ((total_ += update_cycle_) > kSymbolMaxCount) {
    total_ = 0;
    // After halving, the total is summed afresh from the rounded-up counts.
    for (std::uint32_t k = 0; k < symbols_; ++k) total_ += (counts_[k] = (counts_[k] + 1) >> 1);
  }
  const std::uint32_t scale = 0x80000000U / total_;
  std::uint32_t sum = 0;
  for (std::uint32_t k = 0; k < symbols_; ++k) {
    distribution_[k] = (scale * sum) >> (31 - kSymbolLengthShift);
    sum += counts_[k];
  }
  if (table_ != nullptr) {
    // Each index's entry is the symbol whose range holds the index's first value.
    const std::size_t last_index = last_index_;
    std::size_t index = 0;
    table_[0] = 0;
    for (std::uint32_t k = 0; k < symbols_; ++k) {
      const std::size_t first = distribution_[k] >> table_shift_;
      while (index < first) table_[++index] = k - 1;
    }
    while (index <= last_index) table_[++index] = symbols_ - 1;
  }
  update_cycle_ = std::min((5 * update_cycle_) >> 2, (symbols_ + 6) << 3);
  until_update_ = update_cycle_;
}

void ArithmeticDecoder::Start(ByteFeed& feed) {
  feed_ = &feed;
  next_ = end_ = nullptr;
  overrun_ = 0;
  length_ = kArithmeticMaxLength;
  value_ = 0;
  // The first four bytes fill the value, big-endian.
  for (int i = 0; i < 4; ++i) value_ = value_ << 8 | NextByte();
}

bool ArithmeticDecoder::Refill() {
  const std::span<const std::uint8_t> more = feed_->More();
  if (more.empty()) {
    ++overrun_;
    return false;
  }
  next_ = more.data();
  end_ = more.data() + more.size();
  return true;
}

std::uint32_t ArithmeticDecoder::ReadBits(int bits) {
  if (bits > 19) {
    // Beyond 19 bits the length would be too short: the low 16 come first.
    const std::uint32_t low = ReadShort();
    return low | ReadBits(bits - 16) << 16;
  }
  // The length splits into 2^bits equal parts, and the quotient is the part that holds the value.
  length_ >>= bits;
  const std::uint32_t value = value_ / length_;
  value_ -= value * length_;
  if (length_ < kArithmeticMinLength) Renormalise();
  return value & ((std::uint32_t{1} << bits) - 1);
}

std::uint32_t ArithmeticDecoder::ReadShort() { return ReadBits(16); }

IntegerModels::IntegerModels(int bits, std::uint32_t contexts, SymbolModel::Use use)
    : range_(bits < 32 ? std::uint32_t{1} << bits : 0) {
  intervals_.reserve(contexts);
  for (std::uint32_t i = 0; i < contexts; ++i) {
    intervals_.emplace_back(static_cast<std::uint32_t>(bits + 1), use);
  }
  positions_.reserve(static_cast<std::size_t>(bits));
  for (int i = 1; i <= bits; ++i) {
    // Position k has 2^min(k, kHighBits) symbols; any bits above kHighBits come raw, by ReadBits.
    positions_.emplace_back(std::uint32_t{1} << std::min(i, kHighBits), use);
  }
}

void IntegerModels::Reset() {
  for (SymbolModel& model : intervals_) model.Reset();
  zero_or_one_.Reset();
  for (SymbolModel& model : positions_) model.Reset();
  k = 0;
}

std::int32_t DecodeInteger(ArithmeticDecoder& decoder, IntegerModels& models, std::int32_t predicted,
                           std::uint32_t context) {
  const int k = static_cast<int>(decoder.DecodeSymbol(models.Interval(context)));
  models.k = k;
  std::uint32_t corrector;
  if (k == 0) {
    corrector = decoder.DecodeBit(models.ZeroOrOne());
  } else if (k == 32) {
    // Of 32 bits, the interval of k = 32 holds one corrector, the least,
    // which the format codes by its k alone.
    corrector = std::uint32_t{1} << 31;
  } else {
    std::uint32_t position = decoder.DecodeSymbol(models.Position(k));
    if (k > IntegerModels::kHighBits) {
      const int low_bits = k - IntegerModels::kHighBits;
      position = position << low_bits | decoder.ReadBits(low_bits);
    }
    // Positions from 2^(k-1) on stand for 2^(k-1) + 1 to 2^k, those below
    // for -(2^k - 1) to -2^(k-1).
    const std::uint32_t half = std::uint32_t{1} << (k - 1);
    // For k = 2, half is 2: positions 2 and 3 give 3 and 4, positions 0 and 1 give -3 and -2.
    corrector = position >= half ? position + 1 : position - (half - 1) - half;
  }
  // The sum is unsigned, so it wraps instead of overflowing.
  std::uint32_t real = static_cast<std::uint32_t>(predicted) + corrector;
  const std::uint32_t range = models.Range();
  if (range != 0) {
    // Folded into [0, range): predictions and correctors of fewer bits
    // stay within twice the range.
    if (static_cast<std::int32_t>(real) < 0) {
      // With range 256: 250 + 10 = 260 becomes 4, and 3 - 5 = -2 becomes 254.
      real += range;
    } else if (real >= range) {
      real -= range;
    }
  }
  return static_cast<std::int32_t>(real);
}

}  // namespace ptconv
