// Lines of a coordinate file, or points of a point file, taken in batches,
// so that several threads (worker_pool.h) can turn them into drawing
// commands while the run keeps their order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "convert/filter/point_filter.h"
#include "convert/filter/thinning.h"
#include "convert/point.h"
#include "convert/run_options.h"
#include "convert/run_summary.h"
#include "convert/write/drawing_writer.h"

namespace ptconv {

// What turns a point line into commands: the scale factor, the colour of
// points without their own, the writer of the drawing, and which points are
// drawn from which fields.
struct ComposeSettings {
  double scale;
  std::int32_t default_colour;
  const DrawingWriter* writer;
  PointOptions options{};
  // The first coordinate is the northing: --swap-xy, or a survey file.
  bool northing_first = false;
  // What drops points before thinning, in turn; each batch counts for each.
  std::span<const std::unique_ptr<PointFilter>> filters = {};
};

struct Batch {
  // What the batch holds, and so what composing it does.
  enum class Holds {
    kLines,       // lines of a text file: read, filtered, then drawn or collected
    kBlock,       // a block of a text file's whole lines: cut and read by the plain rules, then drawn
    kPoints,      // points of a point file: filtered, then drawn or collected
    kKeptPoints,  // points kept by thinning, in drawing order: drawn
  };
  Holds holds = Holds::kLines;

  // Filled by the run: lines end to end, without their line ends (kLines),
  // the bytes of whole lines with their line ends (kBlock,
  // LineReader::NextBlock), or points.
  // kBlock: until the blocks before it are counted, its lines are numbered
  // from 1, and the run renumbers them (Renumber) when it takes it in turn.
  std::uint64_t first_line = 1;  // the number of its first line (record) in the file
  std::vector<char> bytes;
  std::vector<std::size_t> ends;
  std::vector<SourcePoint> points;
  // kPoints: the records read for them, the skipped ones included; kBlock:
  // the lines composing cut, up to the overflow line or the data's end.
  std::uint64_t records = 0;
  // Its place among the batches the run composes, from 0: its points are
  // numbered from sequence × kPointsPerBatch on (PointTally::serial).
  std::uint64_t sequence = 0;

  // Composed. The commands start with a prefix (the writer's header, for
  // the first batch). What joins them to the batch before (the first point's
  // colour line) depends on the batches before, so the run has the writer
  // write it where `join_at` says.
  std::vector<char> commands;
  std::size_t size = 0;                   // bytes of `commands` in use
  std::size_t join_at = 0;                // where the join with the batch before goes
  std::int32_t first_colour = -1;         // of its first point; -1 when it has none
  std::int32_t last_colour = -1;          // of its last point
  std::optional<std::uint64_t> overflow;  // the first line (record) beyond the double range
  // With thinning, the points that passed the filters, in drawing axes and
  // file units, for the run to thin; nothing is drawn then.
  std::vector<SourcePoint> collected;
  std::vector<CellKey> collected_keys;  // the cells of `collected`
  RunSummary summary;                   // its colour lines but the first point's one
  PointTally tally;                     // what the writer counts while composing
  std::exception_ptr error;             // what composing it threw

  void Clear(Holds what, std::uint64_t first);
  void Add(std::string_view line);
  // Numbers its lines from `first` on, those composing gave from
  // `first_line` on: its overflow line and the first lines the summary names
  // with them.
  void Renumber(std::uint64_t first);
  std::size_t Lines() const { return ends.size(); }
  std::string_view Line(std::size_t index) const;
  // The lines or records it covers: progress counts these.
  std::uint64_t Records() const { return holds == Holds::kLines ? Lines() : records; }
};

// Whether a text file's lines are read by the plain rules (fields 1, 2, 3
// and 4, 5, 6, no option that drops, thins, swaps or skips a line), and so
// may come in blocks (Batch::Holds::kBlock).
bool ReadsPlainly(const ComposeSettings& rules);

// Composes the commands of every point of `batch`, after `prefix`, by the
// rules of a run, or collects its points when the rules thin them; stops at
// the first line (record) beyond the double range.
void ComposeBatch(Batch& batch, const ComposeSettings& rules, std::string_view prefix);

}  // namespace ptconv
