#include "convert/run.h"

#include <algorithm>
#include <array>
#include <bitset>
#include <memory>
#include <new>
#include <optional>
#include <vector>

#include "convert/batches.h"
#include "convert/filter/filters.h"
#include "convert/filter/thinning.h"
#include "convert/read/input_kind.h"
#include "convert/stages.h"
#include "convert/text_rules.h"
#include "convert/worker_pool.h"
#include "convert/write/output_kinds.h"
#include "system/processors.h"

namespace ptconv {
namespace {

constexpr std::uint64_t kLinesPerProgress = kRecordsPerProgress;

// A batch holds about this much of the file, so that threads share the work
// while memory stays small: of a LAS file some 2000 to 3000 records of the
// common sizes (20 to 34 bytes); or this many lines, or points.
constexpr std::size_t kBatchBytes = std::size_t{1} << 16;
constexpr std::size_t kBatchPoints = 4096;

void Merge(RunSummary& total, const RunSummary& part) {
  if (total.coordinates_read_as_zero == 0) total.first_line_read_as_zero = part.first_line_read_as_zero;
  total.coordinates_read_as_zero += part.coordinates_read_as_zero;
  if (total.colours_not_components == 0) total.first_line_colour_not_component = part.first_line_colour_not_component;
  total.colours_not_components += part.colours_not_components;
  if (total.names_missing == 0) total.first_line_name_missing = part.first_line_name_missing;
  total.names_missing += part.names_missing;
  total.skipped_lines += part.skipped_lines;
  total.colour_lines += part.colour_lines;
  total.header_lines += part.header_lines;
  total.points_read += part.points_read;
  total.named_points += part.named_points;
  // A batch that went through the filters of its input counts for each;
  // the run counts for those of every input.
  for (const RunSummary::Dropped& dropped : part.dropped) {
    std::find_if(total.dropped.begin(), total.dropped.end(), [&](const RunSummary::Dropped& each) {
      return each.filter == dropped.filter;
    })->count += dropped.count;
  }
  if (part.points == 0) return;
  for (std::size_t axis = 0; axis < 3; ++axis) {
    total.least[axis] = total.points == 0 ? part.least[axis] : std::min(total.least[axis], part.least[axis]);
    total.greatest[axis] =
        total.points == 0 ? part.greatest[axis] : std::max(total.greatest[axis], part.greatest[axis]);
  }
  total.points += part.points;
}

// What a thinning grid held: its cells, and the points in them where it
// holds more than one a cell.
std::string HeldText(std::uint64_t cells, std::optional<std::uint64_t> points) {
  const std::string cell_count = WriteInteger(static_cast<std::int64_t>(cells)) + (cells == 1 ? " cell" : " cells");
  if (!points) return cell_count;
  return WriteInteger(static_cast<std::int64_t>(*points)) + (*points == 1 ? " point in " : " points in ") + cell_count;
}

// The parts of a run that hold memory, as the message of its running out
// names them.
enum class MemoryUse {
  kReading,   // this thread's: the batches read, and what the run holds besides
  kDecoding,  // composing a batch: its records decoded, its points and commands
  kThinning,  // the cells of thinning, and its kept points drawn
  kNames,     // the names that thinning keeps
};

// Memory that ran out where the run knows in which part, and for which
// input (BatchInput::number): thrown in place of the std::bad_alloc caught.
struct RanOutOfMemory : std::bad_alloc {
  RanOutOfMemory(MemoryUse use, std::size_t input) : use(use), input(input) {}
  MemoryUse use;
  std::size_t input;
};

// What the part `use` had not enough memory for ("read its points"):
// thinning says what its grid held then, `cells` and `points` (HeldText).
std::string UseText(MemoryUse use, std::uint64_t cells, std::optional<std::uint64_t> points) {
  switch (use) {
    case MemoryUse::kReading: return "read its points";
    case MemoryUse::kDecoding: return "decode its points";
    case MemoryUse::kThinning: return "thin its points (" + HeldText(cells, points) + ")";
    case MemoryUse::kNames: return "keep its points' names (" + HeldText(cells, points) + ")";
  }
  return {};
}

class Run {
 public:
  Run(FileSystem& files, const RunSettings& settings, RunObserver& observer)
      : files_(files),
        settings_(settings),
        observer_(observer),
        rules_{settings.sc, settings.co, nullptr, settings.points} {}

  RunOutcome Execute() {
    RunFailure failure;
    // Where memory ran out: a line too long to hold was caught where it was
    // read.
    std::optional<RanOutOfMemory> ran_out;
    try {
      failure = Convert();
    } catch (const RanOutOfMemory& where) {
      failure = RunFailure::kOutOfMemory;
      ran_out = where;
    } catch (const std::bad_alloc&) {
      failure = RunFailure::kOutOfMemory;
      ran_out.emplace(use_, current_);
    } catch (const std::exception& error) {
      failure = RunFailure::kUnexpected;
      detail_ = error.what();
    } catch (...) {
      failure = RunFailure::kUnexpected;
    }
    workers_.reset();
    if (IsFileFailure(failure) && observer_.StopRequested()) {
      // A stop request ends a read, write or open that waits for another
      // program: that is the stop, not a failure of the file.
      failure = RunFailure::kInterrupted;
      detail_.clear();
    }
    // What thinning held is counted once no worker thins any more, and said
    // once everything is freed, since saying takes memory.
    const std::uint64_t cells = thinning_ ? thinning_->Cells() : 0;
    std::optional<std::uint64_t> points;
    if (thinning_ && settings_.points.keep == KeepRule::kMedian) points = thinning_->HeldPoints();
    thinning_.reset();
    spare_.clear();
    // Of several inputs, those whose records were taken in turn.
    if (summary_.inputs.size() > inputs_reached_) summary_.inputs.resize(inputs_reached_);
    if (failure != RunFailure::kNone) CleanUp();
    if (ran_out) detail_ = Source(ran_out->input) + ": not enough memory to " + UseText(ran_out->use, cells, points);
    return {failure, lines_, std::move(detail_), std::move(summary_)};
  }

 private:
  RunFailure Convert() {
    // Made here, where running out of memory ends the run as it should.
    const OutputKind& drawing = settings_.output_kind ? *settings_.output_kind : StagesOf(settings_).outputs.front();
    writer_ = drawing.make(
        {.radius = settings_.cr, .default_colour = settings_.co, .label_decimals = settings_.label_decimals},
        settings_.stage_values);
    summary_.format = writer_->Format();
    join_.resize(writer_->MaxJoinBytes());
    rules_.writer = writer_.get();
    // Every input is opened before the output is made, and held to the end:
    // an output that is one of them is refused, and an input that cannot be
    // opened fails the run, before anything changes.
    const std::size_t count = 1 + settings_.more_src.size();
    inputs_.reserve(count);
    readers_.resize(count);
    for (std::size_t input_number = 0; input_number < count; ++input_number) {
      current_ = input_number;
      Opened<InputFile> input = files_.OpenRead(Source(current_));
      if (!input.file) return Failed(RunFailure::kOpenInput, Source(current_), input.error);
      inputs_.push_back(std::make_unique<StartedInputFile>(std::move(input.file)));
    }
    Opened<OutputFile> output = files_.CreateWrite(settings_.dst);
    output_ = std::move(output.file);
    if (!output_) return Failed(RunFailure::kCreateOutput, settings_.dst, output.error);
    summary_.leftovers_removed = output_->LeftoversRemoved();
    for (std::size_t input_number = 0; input_number < count; ++input_number) {
      current_ = input_number;
      if (const RunFailure failure = ReadInput(); failure != RunFailure::kNone) return failure;
    }
    SumUpClasses();
    if (thinning_) {
      if (const RunFailure failure = DrawKeptPoints(); failure != RunFailure::kNone) return failure;
    }
    if (const RunFailure failure = Write(writer_->Trailer()); failure != RunFailure::kNone) return failure;
    for (std::size_t input_number = 0; input_number < count; ++input_number) {
      if (!inputs_[input_number]->Close()) {
        current_ = input_number;
        return InputFailed();
      }
    }
    readers_.clear();
    inputs_.clear();
    if (observer_.StopRequested()) return RunFailure::kInterrupted;
    if (!output_->Commit()) return OutputFailed();
    output_.reset();
    return RunFailure::kNone;
  }

  // The classes of every input's points, once all are taken in turn, and
  // whether the class filter kept none of a run whose points have any.
  void SumUpClasses() {
    for (std::size_t code = 0; code < classes_.size(); ++code) {
      if (classes_[code] != 0) summary_.classes.push_back({static_cast<std::uint8_t>(code), classes_[code]});
    }
    if (const std::optional<std::bitset<256>>& kept = settings_.points.classes) {
      summary_.no_point_of_classes =
          !summary_.classes.empty() && std::none_of(summary_.classes.begin(), summary_.classes.end(),
                                                    [&](const ClassCount& c) { return (*kept)[c.code]; });
    }
  }

  // Reads the input `current_` to its end, its records numbered on from
  // those of the inputs before; its batches are composed and delivered in
  // turn after theirs, the last of the run's all before this returns.
  RunFailure ReadInput() {
    StartedInputFile& start = *inputs_[current_];
    if (!start.TakeStart()) {
      // What was read before the failure is taken in turn first, as in one file.
      if (const RunFailure failure = DeliverAll(); failure != RunFailure::kNone) return failure;
      return InputFailed();
    }

    const InputKind* kind = &DetectInputKind(start.Start(), StagesOf(settings_).inputs);
    // Options only a text file takes say what the user knows it to be.
    summary_.survey_read_as_text = kind->given_text_options != nullptr && settings_.points.text_options_given;
    if (summary_.survey_read_as_text) kind = kind->given_text_options;
    summary_.input_kind = kind;
    // Its records_before is settled as its first batch is taken in turn.
    if (!settings_.more_src.empty())
      summary_.inputs.push_back({Source(current_), kind, 0, {}, summary_.survey_read_as_text});
    if (current_ == 0) {
      // Of several inputs, each one's points go through the filters of its
      // kind: the summary counts for every filter.
      for (const FilterRow* row : Filters(kind->las_attributes || !settings_.more_src.empty()).rows) {
        summary_.dropped.push_back({row, 0});
      }
    }
    if (rules_.options.thin_cell > 0 && !thinning_) thinning_.emplace(rules_.options.thin_cell, rules_.options.keep);
    // A survey file's X is the northing; only points that carry what a LAS
    // record says are filtered by it. Names are read only for a drawing that
    // writes them; a file with a byte-order mark gives them in UTF-8 (one of
    // UTF-16 is decoded to UTF-8 for them).
    const bool names = writer_->WritesNames() && (kind->text_lines ? settings_.points.name_column != 0 : kind->names);
    const MadeFilters& filters = Filters(kind->las_attributes);
    BatchInput input{current_,        settings_.points.swap_xy || kind->northing_first,
                     filters.filters, filters.rows,
                     nullptr,         kind->las_attributes,
                     names,           names && HasByteOrderMark(start.Start())};
    const bool last_input = current_ + 1 == inputs_.size();

    // The records are read here and composed in batches, on threads of their
    // own once a file takes more than one; whatever the way, the batches are
    // taken in order, and each reports its progress, its stop and its failure
    // as if its lines had been converted one by one. A batch's lines
    // (records) are numbered within its input; what depends on the lines
    // before it, of its input and of the inputs before (their numbers), is
    // settled as the batches are taken in turn (Thin, Deliver), so that the
    // next input is read while the last one's batches are composed.
    std::unique_ptr<PointReader>& reader = readers_[current_];
    reader = kind->make(start,
                        {.colours_read =
                             [this](std::uint64_t records) {
                               observer_.SetStatus(ColourPassText(records));
                               return Stopped();
                             },
                         .stopped = [this] { return observer_.StopRequested(); },
                         .header_lines = rules_.options.skip_lines,
                         .names = names},
                        settings_.stage_values);
    // This thread only reads the records, and whoever composes a batch
    // decodes them.
    input.decoder = reader->Decoder();
    std::uint64_t read = 0;  // lines (records) of this input counted as read
    PointReader::Result result = PointReader::Result::kPoints;
    for (bool at_end = false; !at_end;) {
      std::unique_ptr<Batch> batch = SpareBatch();
      batch->Clear(Batch::Holds::kRecords, read + 1);
      result = reader->ReadRecords(batch->bytes, kBatchBytes, kBatchPoints);
      batch->records = reader->Records() - read;
      batch->most_points = reader->MostPoints(batch->records);
      read = reader->Records();
      at_end = result != PointReader::Result::kPoints || reader->AtEnd();
      batch->input = input;
      // The batches of every input but the last go on being composed while
      // the next one is read; a failure takes all before it in turn.
      const bool failed = result != PointReader::Result::kPoints && result != PointReader::Result::kEnd;
      if (const RunFailure failure = Compose(std::move(batch), at_end && (last_input || failed));
          failure != RunFailure::kNone) {
        return failure;
      }
    }
    switch (result) {
      case PointReader::Result::kPoints:
      case PointReader::Result::kEnd: break;
      case PointReader::Result::kStopped: return RunFailure::kInterrupted;
      case PointReader::Result::kTooLong:
        lines_ += 1;
        return Failed(RunFailure::kReadInput, Source(current_), "line too long to hold in memory");
      case PointReader::Result::kReadFailed: return Failed(RunFailure::kReadInput, Source(current_), reader->Error());
      case PointReader::Result::kBadFormat: return Failed(RunFailure::kBadInput, Source(current_), reader->Error());
    }
    summary_.input_notes = reader->SummaryLines();
    SkippedRecords skipped = reader->Skipped();
    summary_.records_skipped += skipped.count;
    for (std::string& line : skipped.lines) {
      summary_.input_notices.push_back(summary_.inputs.empty() ? std::move(line) : Source(current_) + ": " + line);
    }
    if (!summary_.inputs.empty()) summary_.inputs.back().notes = summary_.input_notes;
    return RunFailure::kNone;
  }

  // The points thinning kept, drawn in batches after everything was read.
  // Messages are let through, and a stop is seen, before the sorting of the
  // median rule and each batch, as while reading.
  RunFailure DrawKeptPoints() {
    use_ = MemoryUse::kThinning;
    summary_.cells = thinning_->Cells();
    if (Stopped()) return RunFailure::kInterrupted;
    thinning_->Finish();
    for (std::size_t first = 0; first < summary_.cells; first += kBatchPoints) {
      if (Stopped()) return RunFailure::kInterrupted;
      std::unique_ptr<Batch> batch = SpareBatch();
      batch->Clear(Batch::Holds::kKeptPoints, lines_ + 1);
      batch->input.names = thinning_->KeepsNames();
      thinning_->AppendKept(first, kBatchPoints, batch->points, &batch->names);
      const bool last = first + kBatchPoints >= summary_.cells;
      if (const RunFailure failure = Compose(std::move(batch), last); failure != RunFailure::kNone) return failure;
    }
    thinning_.reset();
    use_ = MemoryUse::kReading;
    return RunFailure::kNone;
  }

  bool Stopped() {
    observer_.ProcessMessages();
    return observer_.StopRequested();
  }

  std::unique_ptr<Batch> SpareBatch() {
    if (spare_.empty()) return std::make_unique<Batch>();
    std::unique_ptr<Batch> batch = std::move(spare_.back());
    spare_.pop_back();
    return batch;
  }

  // Has `batch` composed, the first after the writer's header, and delivers
  // the batches composed, in order; with `last`, every batch submitted, this
  // one included, is delivered before this returns.
  RunFailure Compose(std::unique_ptr<Batch> batch, bool last) {
    batch->sequence = batches_++;
    batch->first_serial = serials_;
    serials_ += batch->MostPoints();
    const std::string_view prefix = batch->sequence == 0 ? writer_->Header() : std::string_view();
    if (!workers_ && last) {
      // A file of one batch never starts a thread; what composing it throws
      // stays with it, as on a worker.
      try {
        ComposeBatch(*batch, rules_, prefix);
        Thin(*batch);
      } catch (...) {
        batch->error = std::current_exception();
      }
      const RunFailure failure = Deliver(*batch);
      spare_.push_back(std::move(batch));
      return failure;
    }
    if (!workers_) {
      // Counted as the threads start, for what counting costs: a run of
      // one batch starts none.
      threads_ = std::clamp<std::size_t>(UsableProcessors(), 1, 8);
      InOrder thin;
      if (thinning_) thin = [this](Batch& composed) { Thin(composed); };
      workers_.emplace(rules_, std::max<std::size_t>(threads_ - 1, 1), std::move(thin),
                       [this] { return observer_.StopSignalled(); });
    }
    workers_->Submit(std::move(batch), prefix);
    while (workers_->InFlight() > 2 * threads_) {
      if (const RunFailure failure = DeliverNext(); failure != RunFailure::kNone) return failure;
    }
    return last ? DeliverAll() : RunFailure::kNone;
  }

  // Delivers the oldest batch submitted, once composed.
  RunFailure DeliverNext() {
    std::unique_ptr<Batch> composed = workers_->Next();
    if (!composed) return RunFailure::kInterrupted;
    const RunFailure failure = Deliver(*composed);
    spare_.push_back(std::move(composed));
    return failure;
  }

  // Delivers every batch submitted, in order.
  RunFailure DeliverAll() {
    while (workers_ && workers_->InFlight() > 0) {
      if (const RunFailure failure = DeliverNext(); failure != RunFailure::kNone) return failure;
    }
    return RunFailure::kNone;
  }

  // Thins the points a batch collected. Whoever composed it does it, in the
  // batches' order: the grid is one, the reading of points is on every core.
  // A batch's lines are numbered within its input until then, a block's
  // from 1: its points go in with their records' numbers in the run, which
  // decide ties.
  void Thin(Batch& batch) {
    if (!thinning_ || batch.holds == Batch::Holds::kKeptPoints) return;
    const PointNames* names = batch.input.names ? &batch.collected_names : nullptr;
    try {
      thinning_->MakeRoomForNames(batch.collected.size(), names);
    } catch (const std::bad_alloc&) {
      throw RanOutOfMemory(MemoryUse::kNames, batch.input.number);
    }
    if (const std::uint64_t before = thinned_records_ + 1 - batch.first_line; before != 0) {
      for (SourcePoint& point : batch.collected) point.record += before;
    }
    thinned_records_ += batch.Records();
    try {
      thinning_->Add(batch.collected, batch.collected_keys, names);
    } catch (const std::bad_alloc&) {
      throw RanOutOfMemory(MemoryUse::kThinning, batch.input.number);
    }
  }

  // Takes a composed batch in its turn: its lines numbered on from those
  // before, the progress after each of its 1000th lines, then its
  // commands written, joined by the writer to the batch before (the first
  // point's colour line when the colour changes).
  RunFailure Deliver(Batch& batch) {
    if (batch.error) RethrowError(batch);
    const std::size_t number = batch.input.number;
    if (number == inputs_reached_ && batch.holds != Batch::Holds::kKeptPoints) {
      // The first batch of an input: those of the inputs before are all
      // taken, and so are their records, whose reader is done with.
      if (number != 0) readers_[number - 1].reset();
      if (!summary_.inputs.empty()) summary_.inputs[number].records_before = lines_;
      ++inputs_reached_;
    }
    batch.Renumber(lines_ + 1);
    const std::uint64_t end = batch.overflow ? *batch.overflow : batch.first_line + batch.Records() - 1;
    for (std::uint64_t line = (batch.first_line + kLinesPerProgress - 1) / kLinesPerProgress * kLinesPerProgress;
         line <= end && batch.Records() != 0; line += kLinesPerProgress) {
      observer_.SetStatus(ProgressText(line));
      observer_.ProcessMessages();
      if (observer_.StopRequested()) {
        lines_ = line;
        return RunFailure::kInterrupted;
      }
    }
    Merge(summary_, batch.summary);
    if (batch.input.classes_counted) {
      for (std::size_t code = 0; code < classes_.size(); ++code) classes_[code] += batch.classes[code];
    }
    lines_ = end;
    if (batch.overflow) {
      // The status counts the records of the run: with several inputs, the
      // detail says which one, and where in it.
      if (!summary_.inputs.empty()) {
        const RunSummary::Input& input = summary_.inputs[number];
        detail_ = input.path + ": " + (input.kind->counts_points ? "point " : "line ") +
                  WriteInteger(static_cast<std::int64_t>(end - input.records_before)) +
                  ": beyond the range of a double";
      }
      return RunFailure::kOverflow;
    }
    if (batch.bad_records) {
      // Of an input whose records fail to decode, as of one whose reading
      // failed, the failure is all that is said: what its reader says of it
      // was said once its reading ended, perhaps before.
      if (!summary_.inputs.empty()) summary_.inputs[number].notes.clear();
      return Failed(RunFailure::kBadInput, Source(number), *batch.bad_records);
    }
    const std::span<const char> commands(batch.commands.data(), batch.size);
    if (batch.first_colour < 0) return Write(commands);  // no point
    const char* const join_end = writer_->Join(join_.data(), last_colour_, batch.first_colour, summary_.colour_lines);
    last_colour_ = batch.last_colour;
    if (join_end == join_.data()) return Write(commands);
    if (const RunFailure failure = Write(commands.first(batch.join_at)); failure != RunFailure::kNone) return failure;
    const std::size_t join_size = static_cast<std::size_t>(join_end - join_.data());
    if (const RunFailure failure = Write(std::span<const char>(join_.data(), join_size));
        failure != RunFailure::kNone) {
      return failure;
    }
    return Write(commands.subspan(batch.join_at));
  }

  // Throws what composing `batch` threw; memory that ran out there is its
  // decoding's, or for the points thinning kept, thinning's.
  [[noreturn]] void RethrowError(const Batch& batch) const {
    try {
      std::rethrow_exception(batch.error);
    } catch (const RanOutOfMemory&) {
      throw;
    } catch (const std::bad_alloc&) {
      if (batch.holds == Batch::Holds::kKeptPoints) throw RanOutOfMemory(MemoryUse::kThinning, current_);
      throw RanOutOfMemory(MemoryUse::kDecoding, batch.input.number);
    }
  }

  RunFailure Write(std::string_view bytes) { return Write(std::span<const char>(bytes.data(), bytes.size())); }
  RunFailure Write(std::span<const char> bytes) {
    if (!bytes.empty() && !output_->Write(bytes)) return OutputFailed();
    return RunFailure::kNone;
  }

  RunFailure Failed(RunFailure failure, const std::string& path, const std::string& reason) {
    detail_ = path + ": " + reason;
    return failure;
  }
  RunFailure InputFailed() { return Failed(RunFailure::kReadInput, Source(current_), inputs_[current_]->Error()); }

  // The filters of the points of a kind that carries what a LAS record says
  // (InputKind::las_attributes), or of one that does not; made once asked for.
  const MadeFilters& Filters(bool las_attributes) {
    std::optional<MadeFilters>& filters = filters_[las_attributes];
    if (!filters) {
      filters = MakeFilters(settings_.points, las_attributes, settings_.stage_values, StagesOf(settings_).filters);
    }
    return *filters;
  }

  // The path of the input `number` (BatchInput::number).
  const std::string& Source(std::size_t number) const {
    return number == 0 ? settings_.src : settings_.more_src[number - 1];
  }
  RunFailure OutputFailed() { return Failed(RunFailure::kWriteOutput, settings_.dst, output_->Error()); }

  // Errors of the clean-up are not reported: the run has failed already.
  void CleanUp() {
    if (output_) output_->Discard();
    output_.reset();
    readers_.clear();
    for (const std::unique_ptr<StartedInputFile>& input : inputs_) input->Close();
    inputs_.clear();
  }

  static bool IsFileFailure(RunFailure failure) {
    return failure == RunFailure::kOpenInput || failure == RunFailure::kCreateOutput ||
           failure == RunFailure::kReadInput || failure == RunFailure::kWriteOutput;
  }

  FileSystem& files_;
  const RunSettings& settings_;
  RunObserver& observer_;
  std::unique_ptr<DrawingWriter> writer_;
  std::vector<char> join_;                             // room for what joins a batch to the one before
  std::array<std::optional<MadeFilters>, 2> filters_;  // Filters, by las_attributes
  ComposeSettings rules_;
  std::vector<std::unique_ptr<StartedInputFile>> inputs_;  // RunSettings::src, then more_src
  std::size_t current_ = 0;                                // the input read, or failed, last
  // Each input's reader, if it has one: what decodes its records lives
  // until its batches are all taken in turn.
  std::vector<std::unique_ptr<PointReader>> readers_;
  std::size_t inputs_reached_ = 0;  // inputs whose first batch was taken in turn
  std::unique_ptr<OutputFile> output_;
  std::optional<GridThinning> thinning_;
  // A thread a processor the run may use (under taskset or a container's
  // limit, fewer than the machine has): this one reads, writes (the system's
  // copying is work for a processor too), and composes while it waits for a
  // batch; a thread more only takes turns with the others. Past eight, the
  // reading on this thread bounds the run.
  std::size_t threads_ = 0;  // set as the workers start
  std::vector<std::unique_ptr<Batch>> spare_;
  // Declared after what it composes with, so that the workers stop first.
  std::optional<BatchWorkers> workers_;
  std::uint64_t batches_ = 0;                  // batches composed so far
  std::uint64_t serials_ = 0;                  // the most points they draw (Batch::MostPoints)
  std::uint64_t lines_ = 0;                    // lines (records) taken in turn so far
  std::array<std::uint64_t, 256> classes_{};   // the points read of each class, with RunSummary::classes
  std::uint64_t thinned_records_ = 0;          // lines (records) of the batches thinned so far
  std::int32_t last_colour_ = kNoPointBefore;  // of the last point written
  std::string detail_;
  RunSummary summary_;
  MemoryUse use_ = MemoryUse::kReading;  // what the memory this thread asks for goes to
};

}  // namespace

RunOutcome RunConversion(FileSystem& files, const RunSettings& settings, RunObserver& observer) {
  const RunOutcome outcome = Run(files, settings, observer).Execute();
  observer.SetStatus(CompletionText(outcome));
  return outcome;
}

}  // namespace ptconv
