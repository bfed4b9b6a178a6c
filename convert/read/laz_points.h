// The compressed point data of LAZ files: the LASzip record that says how
// they are compressed, the table of their chunks, and the decoding of a
// chunk's points into LAS point records.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "convert/read/arithmetic_coding.h"

namespace ptconv {

// The variable length record that marks a LAZ file's compression.
inline constexpr std::string_view kLaszipUserId = "laszip encoded";
inline constexpr std::uint16_t kLaszipRecordId = 22204;

// What the LASzip record says.
struct LazLayout {
  enum Compressor : std::uint16_t { kPointwise = 1, kPointwiseChunked = 2, kLayeredChunked = 3 };
  struct Item {
    enum Type : std::uint16_t {
      kByte = 0,
      kPoint10 = 6,
      kGpsTime11 = 7,
      kRgb12 = 8,
      kPoint14 = 10,
      kRgb14 = 11,
      kRgbNir14 = 12,
      kByte14 = 14
    };
    std::uint16_t type, size, version;
  };
  std::uint16_t compressor = 0;
  std::uint16_t coder = 0;
  int major = 0, minor = 0, revision = 0;  // of the compressor that wrote the file
  // Points a chunk; kVariableChunks where the chunk table gives each
  // chunk's, and for kPointwise the whole file is one chunk.
  std::uint32_t chunk_size = 0;
  std::vector<Item> items;
};
inline constexpr std::uint32_t kVariableChunks = 0xFFFFFFFF;

// The LASzip record's layout from its bytes (after the record's header), or
// what is wrong with it: "LAS: ..." as the LAS reader says it.
std::optional<std::string> ParseLaszipRecord(std::span<const char> bytes, LazLayout& layout);

// Whether this program decodes the points that `layout` describes for the
// point format `format` with records of `record_length` bytes; if not, what
// it does not read, or what does not fit: "LAS: ...". Read, of the
// arithmetic coder: the pointwise compressors (1 and 2, chunked) for point
// formats 0 to 3, the items POINT10, then GPSTIME11 where the format has
// the time, RGB12 where it has colour, and BYTE for the bytes a record
// holds beyond its format's, each item of version 1 or 2, in any mixture
// (the versions of one file may differ); the layered chunked compressor (3)
// for point formats 6 to 8, the items of version 3: POINT14, then RGB14 for
// format 7 or RGBNIR14 for 8, and BYTE14 for the bytes beyond the format's;
// the items' sizes adding up to the length.
std::optional<std::string> CheckLaszipItems(const LazLayout& layout, int format, std::uint16_t record_length);

// Which of 16 histories of the coordinates' differences a point's number of
// returns n and return number r (each 0 to 7) select: returns numbered as
// the LAS format has them get one each, other combinations share the rest.
std::uint8_t LazReturnHistory(unsigned n, unsigned r);

// A chunk, as the chunk table lists it.
struct LazChunk {
  std::uint64_t points;  // its points
  std::uint64_t bytes;   // its bytes
};

// Decodes a chunk table's `count` entries, coded as `decoder` reads them:
// each chunk's points (where `variable`; else each gets `chunk_size`) and
// its bytes. Throws std::bad_alloc only; the entries of a stream that ends
// early are what its zeros give (Overrun tells).
std::vector<LazChunk> DecodeChunkTable(ArithmeticDecoder& decoder, std::uint32_t count, bool variable,
                                       std::uint32_t chunk_size);

// Decodes the points of chunks, one chunk after another, into LAS point
// records of the layout it was made for (CheckLaszipItems accepted it).
class LazPointDecoder {
 public:
  virtual ~LazPointDecoder() = default;
  // Starts a chunk: `first` is its first record, stored as it is; the
  // others are decoded from `feed`'s bytes, which start just after it.
  virtual void StartChunk(const char* first, ByteFeed& feed) = 0;
  // Decodes the chunk's next record into `record` (the record length).
  virtual void Next(char* record) = 0;
  // The chunk's coded bytes taken from its feed and not used, and those
  // read beyond the feed's end (a stream that ends early).
  virtual std::size_t Unused() const = 0;
  virtual std::uint64_t Overrun() const = 0;
  // The points the chunk counts, where its coding holds a count (the
  // layered compressor's does) and StartChunk read it; else nullopt.
  virtual std::optional<std::uint64_t> ChunkPoints() const { return std::nullopt; }
};

// A decoder for `layout` (accepted by CheckLaszipItems for `format`).
// Throws std::bad_alloc only.
std::unique_ptr<LazPointDecoder> MakeLazPointDecoder(const LazLayout& layout, int format);

// A decoder for `layout` whose records hold at least their colour right:
// where the compressor keeps the colour in layers of its own (the layered
// one), only those and what they depend on are decoded, and the records'
// other fields are not theirs; else a decoder of whole records. Throws
// std::bad_alloc only.
std::unique_ptr<LazPointDecoder> MakeLazColourDecoder(const LazLayout& layout, int format);

}  // namespace ptconv
