// What a run is asked to do: its files, colour, radius and scale, which
// points it draws, and the kind of drawing file.
#pragma once

#include <array>
#include <bitset>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "convert/option_row.h"

namespace ptconv {

struct OutputKind;  // a row of the table of drawing files (convert/write/output_kinds.h)
struct Stages;      // the tables of kinds, filters and options (convert/stages.h)

// Which point of a thinning cell is kept; ties go to the point that comes
// first in the file.
enum class KeepRule {
  kCentre,   // the nearest to the cell's centre
  kLowest,   // the least Z
  kHighest,  // the greatest Z
  kMedian,   // the median Z, the lower middle one of an even count
  kFirst,    // the first in the file
};

// Which of its returns a LAS point is.
enum class ReturnRule {
  kFirst,   // its return number is 1
  kLast,    // its return number is its number of returns
  kSingle,  // its number of returns is 1
};

// Which points are drawn, and from which fields. The defaults are the plain
// rules, a coordinate file's own: X, Y and Z in fields 1, 2 and 3, the colour
// in 4, 5 and 6, every point drawn; a text file read by them alone takes the
// one-pass way (batches.cc). Coordinates and ranges are in the file's units,
// before the scale.
struct PointOptions {
  double thin_cell = 0;  // the side of a square cell of the plan; 0: no thinning
  KeepRule keep = KeepRule::kCentre;
  std::optional<std::array<double, 2>> z_range;  // MIN, MAX: others are dropped
  std::optional<std::array<double, 4>> clip;     // XMIN, YMIN, XMAX, YMAX of the plan
  bool swap_xy = false;                          // the first coordinate is the northing, the second the easting
  // LAS files: the points kept by what their records say of them; a file of
  // another kind is read as if these were not given.
  std::optional<std::bitset<256>> classes;                // the classes kept
  std::optional<ReturnRule> returns;                      // the returns kept
  std::optional<std::array<std::uint16_t, 2>> intensity;  // MIN, MAX: others are dropped
  // Text files: the 1-based fields of X, Y and Z, and of red, green and blue.
  std::array<std::size_t, 3> xyz_columns{1, 2, 3};
  std::optional<std::array<std::size_t, 3>> rgb_columns = std::array<std::size_t, 3>{4, 5, 6};
  std::uint64_t skip_lines = 0;  // text files: lines read as headers, not as points
  // Text files: the 1-based field of each point's name, which a DXF file
  // writes; 0 for none.
  std::size_t name_column = 0;
  // --columns, --skip-lines or --name-column was given: the input is a text
  // file, even one whose first line looks like a survey record (a CSV of
  // "A01,..." labels).
  bool text_options_given = false;

  // Whether X, Y and Z are fields 1, 2 and 3.
  bool XyzInFieldsOneToThree() const { return xyz_columns == std::array<std::size_t, 3>{1, 2, 3}; }
  // Whether red, green and blue are fields 4, 5 and 6.
  bool ColourInFieldsFourToSix() const { return rgb_columns == std::array<std::size_t, 3>{4, 5, 6}; }
  // Whether points are kept by what a LAS record says of them.
  bool FiltersLasAttributes() const { return classes || returns || intensity; }
};

// The decimals of the label's Z texts unless asked otherwise, and the most.
inline constexpr int kMaxLabelDecimals = 6;

struct RunSettings {
  std::string src;  // the coordinate file
  std::string dst;  // the drawing-command file
  std::int32_t co;  // default colour, 0x00BBGGRR
  double cr;        // circle radius, written unscaled
  double sc;        // scale factor of X, Y and Z
  PointOptions points{};
  int label_decimals = kMaxLabelDecimals;  // of the label's two Z texts, 0 .. 6
  // The inputs read after `src`, in turn, into the same drawing as if their
  // records followed those before: one header and trailer, the colour lines
  // and the thinning cells going on across them. Each one's kind is told by
  // its own content; the options are each one's (--skip-lines skips the
  // first lines of each text file).
  std::vector<std::string> more_src{};
  // The kind of drawing file, a row of the stages' output kinds, as the
  // start checks settled it (by --format, or by the name of `dst`); null:
  // the first.
  const OutputKind* output_kind = nullptr;
  // What each stage's own options settled (the DXF writer's version and
  // text height, say), handed to that stage.
  StageValues stage_values{};
  // The tables of kinds and filters the run takes; null: the program's.
  const Stages* stages = nullptr;
};

}  // namespace ptconv
