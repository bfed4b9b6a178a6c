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
// for a kind with a reader of its own, what its reader says of it, and for a
// LAS file the points of each class it holds ("class 1: 83893; class 2:
// 26107"). The notices (NoticeLines) among them, where they belong. Last,
// when there were any, the temporary files that killed runs into the same
// output had left, removed. Of several inputs, a line each in place of the
// kind ("PATH: read as a LAS file, N points; " and its reader's notes), the
// lines of fields given for any text file among them, and a line named as
// "line N of PATH", N counted within that input.
std::vector<std::string> SummaryLines(const RunOutcome& outcome, const PointOptions& options = {},
                                      std::string_view cell = {});

// What a user of a successful run hears without --verbose, a line each:
// the lines skipped for lacking a field --columns names, the records a
// point file's reader skipped, the points whose colour fields were no whole
// numbers from 0 to 255 (they took the default colour), the points without
// a name for lacking the field --name-column names, that --classes kept
// no point, with the classes the file holds, and no point written from
// records read. Empty after a failure.
std::vector<std::string> NoticeLines(const RunOutcome& outcome, const PointOptions& options = {});

}  // namespace ptconv::cli
