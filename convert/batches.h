// The records of an input (lines of a coordinate file, or a point file's
// records), or the points thinning kept, taken in batches,
// so that several threads (worker_pool.h) can turn them into drawing
// commands while the run keeps their order.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "convert/filter/filters.h"
#include "convert/filter/thinning.h"
#include "convert/point.h"
#include "convert/read/point_reader.h"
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
};

// What composing a batch takes from the input it comes from, of the one
// or several of a run (RunSettings::src, then more_src).
struct BatchInput {
  std::size_t number = 0;  // 0 for RunSettings::src, then 1, 2, ... for more_src
  // The first coordinate is the northing: --swap-xy, or a survey file.
  bool northing_first = false;
  // The filters its points go through before thinning, in turn (those of
  // its kind, MakeFilters), and the row of each; each batch counts what each
  // drops.
  std::span<const std::unique_ptr<PointFilter>> filters = {};
  std::span<const FilterRow* const> filter_rows = {};
  // What turns its records into points (PointReader::Decoder); nullptr for
  // lines of text, which the text rules read.
  const RecordDecoder* decoder = nullptr;
  // The points of a kind that carries a class are counted by class.
  bool classes_counted = false;
  // Its points carry names, which the drawing writes: a point file's from
  // its decoder (Batch::names), a text file's from the field
  // PointOptions::name_column.
  bool names = false;
  // Its names are UTF-8 (a file with a byte-order mark), to be written in
  // code page 932; else they are written as they are.
  bool names_utf8 = false;
};

struct Batch {
  // What the batch holds, and so what composing it does.
  enum class Holds {
    // Records of an input: lines of text, read by the text rules, or others
    // decoded into points; then filtered, then drawn or collected.
    kRecords,
    kKeptPoints,  // points kept by thinning, in drawing order: drawn
  };
  Holds holds = Holds::kRecords;
  BatchInput input{};  // set by the run

  // Filled by the run: the records a reader gave (PointReader::ReadRecords),
  // or the points thinning kept. Its lines (records) are numbered within
  // its input, those of a block of text after the header from the first
  // after it, until the run, taking it in turn, numbers them on from those
  // of the batches before it, of its input and of the inputs before
  // (Renumber).
  std::uint64_t first_line = 1;  // the number of its first line (record)
  std::vector<char> bytes;
  // Decoded, or kept by thinning.
  std::vector<SourcePoint> points;
  // With BatchInput::names, the names of `points`.
  PointNames names;
  // The records it covers: those a reader gave, the skipped ones included;
  // of text, the lines composing cut, up to the overflow line or the
  // data's end; where decoding found damage, the records before it.
  std::uint64_t records = 0;
  // The most points its records decode into (PointReader::MostPoints).
  std::uint64_t most_points = 0;
  // Its place among the batches the run composes, from 0 (the first
  // carries the writer's header).
  std::uint64_t sequence = 0;
  // The number of its first point (PointTally::serial), set by the run: the
  // most points that the batches before it could draw (MostPoints), summed,
  // so that no two batches' numbers meet however many points each holds.
  std::uint64_t first_serial = 0;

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
  // What the decoding of its records found wrong, after the points before it.
  std::optional<std::string> bad_records;
  // With thinning, the points that passed the filters, in drawing axes and
  // file units, for the run to thin; nothing is drawn then.
  std::vector<SourcePoint> collected;
  std::vector<CellKey> collected_keys;  // the cells of `collected`
  PointNames collected_names;           // with BatchInput::names, those of `collected`
  RunSummary summary;                   // its colour lines but the first point's one
  // With BatchInput::classes_counted, its points decoded of each class,
  // filtered or not.
  std::array<std::uint64_t, 256> classes{};
  PointTally tally;          // what the writer counts while composing
  std::exception_ptr error;  // what composing it threw
  // Composing was given up (ComposeBatch's abandon): what it holds is
  // incomplete and not to be delivered.
  bool abandoned = false;

  void Clear(Holds what, std::uint64_t first);
  // Numbers its lines from `first` on, those composing gave from
  // `first_line` on: its overflow line and the first lines the summary names
  // with them.
  void Renumber(std::uint64_t first);
  // The lines or records it covers: progress counts these.
  std::uint64_t Records() const { return records; }
  // The most points composing it draws: its reader's word on its records
  // (most_points), or the points thinning kept.
  std::uint64_t MostPoints() const { return holds == Holds::kKeptPoints ? points.size() : most_points; }
};

// Whether the lines of a text file, `input`, are read by the plain rules
// (fields 1, 2, 3 and 4, 5, 6, no option that drops, thins, swaps or skips
// a line, no names).
bool ReadsPlainly(const ComposeSettings& rules, const BatchInput& input);

// Composes the commands of every point of `batch`, after `prefix`, by the
// rules of a run and what its input says (Batch::input), or collects its
// points when the rules thin them; stops at
// the first line (record) beyond the double range. Records ask `abandon`
// as they are decoded (a compressed chunk's, every 1024), and points every
// 1024 as they are composed: once it says true, composing ends with
// Batch::abandoned.
void ComposeBatch(Batch& batch, const ComposeSettings& rules, std::string_view prefix, const Abandon& abandon = {});

}  // namespace ptconv
