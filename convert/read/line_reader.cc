#include "convert/read/line_reader.h"

#include <algorithm>
#include <cstdint>
#include <utility>

#include "convert/byte_scan.h"

namespace ptconv {
namespace {

constexpr char kCtrlZ = '\x1A';
constexpr char kNotAscii = '\x80';
constexpr std::uint32_t kReplacementCharacter = 0xFFFD;
// The bytes of UTF-8 that a code unit gives at most; a first half of a pair
// gives none, and the three of its U+FFFD when the unit after it is no second.
constexpr std::size_t kMostUtf8BytesAUnit = 3;

const char* FindLineEnd(const char* begin, const char* end) {
  return detail::FindFirstOf<'\n', '\r', kCtrlZ>(begin, end);
}

}  // namespace

LineReader::LineReader(InputFile& file, std::size_t block_size) : LineReader(file, nullptr, block_size) {}

LineReader::LineReader(InputFile& file, std::function<bool()> stopped, std::size_t block_size, Utf16 utf16)
    : file_(file), stopped_(std::move(stopped)), block_(std::max<std::size_t>(block_size, 16)), utf16_(utf16) {
  // Room for the undecoded bytes of a UTF-16 file and for a line that spans
  // blocks, as long as a block, is taken here, so that while reading only a
  // longer line asks for memory.
  raw_.reserve(block_.size());
  long_line_.reserve(block_.size());
}

bool LineReader::Start() {
  started_ = true;
  while (end_ < 3) {
    const std::ptrdiff_t count = file_.Read({block_.data() + end_, block_.size() - end_});
    if (count < 0) return false;
    if (count == 0) {
      at_end_ = true;
      break;
    }
    end_ += static_cast<std::size_t>(count);
  }
  const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(block_[i]); };
  if (end_ >= 3 && byte(0) == 0xEF && byte(1) == 0xBB && byte(2) == 0xBF) {
    begin_ = 3;
  } else if (end_ >= 2 && ((byte(0) == 0xFF && byte(1) == 0xFE) || (byte(0) == 0xFE && byte(1) == 0xFF))) {
    encoding_ = byte(0) == 0xFF ? Encoding::kUtf16LittleEndian : Encoding::kUtf16BigEndian;
    raw_.assign(block_.begin() + 2, block_.begin() + static_cast<std::ptrdiff_t>(end_));
    const std::size_t size = raw_.size();
    raw_.resize(block_.size());
    begin_ = end_ = 0;
    Decode(raw_.data(), size);
    if (at_end_) Decode(nullptr, 0);
  }
  return true;
}

bool LineReader::Fill() {
  begin_ = end_ = 0;
  while (end_ == 0 && !at_end_) {
    std::vector<char>& target = encoding_ == Encoding::kBytes ? block_ : raw_;
    const std::ptrdiff_t count = file_.Read(target);
    if (count < 0) return false;
    if (count == 0) at_end_ = true;
    if (encoding_ == Encoding::kBytes) {
      end_ = static_cast<std::size_t>(count);
    } else {
      Decode(raw_.data(), static_cast<std::size_t>(count));
    }
  }
  return true;
}

// Appends the code units of `raw` to the block; an empty `raw` at the end of
// the file flushes what is left of a code unit or a pair.
void LineReader::Decode(const char* raw, std::size_t size) {
  if (utf16_ == Utf16::kUtf8) {
    // UTF-8 takes more bytes than the code units it comes from: besides
    // those of `raw`, a first half left from before, and a last byte.
    const std::size_t most = end_ + ((size + 1) / 2 + 2) * kMostUtf8BytesAUnit;
    if (block_.size() < most) block_.resize(most);
  }
  if (size == 0) {
    if (high_surrogate_ != 0) PutCodePoint(kReplacementCharacter);
    high_surrogate_ = 0;
    if (has_odd_byte_) PutCodePoint(kReplacementCharacter);
    has_odd_byte_ = false;
    return;
  }
  const auto put = [&](char first, char second) {
    const auto hi = static_cast<std::uint8_t>(encoding_ == Encoding::kUtf16LittleEndian ? second : first);
    const auto lo = static_cast<std::uint8_t>(encoding_ == Encoding::kUtf16LittleEndian ? first : second);
    PutUnit(static_cast<std::uint16_t>(hi << 8 | lo));
  };
  std::size_t i = 0;
  if (has_odd_byte_) {
    put(odd_byte_, raw[0]);
    has_odd_byte_ = false;
    i = 1;
  }
  for (; i + 1 < size; i += 2) put(raw[i], raw[i + 1]);
  if (i < size) {
    has_odd_byte_ = true;
    odd_byte_ = raw[i];
  }
}

void LineReader::PutUnit(std::uint16_t unit) {
  if (utf16_ == Utf16::kAscii) {
    block_[end_++] = unit < 0x80 ? static_cast<char>(unit) : kNotAscii;
    return;
  }
  const bool high = unit >= 0xD800 && unit < 0xDC00;
  const bool low = unit >= 0xDC00 && unit < 0xE000;
  if (high_surrogate_ != 0) {
    const std::uint32_t first = std::exchange(high_surrogate_, 0);
    if (low) {
      PutCodePoint(0x10000 + ((first - 0xD800) << 10) + (unit - 0xDC00u));
      return;
    }
    PutCodePoint(kReplacementCharacter);
  }
  if (high) {
    high_surrogate_ = unit;
  } else {
    PutCodePoint(low ? kReplacementCharacter : unit);
  }
}

// Appends a code point's bytes: UTF-8 by Utf16::kUtf8, else the one byte
// that stands for any character beyond ASCII.
void LineReader::PutCodePoint(std::uint32_t code_point) {
  const auto byte = [&](std::uint32_t value) { block_[end_++] = static_cast<char>(value); };
  if (utf16_ == Utf16::kAscii) {
    byte(static_cast<std::uint8_t>(kNotAscii));
  } else if (code_point < 0x80) {
    byte(code_point);
  } else if (code_point < 0x800) {
    byte(0xC0 | code_point >> 6);
    byte(0x80 | (code_point & 0x3F));
  } else if (code_point < 0x10000) {
    byte(0xE0 | code_point >> 12);
    byte(0x80 | (code_point >> 6 & 0x3F));
    byte(0x80 | (code_point & 0x3F));
  } else {
    byte(0xF0 | code_point >> 18);
    byte(0x80 | (code_point >> 12 & 0x3F));
    byte(0x80 | (code_point >> 6 & 0x3F));
    byte(0x80 | (code_point & 0x3F));
  }
}

LineReader::Result LineReader::Next(std::string_view& line) {
  if (finished_) return Result::kEnd;
  if (!started_ && !Start()) return Result::kError;
  long_line_.clear();
  bool spans_blocks = false;
  for (;;) {
    if (begin_ == end_) {
      if (!Fill()) return Result::kError;
      if (begin_ == end_) {
        finished_ = true;
        if (!spans_blocks) return Result::kEnd;
        line = long_line_;
        return Result::kLine;
      }
    }
    if (!spans_blocks) {
      if (after_cr_) {
        after_cr_ = false;
        if (block_[begin_] == '\n') {
          ++begin_;
          continue;
        }
      }
      if (block_[begin_] == kCtrlZ) {
        finished_ = true;
        return Result::kEnd;
      }
    }
    const char* const first = block_.data() + begin_;
    const char* const last = block_.data() + end_;
    const char* const line_end = FindLineEnd(first, last);
    if (line_end == last) {
      long_line_.append(first, last);
      spans_blocks = true;
      begin_ = end_;
      if (stopped_ && long_line_.size() >= block_.size() && stopped_()) {
        finished_ = true;
        return Result::kStopped;
      }
      continue;
    }
    after_cr_ = *line_end == '\r';
    begin_ = static_cast<std::size_t>(line_end - block_.data()) + 1;
    if (spans_blocks) {
      long_line_.append(first, line_end);
      line = long_line_;
    } else {
      line = std::string_view(first, static_cast<std::size_t>(line_end - first));
    }
    return Result::kLine;
  }
}

}  // namespace ptconv
