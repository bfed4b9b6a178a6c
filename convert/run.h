// One conversion run: a coordinate file in, a drawing-command file out.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "system/files.h"

namespace ptconv {

// Which point of a thinning cell is kept; ties go to the point that comes
// first in the file.
enum class KeepRule {
  kCentre,   // the nearest to the cell's centre
  kLowest,   // the least Z
  kHighest,  // the greatest Z
  kMedian,   // the median Z, the lower middle one of an even count
  kFirst,    // the first in the file
};

// Which points are drawn, and from which fields. The defaults draw every
// point of fields 1, 2 and 3 (colour 4, 5 and 6), as the plain rules say.
// Coordinates and ranges are in the file's units, before the scale.
struct PointOptions {
  double thin_cell = 0;  // the side of a square cell of the plan; 0: no thinning
  KeepRule keep = KeepRule::kCentre;
  std::optional<std::array<double, 2>> z_range;  // MIN, MAX: others are dropped
  std::optional<std::array<double, 4>> clip;     // XMIN, YMIN, XMAX, YMAX of the plan
  bool swap_xy = false;  // the first coordinate is the northing, the second the easting
  // Text files: the 1-based fields of X, Y and Z, and of red, green and blue.
  std::array<std::size_t, 3> xyz_columns{1, 2, 3};
  std::optional<std::array<std::size_t, 3>> rgb_columns = std::array<std::size_t, 3>{4, 5, 6};
  std::uint64_t skip_lines = 0;  // text files: lines read as headers, not as points

  // Whether X, Y and Z are fields 1, 2 and 3, as by the plain rules.
  bool FirstFields() const { return xyz_columns == std::array<std::size_t, 3>{1, 2, 3}; }
  // Whether red, green and blue are fields 4, 5 and 6, as by the plain rules.
  bool PlainColourFields() const { return rgb_columns == std::array<std::size_t, 3>{4, 5, 6}; }
};

struct RunSettings {
  std::string src;   // the coordinate file
  std::string dst;   // the drawing-command file
  std::int32_t co;   // default colour, 0x00BBGGRR
  double cr;         // circle radius, written unscaled
  double sc;         // scale factor of X, Y and Z
  PointOptions points{};
};

// What a run reports to whoever started it.
class RunObserver {
 public:
  virtual ~RunObserver() = default;
  virtual void SetStatus(std::string_view text) = 0;
  // Lets the window handle what is pending (repaints, clicks, key strokes).
  virtual void ProcessMessages() = 0;
  // Whether the run is to stop (the program was asked to end); asked after
  // each ProcessMessages, after each block of a line longer than a block,
  // after a file operation failed (a stop request ends one that waits) and
  // before the output is put in place.
  virtual bool StopRequested() { return false; }
};

enum class RunFailure {
  kNone,
  kOpenInput,
  kCreateOutput,
  kReadInput,   // also a line too long to hold in memory
  kWriteOutput,
  kOverflow,
  kBadInput,    // the input is not what its kind says (a LAS, PLY or survey file)
  kOutOfMemory, // the run (thinning, composing) took more memory than the system gives
  kInterrupted, // asked to stop; also a file operation that failed once a stop was asked
  kUnexpected,  // an error of the program itself, such as an exception from the file system
};

// What a run wrote, and what of the input it passed over.
struct RunSummary {
  std::uint64_t points = 0;             // label and circle lines written
  std::uint64_t skipped_lines = 0;      // lines of fewer than three fields (without the X, Y or Z field)
  std::uint64_t colour_lines = 0;
  std::uint64_t coordinates_read_as_zero = 0;  // X, Y or Z fields that were no number (empty included)
  std::uint64_t first_line_read_as_zero = 0;   // the line of the first of them; 0 when none
  // The least and greatest scaled X, Y and Z written; meaningful once a point was.
  std::array<double, 3> least{};
  std::array<double, 3> greatest{};
  std::uint64_t header_lines = 0;       // lines skipped as headers (PointOptions::skip_lines)
  std::uint64_t points_read = 0;        // points that reached the filters
  std::uint64_t dropped_by_z_range = 0;
  std::uint64_t dropped_by_clip = 0;
  std::uint64_t cells = 0;              // occupied thinning cells
  std::string input_kind = "text";      // "text", "LAS", "PLY" or "SIMA"
  std::vector<std::string> input_notes; // what the reader of a point file says of it
  std::uint64_t leftovers_removed = 0;  // temporary files of killed runs into the same output, removed
};

struct RunOutcome {
  RunFailure failure;
  std::uint64_t lines;  // lines read, the failing line included
  // For a failure of a file: its path and the system's words, as
  // "PATH: reason"; for an unexpected error, its message; else empty.
  std::string detail;
  RunSummary summary;  // up to the end, or to the failure
};

// "読込中：" and the line count.
std::string ProgressText(std::uint64_t lines);
// "色を確認中：" and the record count, while a LAS or PLY file is read
// through for its colours before its points.
std::string ColourPassText(std::uint64_t records);
// "完了 (n)" after a success; "失敗 (n)：" and the reason after a failure.
std::string CompletionText(const RunOutcome& outcome);
// CompletionText without the reason: "完了 (n)" or "失敗 (n)".
std::string ShortCompletionText(const RunOutcome& outcome);
// What went wrong, as the batch converter says it: CompletionText, then on
// a line of its own the detail, when there is one.
std::string FailureReport(const RunOutcome& outcome);

// Runs the whole conversion on the caller's thread, which reads and writes;
// a file of more than one batch of lines (64 KiB) has them composed on every
// core meanwhile, this thread's included. Every 1000th line, in order, it sets the
// progress text, lets messages through and stops when asked to, as it does
// every 1000th record of the reading for the colours before the points of a
// LAS or PLY file (ColourPassText); at the end it sets the completion text. It never throws. The output appears at its
// path only whole, once everything else has succeeded. On failure it closes
// what it opened and leaves nothing at the output path: what was written is
// removed, and so is the file the path held before (a file put there by
// someone else meanwhile is never removed).
RunOutcome RunConversion(FileSystem& files, const RunSettings& settings, RunObserver& observer);

}  // namespace ptconv
