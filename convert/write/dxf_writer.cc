#include "convert/write/dxf_writer.h"

#include <bit>
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <iterator>
#include <limits>
#include <span>
#include <tuple>
#include <utility>

#include "convert/text_rules.h"

namespace ptconv {
namespace {

// A row each, in the order of DxfVersion.
constexpr DxfRelease kReleases[] = {
    {DxfVersion::kR12, "R12", "AC1009", "DXF R12", false, false},
    {DxfVersion::kR2000, "R2000", "AC1015", "DXF R2000", true, false},
    {DxfVersion::kR2004, "R2004", "AC1018", "DXF R2004", true, true},
};
constexpr bool InOrderOfTheVersions() {
  for (std::size_t row = 0; row < std::size(kReleases); ++row) {
    if (static_cast<std::size_t>(kReleases[row].version) != row) return false;
  }
  return true;
}
static_assert(InOrderOfTheVersions());

// The layers of the points' entities, in Shift_JIS, as the LAYER table lists
// them after layer 0; a new kind of entity is a new row.
constexpr std::string_view kPointLayer = "\x93\x5F";          // 点
constexpr std::string_view kCircleLayer = "\x89\x7E";         // 円
constexpr std::string_view kLabelLayer = "\x95\x57\x8D\x82";  // 標高
constexpr std::string_view kNameLayer = "\x93\x5F\x96\xBC";   // 点名
constexpr std::string_view kLayers[] = {kPointLayer, kCircleLayer, kLabelLayer, kNameLayer};

// Every handle of a file lies below this, its $HANDSEED: a point's three
// entities are numbered from the first entity's handle + 3 × its serial
// (below kSerialsBelow), the TEXT of its name from that handle + 3 ×
// kSerialsBelow + its serial, and the objects before them take fewer than 2^52.
constexpr std::uint64_t kHandleSeed = std::uint64_t{1} << 56;
constexpr std::uint64_t kFirstNameHandle = 3 * kSerialsBelow;
static_assert(kFirstNameHandle + kSerialsBelow + (std::uint64_t{1} << 52) <= kHandleSeed);

// The text style of the names' TEXTs, beside STANDARD, the labels'. LibreCAD
// draws a text in its own font of the style's name, whatever font file the
// style names: its font standard has no kana or kanji (it draws each as an
// empty diamond), its KST32B has the kana and the kanji of JIS levels 1 and
// most of 2, if not most of code page 932's extensions (髙, 﨑), but draws a
// decimal point beside a mark that a label's digits are better without. The
// style's font file is txt, as STANDARD's, for the programs that take it.
constexpr std::string_view kTextStyle = "KST32B";

// A byte that is a whole character of code page 932 alone: ASCII but its
// control characters, and the half-width katakana.
bool IsSingleCharacter(unsigned char byte) { return (byte >= 0x20 && byte < 0x7F) || (byte >= 0xA1 && byte <= 0xDF); }
bool IsLeadByte(unsigned char byte) { return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC); }
bool IsTrailByte(unsigned char byte) { return byte >= 0x40 && byte <= 0xFC && byte != 0x7F; }

// Whether the pair of `lead` and `trail` (IsLeadByte, IsTrailByte) is a
// character of code page 932: the rows of lead bytes 0x85, 0x86, 0xEB, 0xEC
// and 0xEF have none, and these have gaps.
bool IsCharacterPair(unsigned char lead, unsigned char trail) {
  struct Range {
    unsigned char first, last;
  };
  const auto within = [trail](std::initializer_list<Range> ranges) {
    for (const Range range : ranges) {
      if (trail >= range.first && trail <= range.last) return true;
    }
    return false;
  };
  switch (lead) {
    case 0x81: return within({{0x40, 0xAC}, {0xB8, 0xBF}, {0xC8, 0xCE}, {0xDA, 0xE8}, {0xF0, 0xF7}, {0xFC, 0xFC}});
    case 0x82: return within({{0x4F, 0x58}, {0x60, 0x79}, {0x81, 0x9A}, {0x9F, 0xF1}});
    case 0x83: return within({{0x40, 0x96}, {0x9F, 0xB6}, {0xBF, 0xD6}});
    case 0x84: return within({{0x40, 0x60}, {0x70, 0x91}, {0x9F, 0xBE}});
    case 0x87: return within({{0x40, 0x5D}, {0x5F, 0x75}, {0x7E, 0x9C}});
    case 0x88: return within({{0x9F, 0xFC}});
    case 0x98: return within({{0x40, 0x72}, {0x9F, 0xFC}});
    case 0xEA: return within({{0x40, 0xA4}});
    case 0xEE: return within({{0x40, 0xEC}, {0xEF, 0xFC}});
    case 0xFC: return within({{0x40, 0x4B}});
    case 0x85:
    case 0x86:
    case 0xEB:
    case 0xEC:
    case 0xEF: return false;
    default: return true;
  }
}

// The most bytes PutName writes for a byte of the name: a percent sign's
// three.
constexpr std::size_t kMostNameBytesAByte = 3;

// Puts `name` as one line of whole characters of code page 932, as every
// reader shows it: a byte that is none, or part of none (a pair of a lead
// and a trail byte without a character among them), as '?'; a caret as
// "^ ", which readers take for a caret where "^J" is a line feed; a percent
// sign next to another as "%%%", so that no "%%c" is a diameter sign, a
// lone one as it is, as every reader shows it.
char* PutName(char* out, std::string_view name) {
  for (std::size_t at = 0; at < name.size(); ++at) {
    const auto byte = static_cast<unsigned char>(name[at]);
    if (IsLeadByte(byte) && at + 1 < name.size() && IsTrailByte(static_cast<unsigned char>(name[at + 1]))) {
      const bool character = IsCharacterPair(byte, static_cast<unsigned char>(name[at + 1]));
      *out++ = character ? name[at] : '?';
      *out++ = character ? name[at + 1] : '?';
      ++at;
    } else if (byte == '^') {
      out = Put(out, "^ ");
    } else if (byte == '%' && ((at + 1 < name.size() && name[at + 1] == '%') || (at > 0 && name[at - 1] == '%'))) {
      out = Put(out, "%%%");
    } else {
      *out++ = IsSingleCharacter(byte) ? name[at] : '?';
    }
  }
  return out;
}

// The greatest x for which x + `addend` (0 or more) lies within the double
// range; -infinity when none does (1.5 × a text height beyond it).
double GreatestBeforeOverflow(double addend) {
  constexpr double kMost = std::numeric_limits<double>::max();
  if (std::isinf(addend)) return -std::numeric_limits<double>::infinity();
  if (std::isfinite(kMost + addend)) return kMost;
  // Doubles of 0 or more are in the order of their bits: the sum is finite
  // at `low`, not at `high`.
  auto low = std::bit_cast<std::uint64_t>(0.0), high = std::bit_cast<std::uint64_t>(kMost);
  while (high - low > 1) {
    const std::uint64_t middle = low + (high - low) / 2;
    (std::isfinite(std::bit_cast<double>(middle) + addend) ? low : high) = middle;
  }
  return std::bit_cast<double>(low);
}

// A handle: upper-case hexadecimal digits without leading zeros.
char* WriteHandle(char* out, std::uint64_t handle) {
  char digits[16];
  char* first = digits + sizeof digits;
  do {
    *--first = "0123456789ABCDEF"[handle & 0xF];
    handle >>= 4;
  } while (handle != 0);
  return Put(out, {first, static_cast<std::size_t>(digits + sizeof digits - first)});
}

std::string HandleText(std::uint64_t handle) {
  char text[16];
  return {text, WriteHandle(text, handle)};
}

// The groups of the header and the trailer, and the handles of their objects,
// numbered from 1 in the order they are asked for.
class Groups {
 public:
  explicit Groups(const DxfRelease& release) : release_(release) {}

  Groups& operator()(int code, std::string_view value) {
    text_ += WriteInteger(code);
    text_ += "\r\n";
    text_ += value;
    text_ += "\r\n";
    return *this;
  }
  Groups& operator()(int code, double value) { return (*this)(code, WriteShortest(value)); }

  // A new object's handle.
  std::string NewHandle() { return HandleText(++last_handle_); }
  std::uint64_t NextHandle() const { return last_handle_ + 1; }

  // An object's start: its type and, with handles, its handle (group
  // `handle_code`) and owner, then its subclass markers.
  Groups& Object(std::string_view type, const std::string& owner, std::initializer_list<std::string_view> subclasses,
                 int handle_code = 5) {
    (*this)(0, type);
    if (!release_.handles) return *this;
    (*this)(handle_code, NewHandle())(330, owner);
    for (const std::string_view subclass : subclasses) (*this)(100, subclass);
    return *this;
  }

  // A table: its start, the records `add` adds, given the table's handle
  // (empty without handles), and its end.
  template <typename AddRecords>
  Groups& Table(std::string_view name, int records, AddRecords add) {
    (*this)(0, "TABLE")(2, name);
    std::string handle;
    if (release_.handles) {
      handle = NewHandle();
      (*this)(5, handle)(330, "0")(100, "AcDbSymbolTable");
    }
    (*this)(70, WriteInteger(records));
    add(handle);
    return (*this)(0, "ENDTAB");
  }

  Groups& Section(std::string_view name) { return (*this)(0, "SECTION")(2, name); }
  Groups& EndSection() { return (*this)(0, "ENDSEC"); }

  const DxfRelease& Release() const { return release_; }
  // What was added since the last Take.
  std::string Take() { return std::exchange(text_, {}); }

 private:
  const DxfRelease& release_;
  std::string text_;
  std::uint64_t last_handle_ = 0;
};

// The symbol tables: R12 has the line type, the layers and the text styles its
// entities name; the later versions have every table, with the records a
// drawing cannot be without, and the records of model and paper space, whose
// handles go to `model_space`, `paper_space`.
void AddTables(Groups& groups, std::string& model_space, std::string& paper_space) {
  const bool handles = groups.Release().handles;
  const std::string_view continuous = handles ? "Continuous" : "CONTINUOUS";
  groups.Section("TABLES");
  if (handles) {
    groups.Table("VPORT", 1, [&](const std::string& table) {
      groups.Object("VPORT", table, {"AcDbSymbolTableRecord", "AcDbViewportTableRecord"})(2, "*ACTIVE")(70, "0");
      groups(10, 0.0)(20, 0.0)(11, 1.0)(21, 1.0)(12, 0.0)(22, 0.0)(13, 0.0)(23, 0.0)(14, 1.0)(24, 1.0);
      groups(15, 1.0)(25, 1.0)(16, 0.0)(26, 0.0)(36, 1.0)(17, 0.0)(27, 0.0)(37, 0.0);
      groups(40, 10.0)(41, 1.0)(42, 50.0)(43, 0.0)(44, 0.0)(50, 0.0)(51, 0.0);
      groups(71, "0")(72, "100")(73, "1")(74, "3")(75, "0")(76, "0")(77, "0")(78, "0");
    });
  }
  const auto line_type = [&](const std::string& table, std::string_view name, std::string_view description) {
    groups.Object("LTYPE", table, {"AcDbSymbolTableRecord", "AcDbLinetypeTableRecord"})(2, name)(70, "0");
    groups(3, description)(72, "65")(73, "0")(40, 0.0);
  };
  groups.Table("LTYPE", handles ? 3 : 1, [&](const std::string& table) {
    if (handles) {
      line_type(table, "ByBlock", "");
      line_type(table, "ByLayer", "");
    }
    line_type(table, continuous, "Solid line");
  });
  groups.Table("LAYER", 1 + static_cast<int>(std::size(kLayers)), [&](const std::string& table) {
    const auto layer = [&](std::string_view name) {
      groups.Object("LAYER", table, {"AcDbSymbolTableRecord", "AcDbLayerTableRecord"})(2, name)(70, "0");
      groups(62, "7")(6, continuous);
    };
    layer("0");
    for (const std::string_view name : kLayers) layer(name);
  });
  groups.Table("STYLE", 2, [&](const std::string& table) {
    for (const std::string_view name : {std::string_view("STANDARD"), kTextStyle}) {
      groups.Object("STYLE", table, {"AcDbSymbolTableRecord", "AcDbTextStyleTableRecord"})(2, name)(70, "0");
      groups(40, 0.0)(41, 1.0)(50, 0.0)(71, "0")(42, 2.5)(3, "txt")(4, "");
    }
  });
  if (handles) {
    groups.Table("VIEW", 0, [](const std::string&) {});
    groups.Table("UCS", 0, [](const std::string&) {});
    groups.Table("APPID", 1, [&](const std::string& table) {
      groups.Object("APPID", table, {"AcDbSymbolTableRecord", "AcDbRegAppTableRecord"})(2, "ACAD")(70, "0");
    });
    groups.Table("DIMSTYLE", 1, [&](const std::string& table) {
      groups(100, "AcDbDimStyleTable");
      // A dimension style's handle is group 105, as 5 is one of its variables.
      groups.Object("DIMSTYLE", table, {"AcDbSymbolTableRecord", "AcDbDimStyleTableRecord"}, 105);
      groups(2, "STANDARD")(70, "0");
    });
    groups.Table("BLOCK_RECORD", 2, [&](const std::string& table) {
      model_space = HandleText(groups.NextHandle());
      groups.Object("BLOCK_RECORD", table, {"AcDbSymbolTableRecord", "AcDbBlockTableRecord"})(2, "*Model_Space");
      paper_space = HandleText(groups.NextHandle());
      groups.Object("BLOCK_RECORD", table, {"AcDbSymbolTableRecord", "AcDbBlockTableRecord"})(2, "*Paper_Space");
    });
  }
  groups.EndSection();
}

// The blocks of model and paper space, empty: their entities are in
// ENTITIES.
void AddBlocks(Groups& groups, const std::string& model_space, const std::string& paper_space) {
  groups.Section("BLOCKS");
  if (groups.Release().handles) {
    for (const auto& [name, owner, paper] :
         {std::tuple{"*Model_Space", model_space, false}, std::tuple{"*Paper_Space", paper_space, true}}) {
      groups.Object("BLOCK", owner, {"AcDbEntity"});
      if (paper) groups(67, "1");
      groups(8, "0")(100, "AcDbBlockBegin")(2, name)(70, "0")(10, 0.0)(20, 0.0)(30, 0.0)(3, name)(1, "");
      groups.Object("ENDBLK", owner, {"AcDbEntity"});
      if (paper) groups(67, "1");
      groups(8, "0")(100, "AcDbBlockEnd");
    }
  }
  groups.EndSection();
}

}  // namespace

std::span<const DxfRelease> DxfReleases() { return kReleases; }

const DxfRelease& ReleaseOf(DxfVersion version) { return kReleases[static_cast<std::size_t>(version)]; }

char* WriteLabel(char* out, double z, int decimals, const char* shortest, std::size_t length, int places) {
  if (places < 0 || places > decimals || z == 0 || !(std::fabs(z) < 0x1p30)) return FormatFixed(out, decimals, z);
  out = PutCopy<kNumberRoom>(out, shortest, length);
  if (places == decimals) return out;  // with no decimals, no point either
  if (places == 0) *out++ = '.';
  std::memcpy(out, "000000", 6);
  return out + (decimals - places);
}

DxfWriter::DxfWriter(DxfVersion version, double radius, double text_height, ColourValue usual_colour,
                     int label_decimals)
    : release_(ReleaseOf(version)),
      radius_(radius),
      name_rise_(1.5 * text_height),
      greatest_x_(GreatestBeforeOverflow(radius)),
      greatest_named_y_(GreatestBeforeOverflow(name_rise_)),
      usual_colour_(usual_colour),
      label_decimals_(label_decimals) {
  Groups groups(release_);
  std::string model_space, paper_space;
  // The header's $HANDSEED is known before any handle is taken.
  groups.Section("HEADER")(9, "$ACADVER")(1, release_.acadver)(9, "$DWGCODEPAGE")(3, "ANSI_932");
  if (release_.handles) groups(9, "$HANDSEED")(5, HandleText(kHandleSeed));
  groups.EndSection();
  if (release_.handles) groups.Section("CLASSES").EndSection();
  AddTables(groups, model_space, paper_space);
  AddBlocks(groups, model_space, paper_space);
  groups.Section("ENTITIES");
  header_ = groups.Take();

  groups.EndSection();
  if (release_.handles) {
    // The root dictionary, and the dictionary of groups it must hold.
    groups.Section("OBJECTS");
    const std::string root = HandleText(groups.NextHandle());
    const std::string group_dictionary = HandleText(groups.NextHandle() + 1);
    groups.Object("DICTIONARY", "0", {"AcDbDictionary"})(281, "1")(3, "ACAD_GROUP")(350, group_dictionary);
    groups.Object("DICTIONARY", root, {"AcDbDictionary"})(281, "1");
    groups.EndSection();
  }
  groups(0, "EOF");
  trailer_ = groups.Take();
  first_entity_ = groups.NextHandle();

  // The pieces between a point's values. With handles, an entity's start
  // ends with its handle's group code, and its owner, subclass marker, layer
  // and colour's group code follow the handle; without, its start holds them.
  const bool handles = release_.handles;
  const auto start = [&](std::string_view type, std::string_view layer) {
    return "0\r\n" + std::string(type) + "\r\n" + (handles ? "5\r\n" : "8\r\n" + std::string(layer) + "\r\n62\r\n");
  };
  const auto owned = [&](std::string_view layer) {
    return handles ? "\r\n330\r\n" + model_space + "\r\n100\r\nAcDbEntity\r\n8\r\n" + std::string(layer) + "\r\n62\r\n"
                   : "";
  };
  const auto subclass = [&](std::string_view name) { return handles ? "100\r\n" + std::string(name) + "\r\n" : ""; };
  // In R12 a circle and a text lie at elevation 0 without saying so.
  const std::string flat = handles ? "\r\n30\r\n0" : "";
  std::array<std::string, kPieces> pieces;
  pieces[kPointStart] = start("POINT", kPointLayer);
  pieces[kPointOwned] = owned(kPointLayer);
  pieces[kPointX] = "\r\n" + subclass("AcDbPoint") + "10\r\n";
  pieces[kCircleStart] = "\r\n" + start("CIRCLE", kCircleLayer);
  pieces[kCircleOwned] = owned(kCircleLayer);
  pieces[kCircleX] = "\r\n" + subclass("AcDbCircle") + "10\r\n";
  pieces[kTextStart] = flat + "\r\n40\r\n" + WriteShortest(radius) + "\r\n" + start("TEXT", kLabelLayer);
  pieces[kTextOwned] = owned(kLabelLayer);
  pieces[kTextX] = "\r\n" + subclass("AcDbText") + "10\r\n";
  pieces[kTextLabel] = flat + "\r\n40\r\n" + WriteShortest(text_height) + "\r\n1\r\n";
  // Groups 72 and 73, left and baseline, are left at 0: no second alignment point.
  pieces[kPointEnd] = "\r\n" + subclass("AcDbText");
  name_start_ = start("TEXT", kNameLayer);
  name_owned_ = owned(kNameLayer);
  name_end_ = "\r\n7\r\n" + std::string(kTextStyle) + pieces[kPointEnd];
  for (std::size_t which = 0; which < kPieces; ++which) {
    piece_at_[which] = pieces_.size();
    piece_length_[which] = pieces[which].size();
    pieces_ += pieces[which] + std::string(kPieceRoom, '\0');
  }
  // The pieces, each with the room of a copy; three handles; three colours,
  // six coordinates and the label, each with the room of its writing; the
  // groups of Y and Z.
  max_point_bytes_ = pieces_.size() + 3 * 16 + 10 * kShortestRoom + 4 * kYCode.size();
  usual_colour_length_ =
      static_cast<std::size_t>(WriteColour(usual_colour_text_.data(), usual_colour) - usual_colour_text_.data());
}

std::size_t DxfWriter::MaxNameBytes(std::size_t length) const {
  // Its own pieces; the label's two, each with the room of a copy; a
  // handle, the colour, two coordinates with the room of their writing, the
  // group of Y, and the name, its escapes longer than its bytes.
  return name_start_.size() + name_owned_.size() + piece_length_[kTextX] + piece_length_[kTextLabel] +
         name_end_.size() + 2 * kPieceRoom + 16 + kNumberRoom + 2 * kShortestRoom + kYCode.size() +
         kMostNameBytesAByte * length;
}

char* DxfWriter::Name(char* out, double x, double y, std::int32_t colour, std::string_view name,
                      const PointTally& tally) const {
  out = Put(out, name_start_);
  if (release_.handles) {
    out = WriteHandle(out, first_entity_ + kFirstNameHandle + tally.serial - 1);
    out = Put(out, name_owned_);
  }
  out = colour == usual_colour_ ? PutCopy<kNumberRoom>(out, usual_colour_text_.data(), usual_colour_length_)
                                : WriteColour(out, colour);
  out = PutPiece(out, kTextX);
  out = WriteShortest(out, x + radius_);
  out = Put(out, kYCode);
  out = WriteShortest(out, y + name_rise_);
  out = PutPiece(out, kTextLabel);
  out = PutName(out, name);
  return Put(out, name_end_);
}

char* DxfWriter::WriteColour(char* out, ColourValue colour) const {
  out = WriteInteger(out, nearest_.Of(colour));
  if (!release_.true_colour) return out;
  out = Put(out, "\r\n420\r\n");
  return WriteInteger(out, ((colour & 0xFF) << 16) | (colour & 0xFF00) | ((colour >> 16) & 0xFF));
}

char* DxfWriter::PutPiece(char* out, Piece which) const {
  const char* const text = pieces_.data() + piece_at_[which];
  const std::size_t length = piece_length_[which];
  // A piece never overlaps the output: one copy of a size of its room's, the
  // least that holds it, as each piece takes the same one for every point.
  if (length <= kPieceRoom / 3) {
    std::memcpy(out, text, kPieceRoom / 3);
  } else if (length <= 2 * kPieceRoom / 3) {
    std::memcpy(out, text, 2 * kPieceRoom / 3);
  } else if (length <= kPieceRoom) {
    std::memcpy(out, text, kPieceRoom);
  } else {
    std::memcpy(out, text, length);
  }
  return out + length;
}

char* DxfWriter::Point(char* out, double x, double y, double z, std::int32_t colour, std::int32_t before,
                       char*& join_at, PointTally& tally) const {
  if (before == kNoPointBefore) join_at = out;
  const bool handles = release_.handles;
  const std::uint64_t handle = first_entity_ + 3 * tally.serial++;
  // An entity's start: with handles, its handle and what follows it.
  const auto start = [&](Piece which, std::uint64_t entity) {
    out = PutPiece(out, which);
    if (!handles) return;
    out = WriteHandle(out, handle + entity);
    out = PutPiece(out, static_cast<Piece>(which + 1));
  };

  // The colour's groups, once for all three entities, or as prepared.
  char written_colour[kNumberRoom];
  const char* colour_text = usual_colour_text_.data();
  std::size_t colour_length = usual_colour_length_;
  if (colour != usual_colour_) {
    colour_text = written_colour;
    colour_length = static_cast<std::size_t>(WriteColour(written_colour, colour) - written_colour);
  }

  start(kPointStart, 0);
  out = PutCopy<kNumberRoom>(out, colour_text, colour_length);
  out = PutPiece(out, kPointX);
  const char* const x_text = out;
  // The places of X guess those of the others.
  int places = 0;
  out = WriteShortest(out, x, places);
  const auto x_length = static_cast<std::size_t>(out - x_text);
  out = Put(out, kYCode);
  const char* const y_text = out;
  out = WriteShortest(out, y, places);
  const auto y_length = static_cast<std::size_t>(out - y_text);
  out = Put(out, "\r\n30\r\n");
  const char* const z_text = out;
  out = WriteShortest(out, z, places);
  const auto z_length = static_cast<std::size_t>(out - z_text);
  const int z_places = places;

  start(kCircleStart, 1);
  out = PutCopy<kNumberRoom>(out, colour_text, colour_length);
  out = PutPiece(out, kCircleX);
  out = PutCopy<kNumberRoom>(out, x_text, x_length);
  out = Put(out, kYCode);
  out = PutCopy<kNumberRoom>(out, y_text, y_length);

  start(kTextStart, 2);
  out = PutCopy<kNumberRoom>(out, colour_text, colour_length);
  out = PutPiece(out, kTextX);
  out = WriteShortest(out, x + radius_, places);
  out = Put(out, kYCode);
  out = PutCopy<kNumberRoom>(out, y_text, y_length);
  out = PutPiece(out, kTextLabel);
  out = WriteLabel(out, z, label_decimals_, z_text, z_length, z_places);
  return PutPiece(out, kPointEnd);
}

}  // namespace ptconv
