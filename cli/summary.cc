#include "cli/summary.h"

#include "convert/text_rules.h"

namespace ptconv::cli {
namespace {

std::string Count(std::uint64_t count, const std::string& one, const std::string& many) {
  return WriteInteger(static_cast<std::int64_t>(count)) + " " + (count == 1 ? one : many);
}

}  // namespace

std::vector<std::string> SummaryLines(const RunSummary& summary, const PointOptions& options) {
  std::vector<std::string> lines = {
      Count(summary.points, "point", "points") + " written, " + Count(summary.colour_lines, "colour line", "colour lines"),
  };
  // Fields are a text file's: a point file's reader says what it passed over.
  if (summary.input_kind == "text") {
    lines.push_back(Count(summary.skipped_lines, "line", "lines") +
                    (!options.FirstFields() ? " skipped (without the fields of X, Y and Z)" : " skipped (fewer than three fields)"));
    std::string zeros = Count(summary.coordinates_read_as_zero, "coordinate field", "coordinate fields") +
                        (summary.coordinates_read_as_zero == 1 ? " was" : " were") + " no number and read as 0";
    if (summary.coordinates_read_as_zero != 0) {
      zeros += ", the first in line " + WriteInteger(static_cast<std::int64_t>(summary.first_line_read_as_zero));
    }
    lines.push_back(zeros);
  }
  if (summary.points != 0) {
    std::string range = "scaled";
    for (std::size_t axis = 0; axis < 3; ++axis) {
      range += std::string(axis == 0 ? " " : ", ") + "XYZ"[axis] + " from " + FormatFixed(6, summary.least[axis]) +
               " to " + FormatFixed(6, summary.greatest[axis]);
    }
    lines.push_back(range);
  }
  if (options.skip_lines != 0 && summary.input_kind == "text") lines.push_back(Count(summary.header_lines, "header line", "header lines") + " skipped");
  if (options.z_range || options.clip || options.thin_cell > 0) {
    std::string read = Count(summary.points_read, "point", "points") + " read";
    if (options.z_range) read += ", " + WriteInteger(static_cast<std::int64_t>(summary.dropped_by_z_range)) + " dropped outside --z-range";
    if (options.clip) read += ", " + WriteInteger(static_cast<std::int64_t>(summary.dropped_by_clip)) + " dropped outside --clip";
    lines.push_back(read);
  }
  if (options.thin_cell > 0) {
    lines.push_back("thinned on cells of " + FormatFixed(6, options.thin_cell) + ": " +
                    Count(summary.cells, "cell", "cells") + ", a point kept in each");
  }
  if (summary.input_kind != "text") lines.push_back("read as a " + summary.input_kind + " file");
  lines.insert(lines.end(), summary.input_notes.begin(), summary.input_notes.end());
  if (summary.leftovers_removed != 0) {
    lines.push_back(Count(summary.leftovers_removed, "temporary file", "temporary files") +
                    " that killed runs left beside the output removed");
  }
  return lines;
}

}  // namespace ptconv::cli
