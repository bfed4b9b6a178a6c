// The batch converter's summary of a run, for --verbose.
#pragma once

#include <string>
#include <vector>

#include "convert/run.h"

namespace ptconv::cli {

// A line each: the points and colour lines written; for a text file the
// lines skipped and the coordinate fields that were no number (and so read
// as 0) with the line of the first; and, once a point was written, the range of the scaled X, Y and
// Z as written (6 decimals). Then what the options in use did: the header
// lines skipped, the points read and what each filter dropped, the cells of
// thinning; and for a LAS, PLY or survey file, what its reader says of it.
// Last, when there were any, the temporary files that killed runs into the
// same output had left, removed.
std::vector<std::string> SummaryLines(const RunSummary& summary, const PointOptions& options = {});

}  // namespace ptconv::cli
