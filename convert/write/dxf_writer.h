// DXF, the drawing every CAD program opens: each point a POINT, a CIRCLE and
// a TEXT, and a named point a TEXT of its name, each on a layer of its own,
// in the versions R12, R2000 and R2004;
// every group a code line and a value line, each ending in CR LF, and text in
// Shift_JIS (code page 932).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "convert/text_rules.h"
#include "convert/write/aci_colours.h"
#include "convert/write/drawing_writer.h"
#include "convert/write/output_kinds.h"

namespace ptconv {

struct DxfRelease {
  DxfVersion version;
  std::string_view name;     // as a user names it: "R12"
  std::string_view acadver;  // the drawing's $ACADVER: "AC1009"
  std::string_view format;   // what the statuses call its files: "DXF R12"
  bool handles;              // every object has a handle and an owner (R2000 on)
  bool true_colour;          // entities carry their colour as it is, besides its ACI (R2004)
};

// Every version written, the oldest (the default) first, and a version's.
std::span<const DxfRelease> DxfReleases();
const DxfRelease& ReleaseOf(DxfVersion version);

// The room a number's text (kMaxShortestLength at most) is copied whole
// from and to.
inline constexpr std::size_t kNumberRoom = 32;
static_assert(kMaxShortestLength <= kNumberRoom);

// A point's label, the text of its TEXT: `z` written by the fixed-decimal
// rule with `decimals` places (1..6). `shortest` is z's shortest text, with
// `places` places (WriteShortest; -1: the exponent form), and kNumberRoom
// bytes of room: where it has no more places than the label and 0 < |z| <
// 2^30, the rule writes it with zeros added, since z lies within 2^-23 of
// it, far within half a unit of the label's last place. Writes at most
// kMaxFixedLength bytes, with kNumberRoom of room, and returns their end.
char* WriteLabel(char* out, double z, int decimals, const char* shortest, std::size_t length, int places);

// The DXF file of a version. Its header holds the HEADER section
// ($ACADVER, $DWGCODEPAGE ANSI_932 and, with handles, $HANDSEED), the TABLES
// (R12: LTYPE CONTINUOUS, LAYER 0 and the point layers, STYLE STANDARD; with
// handles every table, with its records, and the BLOCK_RECORDs of model and
// paper space), BLOCKS (empty in R12; with handles the model and paper space
// blocks) and the start of ENTITIES; its trailer ends ENTITIES, holds the
// OBJECTS with the root dictionary where there are handles, and EOF. Nothing
// joins two batches: every entity carries its colour.
class DxfWriter final : public DrawingWriter {
 public:
  // Every circle has `radius`, every label `text_height` and its value
  // `label_decimals` places (0 .. 6, FormatFixed); points are often of
  // `usual_colour`.
  DxfWriter(DxfVersion version, double radius, double text_height, ColourValue usual_colour = kDefaultColour,
            int label_decimals = 6);

  std::string_view Header() const override { return header_; }
  std::string_view Trailer() const override { return trailer_; }
  std::string_view Format() const override { return release_.format; }
  // Those whose label and name, radius and 1.5 × the text height on, lie
  // within the double range.
  double GreatestX() const override { return greatest_x_; }
  double GreatestNamedY() const override { return greatest_named_y_; }
  std::size_t MaxPointBytes() const override { return max_point_bytes_; }
  // A POINT at (x, y, z) on layer 点, a CIRCLE of the radius centred at (x,
  // y) on layer 円, and a TEXT on layer 標高 of the label of z, its left end
  // at (x + radius, y) on its baseline; each of the ACI nearest to `colour`
  // and, in R2004, of `colour` itself. With handles, the three are numbered
  // from tally.serial, which counts on by one, and owned by the model space.
  // The first point of a batch sets `join_at`, where nothing goes.
  char* Point(char* out, double x, double y, double z, std::int32_t colour, std::int32_t before, char*& join_at,
              PointTally& tally) const override;
  bool WritesNames() const override { return true; }
  std::size_t MaxNameBytes(std::size_t length) const override;
  // A TEXT on layer 点名 of `name`, its left end at (x + radius, y + 1.5 ×
  // the text height) on its baseline, of the labels' height, coloured as
  // the point's entities; with handles, numbered by the point's serial apart
  // from those, and owned by the model space. Its value is one line of code
  // page 932: a control character (a byte below 0x20, or 0x7F) and a byte
  // that is no part of a whole character (a lead byte without its second
  // byte, each byte of a pair the code page has no character for, 0x80,
  // 0xA0, 0xFD to 0xFF) are each written as '?', so that no name ends its
  // group or joins the line end to a character; a caret is written "^ "
  // and a percent sign next to another "%%%", DXF's escapes, so that no
  // reader takes the name for control codes ("^J", "%%c").
  char* Name(char* out, double x, double y, std::int32_t colour, std::string_view name,
             const PointTally& tally) const override;
  std::size_t MaxJoinBytes() const override { return 0; }
  char* Join(char* out, std::int32_t, std::int32_t, std::uint64_t&) const override { return out; }

 private:
  // A piece, copied whole from a room of its own.
  static constexpr std::size_t kPieceRoom = 48;
  // What goes between a point's values, in their order; an entity's start,
  // and with handles what follows its handle.
  enum Piece : std::size_t {
    kPointStart,   // ... the POINT's handle
    kPointOwned,   // ... its colour
    kPointX,       // ... X, then Y and Z
    kCircleStart,  // ... the CIRCLE's handle
    kCircleOwned,  // ... its colour
    kCircleX,      // ... X, then Y
    kTextStart,    // ... (the radius) the TEXT's handle
    kTextOwned,    // ... its colour
    kTextX,        // ... X + radius, then Y
    kTextLabel,    // ... (the text height) the label
    kPointEnd,     // ... the end of the point's groups
    kPieces
  };
  static constexpr std::string_view kYCode = "\r\n20\r\n";  // what comes before Y, and as long before Z

  // Puts piece `which`.
  char* PutPiece(char* out, Piece which) const;
  // The groups of `colour` after its group code 62: its ACI and, in R2004,
  // the 420 of the colour.
  char* WriteColour(char* out, ColourValue colour) const;

  const DxfRelease& release_;
  const double radius_;
  const double name_rise_;  // 1.5 × the text height: how far a name lies above its label
  const double greatest_x_, greatest_named_y_;
  const ColourValue usual_colour_;
  const int label_decimals_;
  const NearestAci nearest_;
  std::string header_;
  std::string trailer_;
  // The pieces, each followed by kPieceRoom bytes of room, and where each
  // starts and how long it is.
  std::string pieces_;
  std::array<std::size_t, kPieces> piece_at_{};
  std::array<std::size_t, kPieces> piece_length_{};
  std::uint64_t first_entity_ = 0;                     // the handle of the first point's POINT
  std::array<char, kNumberRoom> usual_colour_text_{};  // its groups, with room to be copied whole
  std::size_t usual_colour_length_ = 0;
  std::size_t max_point_bytes_ = 0;
  // What begins a name's TEXT, as the pieces of a point do: before its
  // handle, and before its colour. From its X to its value it takes the
  // label's pieces; then its style, and what ends the label.
  std::string name_start_, name_owned_, name_end_;
};

}  // namespace ptconv
