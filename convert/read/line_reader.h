// Cuts a coordinate file into lines on its raw bytes, reading it in large
// blocks; only the current line is held. Or hands out its bytes in blocks of
// whole lines, for other threads to cut (CutLines).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "convert/byte_scan.h"
#include "system/files.h"

namespace ptconv {

inline constexpr char kCtrlZ = '\x1A';

// Line rules: a line ends at CR LF, at a lone LF or at a lone CR; the line end
// is not part of the line. A final line without a line end is read whole; a
// line end at the very end adds no empty line. The byte 0x1A (Ctrl-Z) where a
// line begins ends the data; inside a line it ends the line and is skipped.
// A UTF-8 byte-order mark at the start is skipped. A file that starts with a
// UTF-16 byte-order mark (FF FE or FE FF) is decoded first, by Utf16.
class LineReader {
 public:
  enum class Result { kLine, kEnd, kError, kStopped };

  // How the code units of a UTF-16 file become bytes.
  enum class Utf16 {
    // A code unit below 0x80 becomes that byte, any other (and a lone last
    // byte) the byte 0x80, which is no separator, digit or sign.
    kAscii,
    // UTF-8; a surrogate without its other half, and a lone last byte,
    // become U+FFFD. No byte of a character beyond ASCII is below 0x80.
    kUtf8,
  };

  static constexpr std::size_t kBlockSize = std::size_t{1} << 18;

  explicit LineReader(InputFile& file, std::size_t block_size = kBlockSize);
  // `stopped` is asked after each block read while the line is longer than
  // a block, so that a line of a gigabyte (or a file of zeros) can be given
  // up long before its end.
  LineReader(InputFile& file, std::function<bool()> stopped, std::size_t block_size = kBlockSize,
             Utf16 utf16 = Utf16::kAscii);

  // The next line, valid until the next call; kError when a read failed;
  // kStopped when `stopped` said so, and from then on kEnd. Throws
  // std::bad_alloc only for a line longer than a block, which it could not
  // hold.
  Result Next(std::string_view& line);

  // The next lines, whole, with their line ends, in `block`, which is empty
  // when given: at most `most` bytes and `most_lines` lines of them, or one
  // line longer than `most`. The bytes are those the lines are cut from
  // (decoded, for a UTF-16 file; after the UTF-8 mark); where the last line
  // ends at a CR whose LF follows, the LF is left for the next call, which
  // skips it. The bytes end at a line end, but for the file's last line
  // where it has none; a Ctrl-Z stays in them (CutLines finds where it ends
  // the data). kLine when it gave bytes (those read before a failed read
  // among them); kEnd at the end; kError when a read failed; kStopped when
  // `stopped` said so, and from then on kEnd. After kError and kStopped,
  // what `block` holds is part of a line, to be dropped. One reader gives
  // lines either by Next or by NextBlock.
  Result NextBlock(std::vector<char>& block, std::size_t most, std::size_t most_lines);
  // Whether every line has been given: the next call gives kEnd.
  bool AtEnd() const { return finished_; }

 private:
  enum class Encoding { kBytes, kUtf16LittleEndian, kUtf16BigEndian };

  bool Start();
  bool Fill();
  void Decode(const char* raw, std::size_t size);
  void PutUnit(std::uint16_t unit);
  void PutCodePoint(std::uint32_t code_point);

  InputFile& file_;
  std::function<bool()> stopped_;
  std::vector<char> block_;  // decoded bytes of the file
  std::vector<char> raw_;    // undecoded bytes, for UTF-16 files
  std::string long_line_;    // a line that spans blocks
  std::size_t begin_ = 0, end_ = 0;
  Encoding encoding_ = Encoding::kBytes;
  Utf16 utf16_;
  bool started_ = false;
  bool at_end_ = false;        // the file has no more bytes
  bool finished_ = false;      // no more lines
  bool read_failed_ = false;   // NextBlock: a read failed after the lines it gave last
  bool after_cr_ = false;      // the last line ended at a CR, whose LF may follow
  bool has_odd_byte_ = false;  // UTF-16: the first byte of a code unit read so far
  char odd_byte_ = 0;
  std::uint16_t high_surrogate_ = 0;  // Utf16::kUtf8: the first half of a pair read so far; 0 for none
};

// The first line end (CR, LF or Ctrl-Z) in [begin, end), or end.
inline const char* FindLineEnd(const char* begin, const char* end) {
  return detail::FindFirstOf<'\n', '\r', kCtrlZ>(begin, end);
}

// Whether a Ctrl-Z where a line begins ends the data in `block`, bytes that
// LineReader::NextBlock gave (which begin where a line begins): a Ctrl-Z
// first in the block or after a line end. One inside a line only ends it.
bool EndsData(std::string_view block);

// Cuts `block`, bytes that LineReader::NextBlock gave, into its lines by the
// line rules above, and calls `each_line(line)` with each in turn while it
// returns true. Returns false when a Ctrl-Z at a line start ended the data
// (the line before it was the last), true otherwise.
template <typename EachLine>
bool CutLines(std::string_view block, EachLine each_line) {
  const char* begin = block.data();
  const char* const end = begin + block.size();
  while (begin != end) {
    if (*begin == kCtrlZ) return false;
    const char* const line_end = FindLineEnd(begin, end);
    if (!each_line(std::string_view(begin, static_cast<std::size_t>(line_end - begin))) || line_end == end) break;
    begin = line_end + 1;
    if (*line_end == '\r' && begin != end && *begin == '\n') ++begin;
  }
  return true;
}

}  // namespace ptconv
