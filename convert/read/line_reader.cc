#include "convert/read/line_reader.h"

#include <algorithm>
#include <cstdint>
#include <utility>

namespace ptconv {
namespace {

constexpr char kNotAscii = '\x80';
constexpr std::uint32_t kReplacementCharacter = 0xFFFD;
// The bytes of UTF-8 that a code unit gives at most; a first half of a pair
// gives none, and the three of its U+FFFD when the unit after it is no second.
constexpr std::size_t kMostUtf8BytesAUnit = 3;

bool IsLineEnd(char byte) { return byte == '\n' || byte == '\r' || byte == kCtrlZ; }

// The last line end in [begin, end), or nullptr. Lines are short: a block
// is searched from its end byte by byte.
const char* FindLastLineEnd(const char* begin, const char* end) {
  while (end != begin) {
    --end;
    if (IsLineEnd(*end)) return end;
  }
  return nullptr;
}

// Whether `byte`, after `before`, ends a line: a CR, a Ctrl-Z, or an LF
// that follows no CR (of a CR LF, the CR ends the line).
inline bool EndsLine(unsigned char before, unsigned char byte) {
  return (byte == '\r') | (byte == kCtrlZ) | ((byte == '\n') & (before != '\r'));
}

// The `n`th line end in [begin, end), which begins where a line begins, or
// the last line end where there are fewer; nullptr where there is none.
// Takes those found from `n`. The line ends are counted a chunk at a time,
// in a loop the compiler turns into vector operations: this thread counts
// every byte of the file.
const char* FindLineEndNumber(std::size_t& n, const char* begin, const char* end) {
  if (begin == end) return nullptr;
  constexpr std::ptrdiff_t kChunk = 128;
  const auto* const bytes = reinterpret_cast<const unsigned char*>(begin);
  const std::ptrdiff_t size = end - begin;
  // At a line start an LF follows no CR of its line.
  if (EndsLine(0, bytes[0]) && --n == 0) return begin;
  std::ptrdiff_t at = 1;
  for (; size - at >= kChunk; at += kChunk) {
    std::uint8_t count = 0;
    for (std::ptrdiff_t i = at; i < at + kChunk; ++i) count += EndsLine(bytes[i - 1], bytes[i]);
    if (count >= n) break;
    n -= count;
  }
  for (; at < size; ++at) {
    if (EndsLine(bytes[at - 1], bytes[at]) && --n == 0) return begin + at;
  }
  return FindLastLineEnd(begin, end);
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

LineReader::Result LineReader::NextBlock(std::vector<char>& block, std::size_t most, std::size_t most_lines) {
  if (finished_) return Result::kEnd;
  if (!started_ && !Start()) return Result::kError;
  if (read_failed_) return Result::kError;
  std::size_t lines_left = std::max<std::size_t>(most_lines, 1);
  // Whether `block` holds whole lines: they are given before a line that
  // spans reads, or before a read that failed.
  bool whole_lines = false;
  for (;;) {
    if (begin_ == end_) {
      if (!Fill()) {
        read_failed_ = whole_lines;
        return whole_lines ? Result::kLine : Result::kError;
      }
      if (begin_ == end_) {
        finished_ = true;
        return block.empty() ? Result::kEnd : Result::kLine;
      }
    }
    if (after_cr_) {
      after_cr_ = false;
      if (block_[begin_] == '\n') {
        // The LF of a CR LF stays with its CR, in a block that holds it.
        if (!block.empty()) block.push_back('\n');
        ++begin_;
        continue;
      }
    }
    const char* const first = block_.data() + begin_;
    const char* const last = block_.data() + end_;
    // Up to the last line end within `most` bytes and the lines left, or
    // else the first after them.
    const char* const window_end = first + std::min(most > block.size() ? most - block.size() : 0, end_ - begin_);
    const char* cut = FindLineEndNumber(lines_left, first, window_end);
    if (cut == nullptr) {
      if (whole_lines) return Result::kLine;
      cut = FindLineEnd(window_end, last);
      if (cut == last) {
        block.insert(block.end(), first, last);
        begin_ = end_;
        if (stopped_ && block.size() >= block_.size() && stopped_()) {
          finished_ = true;
          return Result::kStopped;
        }
        continue;
      }
      --lines_left;
    }
    block.insert(block.end(), first, cut + 1);
    whole_lines = true;
    after_cr_ = *cut == '\r';
    begin_ = static_cast<std::size_t>(cut - block_.data()) + 1;
    // Where the bytes read are used up, read on to fill the block or to
    // see the end of the file.
    if (begin_ != end_ || block.size() >= most || lines_left == 0) return Result::kLine;
  }
}

bool EndsData(std::string_view block) {
  for (std::size_t at = block.find(kCtrlZ); at != std::string_view::npos; at = block.find(kCtrlZ, at + 1)) {
    if (at == 0 || IsLineEnd(block[at - 1])) return true;
  }
  return false;
}

}  // namespace ptconv
