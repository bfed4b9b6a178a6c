// The batch converter's summary of a run, for --verbose.
#pragma once

#include <string>
#include <vector>

#include "convert/run.h"

namespace ptconv::cli {

// A line each: the points and colour lines written, the lines skipped, the
// coordinate fields that were no number (and so read as 0) with the line of
// the first, and, once a point was written, the range of the scaled X, Y and
// Z as written (6 decimals).
std::vector<std::string> SummaryLines(const RunSummary& summary);

}  // namespace ptconv::cli
