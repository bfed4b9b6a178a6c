// One conversion run: a coordinate file in (or several, read as one), a
// drawing file out (the drawing commands or DXF).
#pragma once

#include <string_view>

#include "convert/run_options.h"
#include "convert/run_summary.h"
#include "convert/status_texts.h"
#include "system/files.h"

namespace ptconv {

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
  // Whether a stop was asked that StopRequested will say, answered on any
  // thread at once (a signal's flag): the threads composing batches ask it
  // as they go, so that a stop does not wait for their work. False where
  // only StopRequested knows.
  virtual bool StopSignalled() const { return false; }
};

// Runs the whole conversion on the caller's thread, which reads and writes;
// a file of more than one batch of lines (64 KiB or 4096 lines) has them
// composed on every core meanwhile, this thread's included, and cut into
// lines there too, but for the header lines (PointOptions::skip_lines),
// which this thread reads one by one; a point file's records, where its
// reader gives them raw, are decoded there as well: the lines' numbers and
// everything counted are settled in file order as the batches are taken back, so that
// they are those of lines read one by one. Every 1000th line, in order, it sets the
// progress text, lets messages through and stops when asked to, as it does
// every 1000th record of the reading for the colours before the points of a
// LAS or PLY file (ColourPassText); at the end it sets the completion text. It never throws. The output appears at its
// path only whole, once everything else has succeeded. On failure it closes
// what it opened and leaves nothing at the output path: what was written is
// removed, and so is the file the path held before (a file put there by
// someone else meanwhile is never removed).
//
// Several inputs (RunSettings::more_src) are all opened, in turn, before the
// output is created, and held open to the end; then read one after the other
// as if they were one file whose records are numbered on across them: the
// progress, the completion text and RunOutcome::lines count the records of
// all, and where the reading of one fails, the run fails with its path in
// the detail. With several inputs an overflow's detail names the input and
// its line (point) in there.
RunOutcome RunConversion(FileSystem& files, const RunSettings& settings, RunObserver& observer);

}  // namespace ptconv
