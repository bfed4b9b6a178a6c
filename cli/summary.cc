#include "cli/summary.h"

#include "convert/text_rules.h"

namespace ptconv::cli {
namespace {

std::string Count(std::uint64_t count, const std::string& one, const std::string& many) {
  return WriteInteger(static_cast<std::int64_t>(count)) + " " + (count == 1 ? one : many);
}

std::string SkippedLinesLine(const RunSummary& summary, const PointOptions& options) {
  return Count(summary.skipped_lines, "line", "lines") + (!options.XyzInFieldsOneToThree()
                                                              ? " skipped (without the fields of X, Y and Z)"
                                                              : " skipped (fewer than three fields)");
}

std::string ColoursLine(const RunSummary& summary) {
  return Count(summary.colours_not_components, "point", "points") +
         " with a red, green or blue field that is no whole number from 0 to 255 (read as 0, or beyond 0..255 and so "
         "the "
         "default colour), the first in line " +
         WriteInteger(static_cast<std::int64_t>(summary.first_line_colour_not_component));
}

std::string NoPointLine(const RunOutcome& outcome) {
  const bool points = outcome.summary.input_kind->counts_points;
  return "no point written from the " + Count(outcome.lines, points ? "point" : "line", points ? "points" : "lines") +
         " read";
}

}  // namespace

std::vector<std::string> SummaryLines(const RunOutcome& outcome, const PointOptions& options, std::string_view cell) {
  const RunSummary& summary = outcome.summary;
  const bool failed = outcome.failure != RunFailure::kNone;
  std::vector<std::string> lines = {
      failed                   ? std::string("nothing written: the conversion failed")
      : summary.format.empty() ? Count(summary.points, "point", "points") + " written, " +
                                     Count(summary.colour_lines, "colour line", "colour lines")
                               : Count(summary.points, "point", "points") + " written as " + summary.format,
  };
  // Fields are a text file's: a point file's reader says what it passed over.
  if (summary.input_kind == &kTextInput) {
    lines.push_back(SkippedLinesLine(summary, options));
    std::string zeros = Count(summary.coordinates_read_as_zero, "coordinate field", "coordinate fields") +
                        (summary.coordinates_read_as_zero == 1 ? " was" : " were") + " no number and read as 0";
    if (summary.coordinates_read_as_zero != 0) {
      zeros += ", the first in line " + WriteInteger(static_cast<std::int64_t>(summary.first_line_read_as_zero));
    }
    lines.push_back(zeros);
  }
  if (summary.colours_not_components != 0) lines.push_back(ColoursLine(summary));
  if (summary.points != 0 && !failed) {
    std::string range = "scaled";
    for (std::size_t axis = 0; axis < 3; ++axis) {
      range += std::string(axis == 0 ? " " : ", ") + "XYZ"[axis] + " from " + FormatFixed(6, summary.least[axis]) +
               " to " + FormatFixed(6, summary.greatest[axis]);
    }
    lines.push_back(range);
  }
  if (options.skip_lines != 0 && summary.input_kind == &kTextInput)
    lines.push_back(Count(summary.header_lines, "header line", "header lines") + " skipped");
  if (!summary.dropped.empty() || options.thin_cell > 0) {
    std::string read = Count(summary.points_read, "point", "points") + " read";
    for (const RunSummary::Dropped& dropped : summary.dropped) {
      read +=
          ", " + WriteInteger(static_cast<std::int64_t>(dropped.count)) + " dropped " + std::string(dropped.outside);
    }
    lines.push_back(read);
  }
  if (options.thin_cell > 0) {
    lines.push_back("thinned on cells of " + std::string(cell) + ": " + Count(summary.cells, "cell", "cells") +
                    ", a point kept in each");
  }
  if (summary.input_kind != &kTextInput)
    lines.push_back("read as a " + std::string(summary.input_kind->name) + " file");
  lines.insert(lines.end(), summary.input_notices.begin(), summary.input_notices.end());
  lines.insert(lines.end(), summary.input_notes.begin(), summary.input_notes.end());
  if (outcome.NoPointFromRecords()) lines.push_back(NoPointLine(outcome));
  if (summary.leftovers_removed != 0) {
    lines.push_back(Count(summary.leftovers_removed, "temporary file", "temporary files") +
                    " that killed runs left beside the output removed");
  }
  return lines;
}

std::vector<std::string> NoticeLines(const RunOutcome& outcome, const PointOptions& options) {
  if (outcome.failure != RunFailure::kNone) return {};
  const RunSummary& summary = outcome.summary;
  std::vector<std::string> lines;
  if (summary.input_kind == &kTextInput && !options.XyzInFieldsOneToThree() && summary.skipped_lines != 0) {
    lines.push_back(SkippedLinesLine(summary, options));
  }
  lines.insert(lines.end(), summary.input_notices.begin(), summary.input_notices.end());
  if (summary.colours_not_components != 0) lines.push_back(ColoursLine(summary));
  if (outcome.NoPointFromRecords()) lines.push_back(NoPointLine(outcome));
  return lines;
}

}  // namespace ptconv::cli
