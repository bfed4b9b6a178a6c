/*
 * Reads the points of a PLY file: the x, y and z of each vertex and, where red, green and blue are
 * all uchar or all ushort, its colour. Read and ReadRecords call Start on their first call; it
 * parses the header into header_, keeps the elements up to the vertex element, and skips the
 * elements before it. For 16-bit colours it first rewinds the file and reads every vertex once, to
 * choose colour_shift_. Block holds the file's bytes, and every parse step consumes from it.
 * Binary vertices of one fixed size are handed out raw and turned into points later by Decode; all
 * other vertices are parsed here. A failure is stored once in failure_ and given only after the
 * points read before it.
 */
#include "convert/read/ply_reader.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "convert/text_rules.h"

namespace ptconv {
namespace {

// Counted over the header lines taken, line ends included; this is the 65536 that the kTooLong
// message names.
constexpr std::size_t kMaxHeaderBytes = 65536;
// A single ASCII value longer than this makes NextToken give kTooLong rather than grow the block
// further.
constexpr std::size_t kMaxAsciiValueBytes = 65536;
// 2^20 = 1048576 bytes; Block doubles past this only when one item it must hold does not fit.
constexpr std::size_t kDefaultBlockSize = std::size_t{1} << 20;

// Taken from the format line; Header starts at kAscii until one is seen.
enum class Encoding { kAscii, kBinaryLittleEndian, kBinaryBigEndian };

// The order must match the rows of kTypes, because Describe indexes that table by this enum's
// value.
enum class Type : std::uint8_t { kInt8, kUint8, kInt16, kUint16, kInt32, kUint32, kFloat32, kFloat64 };

// One row per PLY scalar type; a header word matches either its name or its alias.
struct TypeName {
  std::string_view name, alias;
  Type type;
  std::size_t size;
  // Bounds ReadWholeNumber for ASCII list counts and colour components. It is 0 for the float
  // types, which never take either role.
  std::uint64_t max;  // of an integer type
};

// Row i must describe Type i, e.g. row 3 is kUint16, for Describe to find the right entry.
constexpr std::array<TypeName, 8> kTypes = {{
    {"char", "int8", Type::kInt8, 1, 0x7F},
    {"uchar", "uint8", Type::kUint8, 1, 0xFF},
    {"short", "int16", Type::kInt16, 2, 0x7FFF},
    {"ushort", "uint16", Type::kUint16, 2, 0xFFFF},
    {"int", "int32", Type::kInt32, 4, 0x7FFFFFFF},
    {"uint", "uint32", Type::kUint32, 4, 0xFFFFFFFF},
    {"float", "float32", Type::kFloat32, 4, 0},
    {"double", "float64", Type::kFloat64, 8, 0},
}};

const TypeName& Describe(Type type) { return kTypes[static_cast<std::size_t>(type)]; }
std::size_t SizeOf(Type type) { return Describe(type).size; }
bool IsInteger(Type type) { return type != Type::kFloat32 && type != Type::kFloat64; }

// Linear search over the eight rows, e.g. "uint8" matches the alias of row 1 and gives kUint8. Any
// other word gives nullopt, which the header reports as an unknown type.
std::optional<Type> TypeNamed(std::string_view word) {
  for (const TypeName& type : kTypes) {
    if (word == type.name || word == type.alias) return type.type;
  }
  return std::nullopt;
}

// What a vertex property is read for; the others are skipped.
enum Role : std::uint8_t { kX, kY, kZ, kRed, kGreen, kBlue, kRoleCount, kSkipped = kRoleCount };
// Indexed by Role; only a property with exactly one of these lowercase names takes that role.
constexpr std::array<std::string_view, kRoleCount> kRoleNames = {"x", "y", "z", "red", "green", "blue"};

struct Property {
  std::string name;
  Type type;                       // of the value, or of a list's items
  std::optional<Type> count_type;  // a list's
  // Set only by CheckVertexElement, and only for the vertex element; the properties of other
  // elements stay kSkipped.
  Role role = kSkipped;
};

struct Element {
  std::string name;
  std::uint64_t count;
  std::vector<Property> properties;
  // ParseHeaderLine starts it at 0, each scalar adds its size, and the first list resets it. Later
  // scalars add only while it is set, so it stays empty after a list. For example, float x, y, z
  // and uchar red, green, blue give 3*4 + 3 = 15.
  std::optional<std::size_t> binary_size;  // the bytes of an instance, unless it has a list
};

// kUnread: all three colour properties exist, but they are not all uchar and not all ushort;
// kNone: at least one is missing.
enum class Colour { kNone, k8Bit, k16Bit, kUnread };

struct Header {
  Encoding encoding = Encoding::kAscii;
  std::vector<Element> elements;  // those before the vertex element, then it
  Colour colour = Colour::kNone;
  std::string unread_colour_types;  // for kUnread: the three types, as "float, float, float"
};

// Where each role's value lies in a binary vertex without lists.
struct FixedLayout {
  // Byte offset of each role's value from the start of a record. Filled only when the vertex has a
  // binary_size; the colour entries stay 0 when there is no colour.
  std::array<std::size_t, kRoleCount> offset{};
  std::array<Type, kRoleCount> type{};
};

// A byte-order reversal that compilers turn into one instruction.
template <typename Unsigned>
Unsigned ByteSwap(Unsigned value) {
  // Each step shifts the result left by a byte and takes value's lowest byte. For 0x1234: after
  // step one swapped is 0x34 and value is 0x12; after step two swapped is 0x3412.
  Unsigned swapped = 0;
  for (std::size_t i = 0; i < sizeof(Unsigned); ++i) {
    swapped = static_cast<Unsigned>((swapped << 8) | (value & 0xFF));
    value = static_cast<Unsigned>(value >> 8);
  }
  return swapped;
}

// memcpy reads a value at any offset inside a record or block, aligned or not; bit_cast then gives
// that bit pattern as the number type.
template <typename Number, typename Unsigned>
Number Load(const char* bytes, bool swap) {
  static_assert(sizeof(Number) == sizeof(Unsigned));
  Unsigned bits;
  std::memcpy(&bits, bytes, sizeof bits);
  if (swap) bits = ByteSwap(bits);
  return std::bit_cast<Number>(bits);
}

// The binary value at `bytes`, widened exactly to double.
double DecodeValue(const char* bytes, Type type, bool swap) {
  switch (type) {
    // One-byte types have no byte order, so swap is ignored for them.
    case Type::kInt8: return static_cast<std::int8_t>(*bytes);
    case Type::kUint8: return static_cast<std::uint8_t>(*bytes);
    case Type::kInt16: return Load<std::int16_t, std::uint16_t>(bytes, swap);
    case Type::kUint16: return Load<std::uint16_t, std::uint16_t>(bytes, swap);
    case Type::kInt32: return Load<std::int32_t, std::uint32_t>(bytes, swap);
    case Type::kUint32: return Load<std::uint32_t, std::uint32_t>(bytes, swap);
    case Type::kFloat32: return Load<float, std::uint32_t>(bytes, swap);
    case Type::kFloat64: return Load<double, std::uint64_t>(bytes, swap);
  }
  // Reached only for a value outside the enum.
  return 0;
}

// A number of decimal digits only, at most `max`.
std::optional<std::uint64_t> ReadWholeNumber(std::string_view text, std::uint64_t max) {
  // An empty word is no number; a sign, a point or a blank inside the word fails at the digit test
  // below.
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (const char c : text) {
    // A byte below '0' wraps around to a large unsigned value, so the single test digit > 9
    // rejects it as well.
    const unsigned digit = static_cast<unsigned char>(c) - unsigned{'0'};
    // value * 10 + digit <= max exactly when value <= (max - digit) / 10. With max 255 and value
    // 25: digit 5 gives 250 / 10 = 25, so 255 is accepted; digit 6 gives 249 / 10 = 24 < 25, so
    // 256 is rejected.
    if (digit > 9 || value > (max - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  return value;
}

// A name or word of the file as a message shows it: bytes outside printable
// ASCII as \xHH, and no more than 40 bytes of it.
std::string Printable(std::string_view text) {
  constexpr std::size_t kShown = 40;
  std::string shown;
  for (std::size_t i = 0; i < text.size() && i < kShown; ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    // Printable ASCII is 0x20 to 0x7E; every other byte is shown in hex.
    if (byte >= 0x20 && byte < 0x7F) {
      shown += static_cast<char>(byte);
    } else {
      constexpr char kHex[] = "0123456789ABCDEF";
      // High nibble, then low nibble; e.g. the byte 0x0A is shown as \x0A.
      shown += {'\\', 'x', kHex[byte >> 4], kHex[byte & 15]};
    }
  }
  // Marks that bytes after the first 40 were cut off.
  if (text.size() > kShown) shown += "...";
  return shown;
}

std::string Quoted(std::string_view text) { return '"' + Printable(text) + '"'; }

// Splits on runs of spaces and tabs only, so any other byte, CR included, stays part of a word. A
// blank or empty line gives no words.
std::vector<std::string_view> Words(std::string_view line) {
  std::vector<std::string_view> words;
  std::size_t i = 0;
  for (;;) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    if (i == line.size()) return words;
    const std::size_t begin = i;
    while (i < line.size() && line[i] != ' ' && line[i] != '\t') ++i;
    words.push_back(line.substr(begin, i - begin));
  }
}

// The file's bytes, read in large blocks. The bytes held are those read and
// not yet consumed; they stay in place until the next More.
class Block {
 public:
  // The floor of 16 matters because More doubles the size when the block is full, and a capacity
  // of 0 would stay 0.
  Block(InputFile& file, std::size_t capacity) : file_(file), bytes_(std::max<std::size_t>(capacity, 16)) {}

  const char* data() const { return bytes_.data() + begin_; }
  std::size_t size() const { return end_ - begin_; }
  bool at_end() const { return at_end_; }
  // Unchecked: a caller must never consume more than size().
  void Consume(std::size_t count) { begin_ += count; }

  // Reads more bytes after those held, moving them to the block's front
  // first and doubling the block when they fill it, so that the bytes held
  // grow by at least one unless the file is at its end: then at_end() is true
  // and nothing is read. Returns false when the read failed.
  bool More() {
    // At the end, nothing is read and the call still succeeds; callers test at_end() to see that.
    if (at_end_) return true;
    if (begin_ > 0) {
      // Compaction moves the held bytes, so every pointer or string_view taken from data() before
      // More no longer points at them afterwards.
      std::memmove(bytes_.data(), bytes_.data() + begin_, size());
      end_ -= begin_;
      begin_ = 0;
    }
    // Grows only when the held bytes fill the whole block even after compaction. One header line
    // or ASCII value can then span more than the first capacity.
    if (end_ == bytes_.size()) bytes_.resize(bytes_.size() * 2);
    // A negative count is a failed read; 0 marks the end of the file.
    const std::ptrdiff_t count = file_.Read({bytes_.data() + end_, bytes_.size() - end_});
    if (count < 0) return false;
    if (count == 0) at_end_ = true;
    end_ += static_cast<std::size_t>(count);
    return true;
  }

  // Forgets what was read, after the file went back to its start.
  void Restart() {
    // The buffer keeps whatever size it has grown to.
    begin_ = end_ = 0;
    at_end_ = false;
  }

 private:
  InputFile& file_;
  std::vector<char> bytes_;
  std::size_t begin_ = 0, end_ = 0;
  bool at_end_ = false;
};

// Serves both reading paths: it hands out points directly (Read), or hands out records together
// with itself as their decoder (ReadRecords and Decode).
class PlyReader final : public PointReader, public RecordDecoder {
 public:
  PlyReader(InputFile& file, std::size_t block_size, ScanProgress progress)
      : file_(file), block_(file, block_size), progress_(std::move(progress)) {}

  Result Read(std::vector<SourcePoint>& points, std::size_t max) override;
  Result ReadRecords(std::vector<char>& records, std::size_t max_bytes, std::size_t max_points) override;
  // The records that ReadRecords gives are decoded by this same object, with the header and layout
  // it read.
  const RecordDecoder* Decoder() const override { return this; }
  std::optional<std::string> Decode(std::span<const char> records, std::uint64_t first,
                                    std::vector<SourcePoint>& points, PointNames* names,
                                    const Abandon& abandon) const override;
  // The number of vertices read so far.
  std::uint64_t Records() const override { return records_; }
  std::string Error() const override { return error_; }
  std::vector<std::string> SummaryLines() const override;

 private:
  using Values = std::array<double, kRoleCount>;
  enum class Token { kValue, kLineEnd, kFileEnd, kTooLong, kFailed };

  bool Start();
  bool ReadHeader();
  bool ParseHeaderLine(std::size_t number, std::string_view line, Header& header, bool& has_format, bool& done);
  bool CheckVertexElement(Header& header);
  bool GoBack();
  bool SkipToVertices();
  bool ScanColours();
  bool SkipElement(const Element& element);
  bool ReadVertices(std::vector<SourcePoint>& points, std::size_t max);
  bool ReadFixedVertices(std::vector<SourcePoint>& points, std::uint64_t wanted);
  bool ReadFixedRecords(std::vector<char>& records, std::uint64_t wanted);
  // How many whole vertices of `size` bytes the block holds, `wanted` at
  // most, once it holds one; 0 where the file ends or a read fails first,
  // which is then the reader's failure.
  std::size_t WholeVertices(std::size_t size, std::uint64_t wanted);
  // Whether its vertices are of one size, binary, and so decode apart from
  // the reading (Decode); else ReadRecords gives the points read.
  bool DecodesApart() const { return header_.encoding != Encoding::kAscii && Vertex().binary_size.has_value(); }
  // Six roles when the colour is read, else only x, y and z. The decode loops then never touch the
  // colour entries of layout_.
  std::size_t Roles() const {
    return header_.colour == Colour::k8Bit || header_.colour == Colour::k16Bit ? kRoleCount : kZ + 1;
  }
  std::optional<std::string> AppendPoint(std::vector<SourcePoint>& points, const Values& values,
                                         std::uint64_t number) const;
  bool ReadBinaryInstance(const Element& element, std::uint64_t number, Values& values);
  bool ReadAsciiInstance(const Element& element, std::uint64_t number, Values& values);
  bool NextAsciiValue(const Element& element, std::uint64_t number, const Property& property, bool begun,
                      std::string_view& value);
  Token NextToken(std::string_view& value);
  bool Need(std::size_t bytes, const Element& element, std::uint64_t number, bool begun);
  bool SkipBytes(std::uint64_t bytes, const Element& element, std::uint64_t number, bool begun);
  bool Emit(std::vector<SourcePoint>& points, const Values& values);

  // Valid only once a header has been read: CheckVertexElement erases every element after the
  // vertex element, so it is always the last one.
  const Element& Vertex() const { return header_.elements.back(); }
  // Always returns false, so callers can write return Fail(...).
  bool Fail(Result result, std::string message);
  bool ReadFailed() { return Fail(Result::kReadFailed, file_.Error()); }
  bool Ends(const Element& element, std::uint64_t number, bool within);
  static std::string Where(const Element& element, std::uint64_t number);

  InputFile& file_;
  Block block_;
  ScanProgress progress_;
  Header header_;
  // NextToken also uses it to tell where an ASCII vertex line ends.
  char line_end_ = '\n';  // CR where the "ply" line ends in a CR alone
  FixedLayout layout_;
  bool swap_ = false;  // the file's byte order is not the machine's
  bool started_ = false;
  bool header_read_ = false;
  std::optional<Result> failure_;  // given once the points before it are
  std::string error_;
  // SkipToVertices resets it, so the colour scan does not count toward the real reading. The
  // vertex being read is number next_vertex_ + 1, counted from 1.
  std::uint64_t next_vertex_ = 0;  // the vertices read in this reading of the file
  std::uint64_t records_ = 0;
  // Any bit above 0xFF means some component needs more than 8 bits.
  std::uint32_t components_seen_ = 0;  // 16-bit colours: every component or'ed
  bool colours_known_ = false;
  unsigned colour_shift_ = 0;              // 16-bit colours: 8 to take the high byte
  const PointRecords read_points_{false};  // of a file whose vertices do not decode apart
  // Reused across calls and cleared at the start of each one.
  std::vector<SourcePoint> points_;        // of a call of ReadRecords, there
};

// Every later call of Read or ReadRecords returns the stored result at once.
bool PlyReader::Fail(Result result, std::string message) {
  failure_ = result;
  error_ = std::move(message);
  return false;
}

// E.g. "PLY: vertex 12: ", the prefix of the messages about one instance.
std::string PlyReader::Where(const Element& element, std::uint64_t number) {
  return "PLY: " + Printable(element.name) + " " + std::to_string(number) + ": ";
}

// The file ends before the whole of instance `number` of `element`: within
// it where any of its bytes are there, else after the one before.
bool PlyReader::Ends(const Element& element, std::uint64_t number, bool within) {
  // For an element of count 10: number 1 not within gives "ends before vertex 1 of 10"; number 5
  // not within gives "ends after vertex 4 of 10".
  const std::string name = Printable(element.name);
  const std::string of = " of " + std::to_string(element.count);
  if (within) return Fail(Result::kBadFormat, "PLY: the file ends within " + name + " " + std::to_string(number) + of);
  if (number == 1) return Fail(Result::kBadFormat, "PLY: the file ends before " + name + " 1" + of);
  return Fail(Result::kBadFormat, "PLY: the file ends after " + name + " " + std::to_string(number - 1) + of);
}

PointReader::Result PlyReader::Read(std::vector<SourcePoint>& points, std::size_t max) {
  if (failure_) return *failure_;
  if (!started_) {
    started_ = true;
    if (!Start()) return *failure_;
  }
  // Also true at once for a vertex element with a count of 0.
  if (next_vertex_ == Vertex().count) return Result::kEnd;
  const std::size_t before = points.size();
  ReadVertices(points, max);
  records_ = next_vertex_;
  // A failure after some points in this call still returns kPoints. failure_ is then returned on
  // the next call, at its first line.
  if (failure_ && points.size() == before) return *failure_;
  return Result::kPoints;
}

PointReader::Result PlyReader::ReadRecords(std::vector<char>& records, std::size_t, std::size_t max_points) {
  if (failure_) return *failure_;
  if (!started_) {
    started_ = true;
    if (!Start()) return *failure_;
  }
  if (next_vertex_ == Vertex().count) return Result::kEnd;
  const std::size_t before = records.size();
  // Fixed-size binary vertices are copied raw, capped at the vertices still left; all others are
  // parsed into points here and appended as records through read_points_.
  if (DecodesApart()) {
    ReadFixedRecords(records, std::min<std::uint64_t>(max_points, Vertex().count - next_vertex_));
  } else {
    points_.clear();
    ReadVertices(points_, max_points);
    read_points_.Append(points_, nullptr, records);
  }
  records_ = next_vertex_;
  // As in Read, records gathered before a failure are given first, and the failure on the next
  // call.
  if (failure_ && records.size() == before) return *failure_;
  return Result::kPoints;
}

std::optional<std::string> PlyReader::Decode(std::span<const char> records, std::uint64_t first,
                                             std::vector<SourcePoint>& points, PointNames* names,
                                             const Abandon& abandon) const {
  // The batch of a failure holds no record, of a header perhaps not read.
  if (records.empty()) return std::nullopt;
  if (!DecodesApart()) return read_points_.Decode(records, first, points, names, abandon);
  const std::size_t size = *Vertex().binary_size;
  // Only whole records count; e.g. 45 bytes at 15 bytes each give 3.
  const std::size_t count = records.size() / size;
  const std::size_t roles = Roles();
  points.reserve(points.size() + count);
  Values values{};
  const char* record = records.data();
  // first + i is the vertex number used in messages; first comes from the caller.
  for (std::size_t i = 0; i < count; ++i, record += size) {
    for (std::size_t role = 0; role < roles; ++role) {
      // Values still hold raw file numbers here; the colour shift is applied in AppendPoint.
      values[role] = DecodeValue(record + layout_.offset[role], layout_.type[role], swap_);
    }
    // Stops at the first vertex with a coordinate that is not finite; the points appended before
    // it stay in `points`.
    if (std::optional<std::string> wrong = AppendPoint(points, values, first + i)) return wrong;
  }
  return std::nullopt;
}

// Reads the header and goes on to the vertices. 16-bit colours are read as
// they are or by their high bytes, as the components of the whole file
// decide: a first reading of the vertices finds that out. The file goes back
// to its start before that reading too, so that a pipe fails once its
// header is read rather than after a whole reading.
bool PlyReader::Start() {
  if (!ReadHeader()) return false;
  // With no vertices, no scan and no rewind take place, so a pipe works.
  if (header_.colour == Colour::k16Bit && Vertex().count > 0) {
    if (!GoBack() || !SkipToVertices() || !ScanColours() || !GoBack()) return false;
  }
  // Lets SummaryLines report the colour_shift_ choice.
  colours_known_ = true;
  return SkipToVertices();
}

// Back to the file's start, and through the header once more.
bool PlyReader::GoBack() {
  // Fails when the input cannot go back to its start, as with a pipe.
  if (!file_.Rewind()) {
    return Fail(Result::kReadFailed,
                "PLY: the 16-bit colours need a second reading of the file, which this input cannot give; "
                "name the file instead of piping it");
  }
  // Drops the bytes held from the earlier reading, so none of them is parsed again.
  block_.Restart();
  // Parses the header again; it is the same file, so header_ and layout_ come out as before.
  return ReadHeader();
}

// Skips the elements before the vertices.
bool PlyReader::SkipToVertices() {
  // Every element but the last one, which is the vertex element.
  for (std::size_t i = 0; i + 1 < header_.elements.size(); ++i) {
    if (!SkipElement(header_.elements[i])) return false;
  }
  // Starts the count over for each reading of the vertices.
  next_vertex_ = 0;
  return true;
}

bool PlyReader::ReadHeader() {
  constexpr std::string_view kTooLong = "PLY: the header runs past 65536 bytes without an end_header line";
  Header header;
  bool has_format = false;
  bool done = false;
  std::size_t number = 0;        // of the last line taken
  std::size_t header_bytes = 0;  // of the lines taken
  std::size_t scanned = 0;       // bytes held that hold no line end
  // Reset because GoBack runs this again.
  line_end_ = '\n';
  while (!done) {
    const char* const held = block_.data();
    const char* const held_end = held + block_.size();
    // The "ply" line ends at its first CR or LF, and tells how the others
    // end: at a CR where it ends in a CR alone, else at an LF.
    constexpr std::string_view kLineEnds = "\r\n";
    // The first line is searched for either CR or LF; every later line only for line_end_, which
    // the first line set.
    const char* found = number == 0 ? std::find_first_of(held + scanned, held_end, kLineEnds.begin(), kLineEnds.end())
                                    : std::find(held + scanned, held_end, line_end_);
    // A CR in the last held byte of the first line: whether an LF follows is not known yet.
    const bool cr_last = found != held_end && *found == '\r' && found + 1 == held_end;
    // More bytes are needed when no line end is held, or when the first line's CR is the last byte
    // held. At the end of the file, what is held is taken as it is.
    if ((found == held_end || (number == 0 && cr_last)) && !block_.at_end()) {
      // The next search resumes after the bytes already searched, so a long line is not scanned
      // again from its start.
      scanned = static_cast<std::size_t>(found - held);
      // Checked before reading more, so a file without line ends stops after about 65536 bytes
      // rather than being read to its end.
      if (header_bytes + scanned > kMaxHeaderBytes) return Fail(Result::kBadFormat, std::string(kTooLong));
      if (!block_.More()) return ReadFailed();
      continue;
    }
    // Nothing held at the end of the file: an empty file breaks here and gets the "does not begin
    // with" message.
    if (found == held_end && block_.size() == 0) {
      if (number == 0) break;
      return Fail(Result::kBadFormat,
                  "PLY: the file ends after header line " + std::to_string(number) + ", before end_header");
    }
    if (number == 0 && found != held_end && *found == '\r') {
      if (found + 1 != held_end && found[1] == '\n') {
        ++found;
      } else {
        // A lone CR makes CR the line end of every later line.
        line_end_ = '\r';
      }
    }
    // At the end of the file, what is held is the last line.
    const std::size_t length = static_cast<std::size_t>(found - held);
    // The +1 takes the line end; a last line without one consumes only its own bytes.
    const std::size_t consumed = found != held_end ? length + 1 : length;
    header_bytes += consumed;
    if (header_bytes > kMaxHeaderBytes) return Fail(Result::kBadFormat, std::string(kTooLong));
    std::string_view line(held, length);
    // In LF files a CR before the LF is dropped, so CR LF headers parse too.
    if (line_end_ == '\n' && !line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (++number == 1) {
      // Trailing spaces and tabs are allowed, so "ply \t" passes; leading blanks are not. An
      // all-blank line gives find_last_not_of npos, npos + 1 = 0, and so an empty string.
      if (line.substr(0, line.find_last_not_of(" \t") + 1) != "ply") break;
    } else if (!ParseHeaderLine(number, line, header, has_format, done)) {
      return false;
    }
    // Consumed only after parsing; ParseHeaderLine copies into std::string every word it keeps.
    block_.Consume(consumed);
    scanned = 0;
  }
  // Reached without done only from the break for a first line that is not "ply", or for an empty
  // file.
  if (!done) return Fail(Result::kBadFormat, "PLY: the file does not begin with a \"ply\" line");
  if (!CheckVertexElement(header)) return false;
  header_ = std::move(header);
  header_read_ = true;
  // Swap when the file's byte order differs from the machine's. For ASCII files the value is never
  // used, since DecodeValue runs only on binary data.
  swap_ = (header_.encoding == Encoding::kBinaryBigEndian) != (std::endian::native == std::endian::big);
  return true;
}

bool PlyReader::ParseHeaderLine(std::size_t number, std::string_view line, Header& header, bool& has_format,
                                bool& done) {
  const auto fail = [&](const std::string& why) {
    return Fail(Result::kBadFormat, "PLY: header line " + std::to_string(number) + ": " + why);
  };
  const std::vector<std::string_view> words = Words(line);
  // Blank lines are skipped.
  if (words.empty()) return true;
  const std::string_view keyword = words[0];
  // The rest of a comment or obj_info line is never looked at.
  if (keyword == "comment" || keyword == "obj_info") return true;
  if (keyword == "format") {
    if (has_format) return fail("a second format line");
    if (words.size() != 3) return fail("expected \"format ENCODING 1.0\"");
    if (words[1] == "ascii") {
      header.encoding = Encoding::kAscii;
    } else if (words[1] == "binary_little_endian") {
      header.encoding = Encoding::kBinaryLittleEndian;
    } else if (words[1] == "binary_big_endian") {
      header.encoding = Encoding::kBinaryBigEndian;
    } else {
      return fail("unknown format " + Quoted(words[1]));
    }
    // Only the exact word "1.0" is accepted; "1" or "1.00" fail.
    if (words[2] != "1.0") return fail("format version " + Quoted(words[2]) + ", only 1.0 is read");
    has_format = true;
    return true;
  }
  if (keyword == "element") {
    if (!has_format) return fail("an element before the format line");
    if (words.size() != 3) return fail("expected \"element NAME COUNT\"");
    // Element counts may be as large as a uint64 can hold.
    const std::optional<std::uint64_t> count = ReadWholeNumber(words[2], std::numeric_limits<std::uint64_t>::max());
    if (!count) {
      return fail("the count of element " + Printable(words[1]) + " is not a whole number (" + Quoted(words[2]) + ")");
    }
    // Only a second vertex element is rejected; other element names may repeat.
    if (words[1] == "vertex") {
      for (const Element& other : header.elements) {
        if (other.name == "vertex") return fail("a second vertex element");
      }
    }
    // binary_size starts engaged at 0, ready for the sizes of the properties to add up.
    header.elements.push_back({std::string(words[1]), *count, {}, std::size_t{0}});
    return true;
  }
  if (keyword == "property") {
    if (header.elements.empty()) return fail("a property before any element");
    Element& element = header.elements.back();
    Property property;
    // Three words, the second not "list", make a scalar; "property list NAME" with three words
    // falls to the error below.
    if (words.size() == 3 && words[1] != "list") {
      const std::optional<Type> type = TypeNamed(words[1]);
      if (!type) return fail("unknown type " + Quoted(words[1]));
      property = {std::string(words[2]), *type, std::nullopt};
    } else if (words.size() == 5 && words[1] == "list") {
      const std::optional<Type> count_type = TypeNamed(words[2]);
      if (!count_type) return fail("unknown type " + Quoted(words[2]));
      // A list count must be an integer type; in ASCII files its value is also bounded by that
      // type's max.
      if (!IsInteger(*count_type)) {
        return fail("a list count of type " + std::string(words[2]) + ", not an integer type");
      }
      const std::optional<Type> type = TypeNamed(words[3]);
      if (!type) return fail("unknown type " + Quoted(words[3]));
      property = {std::string(words[4]), *type, count_type};
    } else {
      return fail("expected \"property TYPE NAME\" or \"property list COUNTTYPE ITEMTYPE NAME\"");
    }
    // Duplicate names inside one element are rejected; the same name in two elements is allowed.
    for (const Property& other : element.properties) {
      if (other.name == property.name) {
        return fail("a second property " + Printable(property.name) + " in element " + Printable(element.name));
      }
    }
    // Once a list appears, instances differ in size; the reset stays, because later scalars add
    // only while binary_size is set.
    if (property.count_type) {
      element.binary_size.reset();
    } else if (element.binary_size) {
      *element.binary_size += SizeOf(property.type);
    }
    element.properties.push_back(std::move(property));
    return true;
  }
  if (keyword == "end_header") {
    if (words.size() != 1) return fail("expected \"end_header\" alone");
    if (!has_format) return fail("end_header before any format line");
    done = true;
    return true;
  }
  // Any other first word fails, e.g. "elements".
  return fail("unknown keyword " + Quoted(keyword));
}

bool PlyReader::CheckVertexElement(Header& header) {
  // Only one vertex element can exist, since ParseHeaderLine rejects a second.
  const auto vertex = std::find_if(header.elements.begin(), header.elements.end(),
                                   [](const Element& element) { return element.name == "vertex"; });
  if (vertex == header.elements.end()) return Fail(Result::kBadFormat, "PLY: the header declares no vertex element");
  // Elements after the vertex element are dropped: their bytes are never read, and Vertex() is
  // back().
  header.elements.erase(vertex + 1, header.elements.end());
  Element& element = header.elements.back();
  const auto find = [&](std::string_view name) -> Property* {
    for (Property& property : element.properties) {
      if (property.name == name) return &property;
    }
    return nullptr;
  };
  // x, y and z must be scalars, of any type, integer or float.
  for (const Role role : {kX, kY, kZ}) {
    const std::string name(kRoleNames[role]);
    Property* const property = find(name);
    if (!property) return Fail(Result::kBadFormat, "PLY: the vertex element has no " + name + " property");
    if (property->count_type) {
      return Fail(Result::kBadFormat, "PLY: the vertex property " + name + " is a list, not a number");
    }
    property->role = role;
  }
  // Colour is taken only when all three exist; e.g. red alone leaves kNone, and red is then
  // skipped like any unknown property.
  const std::array<Property*, 3> colours = {find("red"), find("green"), find("blue")};
  header.colour = Colour::kNone;
  if (colours[0] && colours[1] && colours[2]) {
    const auto all = [&](Type type) {
      return std::all_of(colours.begin(), colours.end(),
                         [&](const Property* p) { return !p->count_type && p->type == type; });
    };
    if (all(Type::kUint8)) {
      header.colour = Colour::k8Bit;
    } else if (all(Type::kUint16)) {
      header.colour = Colour::k16Bit;
    } else {
      // E.g. float colours: their roles stay kSkipped, so their values are skipped, and the
      // summary lists their types.
      header.colour = Colour::kUnread;
      for (const Property* property : colours) {
        if (!header.unread_colour_types.empty()) header.unread_colour_types += ", ";
        // E.g. "float, float, list".
        header.unread_colour_types += property->count_type ? "list" : Describe(property->type).name;
      }
    }
    if (header.colour != Colour::kUnread) {
      // role - kRed gives 0, 1 and 2, the indices of red, green and blue in colours.
      for (const Role role : {kRed, kGreen, kBlue}) colours[role - kRed]->role = role;
    }
  }
  // Each offset is the sum of the sizes before it. With float x, y, z and uchar red, green, blue:
  // x 0, y 4, z 8, red 12, green 13, blue 14.
  if (element.binary_size) {
    std::size_t offset = 0;
    for (const Property& property : element.properties) {
      if (property.role != kSkipped) {
        layout_.offset[property.role] = offset;
        layout_.type[property.role] = property.type;
      }
      offset += SizeOf(property.type);
    }
  }
  return true;
}

// The first reading of the vertices, for their colours.
bool PlyReader::ScanColours() {
  std::vector<SourcePoint> discarded;
  while (next_vertex_ < Vertex().count) {
    discarded.clear();
    // Reads only up to the next multiple of kRecordsPerProgress, so progress_ is asked at each
    // multiple; an answer of true stops the reader with kStopped.
    if (!ReadVertices(discarded, kRecordsPerProgress - next_vertex_ % kRecordsPerProgress)) return false;
    if (next_vertex_ % kRecordsPerProgress == 0 && progress_ && progress_(next_vertex_)) {
      return Fail(Result::kStopped, {});
    }
  }
  // Any component above 255 means the high byte is taken: 65535 >> 8 = 255 and 4096 >> 8 = 16.
  // Otherwise every component already fits in a byte and is taken as it is.
  colour_shift_ = components_seen_ > 0xFF ? 8 : 0;
  return true;
}

// Three ways: ASCII instance by instance, binary with lists instance by instance, fixed-size
// binary in whole batches.
bool PlyReader::SkipElement(const Element& element) {
  Values ignored{};
  if (header_.encoding == Encoding::kAscii) {
    for (std::uint64_t number = 1; number <= element.count; ++number) {
      if (!ReadAsciiInstance(element, number, ignored)) return false;
    }
    return true;
  }
  if (!element.binary_size) {
    for (std::uint64_t number = 1; number <= element.count; ++number) {
      if (!ReadBinaryInstance(element, number, ignored)) return false;
    }
    return true;
  }
  const std::size_t size = *element.binary_size;
  // An element of no properties takes no bytes, whatever its count.
  if (size == 0) return true;
  for (std::uint64_t skipped = 0; skipped < element.count;) {
    const std::size_t whole = block_.size() / size;
    if (whole == 0) {
      // "within" when part of an instance is held at the end.
      if (block_.at_end()) return Ends(element, skipped + 1, block_.size() > 0);
      if (!block_.More()) return ReadFailed();
      continue;
    }
    // Capped so the batch never runs past this element into the next one.
    const auto count = static_cast<std::size_t>(std::min<std::uint64_t>(whole, element.count - skipped));
    block_.Consume(count * size);
    skipped += count;
  }
  return true;
}

bool PlyReader::ReadVertices(std::vector<SourcePoint>& points, std::size_t max) {
  const Element& vertex = Vertex();
  // Capped at the vertices left, so an over-large max reads no further than the element's count.
  std::uint64_t wanted = std::min<std::uint64_t>(max, vertex.count - next_vertex_);
  const bool ascii = header_.encoding == Encoding::kAscii;
  // Fixed-size binary vertices take the batch path.
  if (!ascii && vertex.binary_size) return ReadFixedVertices(points, wanted);
  Values values{};
  for (; wanted > 0; --wanted) {
    const std::uint64_t number = next_vertex_ + 1;
    const bool read = ascii ? ReadAsciiInstance(vertex, number, values) : ReadBinaryInstance(vertex, number, values);
    // Stops at the first failure; the points emitted before it stay in `points`.
    if (!read || !Emit(points, values)) return false;
  }
  return true;
}

std::size_t PlyReader::WholeVertices(std::size_t size, std::uint64_t wanted) {
  for (;;) {
    if (const std::size_t whole = block_.size() / size; whole != 0) {
      return static_cast<std::size_t>(std::min<std::uint64_t>(whole, wanted));
    }
    if (block_.at_end()) {
      // Ends stores the failure; the 0 tells the caller to stop.
      Ends(Vertex(), next_vertex_ + 1, block_.size() > 0);
      return 0;
    }
    if (!block_.More()) {
      ReadFailed();
      return 0;
    }
  }
}

// Whole vertices straight from the block, as they are, for Decode.
bool PlyReader::ReadFixedRecords(std::vector<char>& records, std::uint64_t wanted) {
  const std::size_t size = *Vertex().binary_size;
  while (wanted > 0) {
    const std::size_t count = WholeVertices(size, wanted);
    if (count == 0) return false;
    // Copied in the file's byte order; Decode swaps them when needed.
    records.insert(records.end(), block_.data(), block_.data() + count * size);
    block_.Consume(count * size);
    // Coordinates are not checked here; Decode checks each one when it builds the points.
    next_vertex_ += count;
    wanted -= count;
  }
  return true;
}

// The fast way: whole vertices straight from the block.
bool PlyReader::ReadFixedVertices(std::vector<SourcePoint>& points, std::uint64_t wanted) {
  const std::size_t size = *Vertex().binary_size;
  const std::size_t roles = Roles();
  while (wanted > 0) {
    const std::size_t count = WholeVertices(size, wanted);
    if (count == 0) return false;
    points.reserve(points.size() + count);
    // Emit never touches the block, so this pointer stays valid through the batch.
    const char* record = block_.data();
    Values values{};
    for (std::size_t i = 0; i < count; ++i, record += size) {
      for (std::size_t role = 0; role < roles; ++role) {
        values[role] = DecodeValue(record + layout_.offset[role], layout_.type[role], swap_);
      }
      if (!Emit(points, values)) {
        // Consumes only the i records already emitted, so the block and next_vertex_ stay in step.
        block_.Consume(i * size);
        return false;
      }
    }
    block_.Consume(count * size);
    wanted -= count;
  }
  return true;
}

bool PlyReader::ReadBinaryInstance(const Element& element, std::uint64_t number, Values& values) {
  for (const Property& property : element.properties) {
    // Each property takes a byte at least: after the first, the instance has begun.
    const bool begun = &property != element.properties.data();
    if (property.count_type) {
      const std::size_t count_size = SizeOf(*property.count_type);
      if (!Need(count_size, element, number, begun)) return false;
      // Every integer count is exact as a double.
      const double count = DecodeValue(block_.data(), *property.count_type, swap_);
      block_.Consume(count_size);
      // Only a signed count type can give a negative count.
      if (count < 0) {
        return Fail(Result::kBadFormat, Where(element, number) + "the count of list " + Printable(property.name) +
                                            " is negative (" + std::to_string(static_cast<std::int64_t>(count)) + ")");
      }
      // The items are skipped unread. The bytes are count times item size, e.g. a uchar count of 3
      // with int items gives 12. At most 0xFFFFFFFF * 8, which fits in 64 bits.
      if (!SkipBytes(static_cast<std::uint64_t>(count) * SizeOf(property.type), element, number, true)) return false;
    } else if (property.role == kSkipped) {
      if (!SkipBytes(SizeOf(property.type), element, number, begun)) return false;
    } else {
      const std::size_t size = SizeOf(property.type);
      if (!Need(size, element, number, begun)) return false;
      // The value is decoded while its bytes are still held, and consumed after.
      values[property.role] = DecodeValue(block_.data(), property.type, swap_);
      block_.Consume(size);
    }
  }
  return true;
}

// `begun`: bytes of the instance `number` were taken before.
bool PlyReader::Need(std::size_t bytes, const Element& element, std::uint64_t number, bool begun) {
  // More grows the block when it is full, so the at most 8 bytes needed are always held unless the
  // file ends.
  while (block_.size() < bytes) {
    // "within" when earlier bytes of the instance were taken, or part of this value is held.
    if (block_.at_end()) return Ends(element, number, begun || block_.size() > 0);
    if (!block_.More()) return ReadFailed();
  }
  return true;
}

bool PlyReader::SkipBytes(std::uint64_t bytes, const Element& element, std::uint64_t number, bool begun) {
  for (;;) {
    // Skips what is held and reads more for the rest; the skipped bytes are consumed, so a huge
    // list never grows the block.
    const auto taken = static_cast<std::size_t>(std::min<std::uint64_t>(bytes, block_.size()));
    block_.Consume(taken);
    bytes -= taken;
    if (bytes == 0) return true;
    // Once a byte of the instance is taken, a later end of the file falls within it.
    begun = begun || taken > 0;
    if (block_.at_end()) return Ends(element, number, begun);
    if (!block_.More()) return ReadFailed();
  }
}

bool PlyReader::ReadAsciiInstance(const Element& element, std::uint64_t number, Values& values) {
  std::string_view value;
  for (const Property& property : element.properties) {
    // Every property after the first means the instance has begun.
    if (!NextAsciiValue(element, number, property, &property != element.properties.data(), value)) return false;
    if (property.count_type) {
      // Bounded by the count type, e.g. "300" for a uchar count fails.
      const std::uint64_t max = Describe(*property.count_type).max;
      const std::optional<std::uint64_t> count = ReadWholeNumber(value, max);
      if (!count) {
        return Fail(Result::kBadFormat, Where(element, number) + "the count of list " + Printable(property.name) +
                                            " is not a whole number from 0 to " + std::to_string(max) + " (" +
                                            Quoted(value) + ")");
      }
      // List items are taken as tokens and never checked.
      for (std::uint64_t item = 0; item < *count; ++item) {
        if (!NextAsciiValue(element, number, property, true, value)) return false;
      }
    } else if (property.role <= kZ) {
      const RealReading reading = ReadReal(value);
      if (reading.status != RealReading::Status::kValid) {
        const bool overflow = reading.status == RealReading::Status::kOverflow;
        return Fail(Result::kBadFormat, Where(element, number) + Printable(property.name) +
                                            (overflow ? " lies beyond the range of a double (" : " is no number (") +
                                            Quoted(value) + ")");
      }
      values[property.role] = reading.value;
    } else if (property.role != kSkipped) {
      const std::uint64_t max = Describe(property.type).max;
      const std::optional<std::uint64_t> component = ReadWholeNumber(value, max);
      if (!component) {
        return Fail(Result::kBadFormat, Where(element, number) + Printable(property.name) +
                                            " is not a whole number from 0 to " + std::to_string(max) + " (" +
                                            Quoted(value) + ")");
      }
      values[property.role] = static_cast<double>(*component);
    }
  }
  switch (NextToken(value)) {
    case Token::kLineEnd: return true;
    // An instance of no values is its line: without it, the file has ended.
    case Token::kFileEnd: return !element.properties.empty() || Ends(element, number, false);
    case Token::kValue:
    case Token::kTooLong:
      // A too-long token here is also an extra value.
      return Fail(Result::kBadFormat, Where(element, number) + "the line holds more values than the header declares");
    case Token::kFailed: break;
  }
  return ReadFailed();
}

// `begun`: a value of the instance `number` was taken before.
bool PlyReader::NextAsciiValue(const Element& element, std::uint64_t number, const Property& property, bool begun,
                               std::string_view& value) {
  switch (NextToken(value)) {
    case Token::kValue: return true;
    case Token::kLineEnd:
      return Fail(Result::kBadFormat,
                  Where(element, number) + "the line ends before the value of " + Printable(property.name));
    case Token::kFileEnd: return Ends(element, number, begun);
    case Token::kTooLong:
      return Fail(Result::kBadFormat, Where(element, number) + "a value is longer than 65536 bytes");
    case Token::kFailed: break;
  }
  return ReadFailed();
}

// The next value of the line, valid until the block reads more; or the line's
// end (its line end consumed), the file's end, a value too long or a failed
// read. Blanks are spaces, tabs and the one of CR and LF that ends no line.
PlyReader::Token PlyReader::NextToken(std::string_view& value) {
  // For LF files a CR is a blank, so CR LF lines work; for CR files an LF is a blank.
  const char other_line_end = line_end_ == '\n' ? '\r' : '\n';
  const auto blank = [&](char c) { return c == ' ' || c == '\t' || c == other_line_end; };
  for (;;) {
    const char* p = block_.data();
    const char* const end = p + block_.size();
    while (p != end && blank(*p)) ++p;
    // The blanks are consumed before More, so they are not held again or scanned twice.
    block_.Consume(static_cast<std::size_t>(p - block_.data()));
    if (p != end) break;
    if (block_.at_end()) return Token::kFileEnd;
    if (!block_.More()) return Token::kFailed;
  }
  // A line end right after the blanks ends the line, so an empty line where a value is expected is
  // an error, not skipped.
  if (*block_.data() == line_end_) {
    block_.Consume(1);
    return Token::kLineEnd;
  }
  // length persists across More, so bytes already scanned are not scanned again; begin is fetched
  // again because More moves the bytes.
  for (std::size_t length = 0;;) {
    const char* const begin = block_.data();
    const std::size_t held = block_.size();
    while (length < held && !blank(begin[length]) && begin[length] != line_end_) ++length;
    // E.g. 65537 bytes without a blank give kTooLong.
    if (length > kMaxAsciiValueBytes) return Token::kTooLong;
    // A value is complete once a blank or line end is held after it, or the file has ended.
    if (length < held || block_.at_end()) {
      value = std::string_view(begin, length);
      block_.Consume(length);
      return Token::kValue;
    }
    // More doubles a full block, so a value up to the limit always fits.
    if (!block_.More()) return Token::kFailed;
  }
}

bool PlyReader::Emit(std::vector<SourcePoint>& points, const Values& values) {
  if (std::optional<std::string> wrong = AppendPoint(points, values, next_vertex_ + 1)) {
    return Fail(Result::kBadFormat, std::move(*wrong));
  }
  if (header_.colour == Colour::k8Bit || header_.colour == Colour::k16Bit) {
    // Colour values are whole numbers of 8 or 16 bits, so the casts are exact. ScanColours reads
    // the result.
    components_seen_ |= static_cast<std::uint32_t>(values[kRed]) | static_cast<std::uint32_t>(values[kGreen]) |
                        static_cast<std::uint32_t>(values[kBlue]);
  }
  // Counted only once its point is appended.
  ++next_vertex_;
  return true;
}

// Appends the point of the vertex `number` of `values`; or says why it is
// none.
std::optional<std::string> PlyReader::AppendPoint(std::vector<SourcePoint>& points, const Values& values,
                                                  std::uint64_t number) const {
  // Float and double binary values can be NaN or infinite, and those are rejected.
  for (const Role role : {kX, kY, kZ}) {
    if (!std::isfinite(values[role])) {
      return "PLY: vertex " + std::to_string(number) + ": " + std::string(kRoleNames[role]) + " is not a finite number";
    }
  }
  // kNoColour is the value whenever no colour is read.
  std::int32_t colour = kNoColour;
  if (header_.colour == Colour::k8Bit || header_.colour == Colour::k16Bit) {
    const auto red = static_cast<std::uint32_t>(values[kRed]);
    const auto green = static_cast<std::uint32_t>(values[kGreen]);
    const auto blue = static_cast<std::uint32_t>(values[kBlue]);
    // Red in bits 0 to 7, green in 8 to 15, blue in 16 to 23. Red 200, green 100, blue 50 with
    // shift 0 give 200 + 25600 + 3276800 = 3302600. For 8-bit colour the shift is always 0, since
    // only ScanColours sets it.
    colour = static_cast<std::int32_t>((red >> colour_shift_) | (green >> colour_shift_) << 8 |
                                       (blue >> colour_shift_) << 16);
  }
  // number counts from 1.
  points.push_back({values[kX], values[kY], values[kZ], colour, {}, number});
  return std::nullopt;
}

std::vector<std::string> PlyReader::SummaryLines() const {
  // Empty until a header has been read.
  if (!header_read_) return {};
  std::string line = "PLY ";
  switch (header_.encoding) {
    case Encoding::kAscii: line += "ascii"; break;
    case Encoding::kBinaryLittleEndian: line += "binary_little_endian"; break;
    case Encoding::kBinaryBigEndian: line += "binary_big_endian"; break;
  }
  const std::uint64_t count = Vertex().count;
  line += ", " + std::to_string(count) + (count == 1 ? " vertex: " : " vertices: ");
  switch (header_.colour) {
    case Colour::kNone: line += "no colour, points take the default colour"; break;
    case Colour::k8Bit: line += "8-bit colour"; break;
    case Colour::k16Bit:
      line += "16-bit colour";
      // The choice is reported only after the scan ran, which needs at least one vertex.
      if (colours_known_ && count > 0) {
        line += colour_shift_ ? ", the high byte of each component taken"
                              : ", each component at most 255 and taken as it is";
      }
      break;
    case Colour::kUnread:
      line += "colour not read (red, green, blue: " + header_.unread_colour_types + "), points take the default colour";
      break;
  }
  return {line};
}

}  // namespace

// Uses the default block size of 2^20 bytes.
std::unique_ptr<PointReader> MakePlyReader(InputFile& file, ScanProgress progress) {
  return detail::MakePlyReader(file, kDefaultBlockSize, std::move(progress));
}

namespace detail {
// The caller chooses the block size, which Block raises to at least 16.
std::unique_ptr<PointReader> MakePlyReader(InputFile& file, std::size_t block_size, ScanProgress progress) {
  return std::make_unique<PlyReader>(file, block_size, std::move(progress));
}
}  // namespace detail

}  // namespace ptconv
