// The batch converter's summary of a run, for --verbose, and the notices it
// gives without being asked.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "convert/run.h"

namespace ptconv::cli {

// A line each: the points and colour lines written, or for a drawing file
// of a format of its own the points and the format ("2 points written as
// DXF R12"); after a failure, that nothing was; for a text file the lines
// skipped and the coordinate fields that were no number (and so read as 0)
// with the line of the first; and, once a point was written, the range of
// the scaled X, Y and Z as written (6 decimals). Then what the options in
// use did: the header lines skipped, the points read and what each filter
// dropped, the cells of thinning (of `cell`, the --thin value as given); and
// for a kind with a reader of its own, what its reader says of it. The
// notices (NoticeLines) among them, where they belong. Last, when there were
// any, the temporary files that killed runs into the same output had left,
// removed.
std::vector<std::string> SummaryLines(const RunOutcome& outcome, const PointOptions& options = {},
                                      std::string_view cell = {});

// What a user of a successful run hears without --verbose, a line each:
// the lines skipped for lacking a field --columns names, the records a
// point file's reader skipped, the points whose colour fields were no whole
// numbers from 0 to 255 (they took the default colour), and no point
// written from records read. Empty after a failure.
std::vector<std::string> NoticeLines(const RunOutcome& outcome, const PointOptions& options = {});

}  // namespace ptconv::cli
