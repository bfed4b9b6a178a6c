// What a run ended with: how, and what it wrote and passed over.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "convert/read/input_kind.h"

namespace ptconv {

struct FilterRow;  // convert/filter/filters.h

enum class RunFailure {
  kNone,
  kOpenInput,
  kCreateOutput,
  kReadInput,  // also a line too long to hold in memory
  kWriteOutput,
  kOverflow,
  kBadInput,     // the input is not what its kind says (a kind with a reader of its own)
  kOutOfMemory,  // the run (reading, decoding, thinning, names) took more memory than the system gives
  kInterrupted,  // asked to stop; also a file operation that failed once a stop was asked
  kUnexpected,   // an error of the program itself, such as an exception from the file system
};

// What a run wrote, and what of the input it passed over.
struct RunSummary {
  std::uint64_t points = 0;         // label and circle lines written
  std::uint64_t skipped_lines = 0;  // lines of fewer than three fields (without the X, Y or Z field)
  std::uint64_t colour_lines = 0;
  std::uint64_t coordinates_read_as_zero = 0;  // X, Y or Z fields that were no number (empty included)
  std::uint64_t first_line_read_as_zero = 0;   // the line of the first of them; 0 when none
  // The least and greatest scaled X, Y and Z written; meaningful once a point was.
  std::array<double, 3> least{};
  std::array<double, 3> greatest{};
  std::uint64_t header_lines = 0;  // lines skipped as headers (PointOptions::skip_lines)
  std::uint64_t points_read = 0;   // points that reached the filters
  std::uint64_t named_points = 0;  // points written with their names (a DXF file's)
  // For each filter, in the order they were applied: its row of the filter
  // table, which says what it dropped the points for, and how many.
  struct Dropped {
    const FilterRow* filter;
    std::uint64_t count;
    friend bool operator==(const Dropped&, const Dropped&) = default;
  };
  std::vector<Dropped> dropped{};
  std::uint64_t cells = 0;                    // occupied thinning cells
  std::vector<ClassCount> classes{};          // of a kind whose points carry a class: the classes read, by code
  bool no_point_of_classes = false;           // PointOptions::classes kept no point of a file that has points
  const InputKind* input_kind = &kTextInput;  // the row of its kind
  std::vector<std::string> input_notes{};     // what the reader of a point file says of it
  std::uint64_t leftovers_removed = 0;        // temporary files of killed runs into the same output, removed
  // What a user is told without asking for it (the batch converter's notices,
  // the window's information box): records passed over and values read
  // otherwise than the file seems to say.
  std::uint64_t records_skipped = 0;                  // records a point file's reader passed over for what they hold
  std::vector<std::string> input_notices{};           // what that reader says of them, in English, a line each
  std::uint64_t colours_not_components = 0;           // points whose red, green or blue field is no whole number 0..255
  std::uint64_t first_line_colour_not_component = 0;  // the line of the first of them; 0 when none
  // Points of a text file read for their names whose line has no field
  // PointOptions::name_column: they have no name.
  std::uint64_t names_missing = 0;
  std::uint64_t first_line_name_missing = 0;  // the line of the first of them; 0 when none
  bool survey_read_as_text = false;           // a file that looks like a survey file, read as text (text_options_given)
  // A run of several inputs (RunSettings::more_src): each one begun, in
  // turn, from the first to the one the run ended in. Their records are
  // numbered on across them, and the lines named above
  // (first_line_read_as_zero, first_line_colour_not_component,
  // first_line_name_missing) are numbers
  // of the run: the record `n` of an input is the run's records_before + n.
  // input_kind, input_notes and survey_read_as_text are then those of the
  // last one begun, each line of input_notices begins with its input's path
  // and ": ", `classes` are the points of each class of all of them, and
  // no_point_of_classes says that --classes kept no point of any. Empty for
  // a run of one input.
  struct Input {
    std::string path;
    const InputKind* kind;
    std::uint64_t records_before;    // the records (lines or points) of the inputs before it
    std::vector<std::string> notes;  // what its reader says of it, once read to its end
    bool survey_read_as_text;
  };
  std::vector<Input> inputs{};
  // What the statuses call the drawing file (DrawingWriter::Format): empty
  // for the drawing-command file.
  std::string format{};
};

struct RunOutcome {
  RunFailure failure;
  std::uint64_t lines;  // lines read, the failing line included
  // For a failure of a file: its path and the system's words, as
  // "PATH: reason"; for memory that ran out, the input and the part whose
  // request found no room ("PATH: not enough memory to decode its points");
  // for an unexpected error, its message; else empty.
  std::string detail;
  RunSummary summary;  // up to the end, or to the failure

  // Whether the run succeeded and wrote no point, though the input had
  // records (lines or points) to read.
  bool NoPointFromRecords() const { return failure == RunFailure::kNone && summary.points == 0 && lines != 0; }
};

}  // namespace ptconv
