#include "convert/run.h"

#include <algorithm>
#include <memory>
#include <new>
#include <optional>
#include <vector>

#include "convert/batches.h"
#include "convert/filter/filters.h"
#include "convert/filter/thinning.h"
#include "convert/read/input_kind.h"
#include "convert/read/line_reader.h"
#include "convert/text_rules.h"
#include "convert/worker_pool.h"
#include "convert/write/output_kinds.h"
#include "system/processors.h"

namespace ptconv {
namespace {

constexpr std::uint64_t kLinesPerProgress = kRecordsPerProgress;

// A batch holds about this much of the file, so that threads share the work
// while memory stays small.
constexpr std::size_t kBatchBytes = std::size_t{1} << 16;
constexpr std::size_t kBatchLines = 4096;
constexpr std::size_t kBatchPoints = 4096;
static_assert(kBatchLines <= kPointsPerBatch && kBatchPoints <= kPointsPerBatch);

void Merge(RunSummary& total, const RunSummary& part) {
  if (total.coordinates_read_as_zero == 0) total.first_line_read_as_zero = part.first_line_read_as_zero;
  total.coordinates_read_as_zero += part.coordinates_read_as_zero;
  if (total.colours_not_components == 0) total.first_line_colour_not_component = part.first_line_colour_not_component;
  total.colours_not_components += part.colours_not_components;
  total.skipped_lines += part.skipped_lines;
  total.colour_lines += part.colour_lines;
  total.header_lines += part.header_lines;
  total.points_read += part.points_read;
  // A batch that went through the filters counts for each.
  for (std::size_t i = 0; i < part.dropped.size(); ++i) total.dropped[i].count += part.dropped[i].count;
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

class Run {
 public:
  Run(FileSystem& files, const RunSettings& settings, RunObserver& observer)
      : files_(files),
        settings_(settings),
        observer_(observer),
        rules_{settings.sc, settings.co, nullptr, settings.points, settings.points.swap_xy} {}

  RunOutcome Execute() {
    RunFailure failure;
    try {
      failure = Convert();
    } catch (const std::bad_alloc&) {
      // A line too long to hold was caught where it was read.
      failure = RunFailure::kOutOfMemory;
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
    // Its cells, or with the median rule its points, fill the memory long
    // before anything else would: what it held is counted once no worker
    // thins any more, and said once it is freed, since saying takes memory.
    const bool thinned = thinning_.has_value();
    const std::uint64_t cells = thinned ? thinning_->Cells() : 0;
    std::optional<std::uint64_t> points;
    if (thinned && settings_.points.keep == KeepRule::kMedian) points = thinning_->HeldPoints();
    thinning_.reset();
    spare_.clear();
    if (failure == RunFailure::kOutOfMemory && thinned) {
      detail_ = settings_.src + ": not enough memory to thin its points (" + HeldText(cells, points) + ")";
    }
    if (failure != RunFailure::kNone) CleanUp();
    return {failure, lines_, std::move(detail_), std::move(summary_)};
  }

 private:
  RunFailure Convert() {
    // Made here, where running out of memory ends the run as it should.
    const OutputKind& drawing = settings_.output_kind ? *settings_.output_kind : OutputKindOf(settings_.dst);
    writer_ =
        drawing.make({settings_.cr, settings_.text_height.value_or(settings_.cr), settings_.dxf_version, settings_.co});
    summary_.format = writer_->Format();
    join_.resize(writer_->MaxJoinBytes());
    filters_ = MakeFilters(settings_.points);
    for (const std::unique_ptr<PointFilter>& filter : filters_) summary_.dropped.push_back({filter->Dropped(), 0});
    rules_.writer = writer_.get();
    rules_.filters = filters_;
    Opened<InputFile> input = files_.OpenRead(settings_.src);
    if (!input.file) return Failed(RunFailure::kOpenInput, settings_.src, input.error);
    auto started = std::make_unique<StartedInputFile>(std::move(input.file));
    StartedInputFile& start = *started;
    input_ = std::move(started);
    Opened<OutputFile> output = files_.CreateWrite(settings_.dst);
    output_ = std::move(output.file);
    if (!output_) return Failed(RunFailure::kCreateOutput, settings_.dst, output.error);
    summary_.leftovers_removed = output_->LeftoversRemoved();
    if (!start.TakeStart()) return InputFailed();

    const InputKind* kind = &DetectInputKind(start.Start());
    if (kind == &kSimaInput && settings_.points.text_options_given) {
      // Options only a text file takes say what the user knows it to be.
      kind = &kTextInput;
      summary_.survey_read_as_text = true;
    }
    summary_.input_kind = kind;
    // A survey file's X is the northing.
    rules_.northing_first = settings_.points.swap_xy || kind->northing_first;
    if (rules_.options.thin_cell > 0) thinning_.emplace(rules_.options.thin_cell, rules_.options.keep);

    // The lines or points are read here and composed in batches, on threads
    // of their own once a file takes more than one; whatever the way, the
    // batches are taken in order, and each reports its progress, its stop
    // and its failure as if its lines had been converted one by one. Lines
    // read by the plain rules come in blocks, which the composing cuts: what
    // depends on the lines before a block (their numbers) is settled as the
    // batches are taken in turn (Deliver).
    std::optional<LineReader> lines;
    std::unique_ptr<PointReader> points;
    const bool blocks = kind->make == nullptr && ReadsPlainly(rules_);
    if (kind->make == nullptr) {
      lines.emplace(*input_, [this] { return observer_.StopRequested(); });
    } else {
      points = kind->make(*input_, [this](std::uint64_t records) {
        observer_.SetStatus(ColourPassText(records));
        return Stopped();
      });
    }
    std::uint64_t read = 0;
    bool first = true;
    bool at_end = false;
    bool line_too_long = false;
    RunFailure read_failure = RunFailure::kNone;
    std::string read_error;
    const auto lines_ended = [&](LineReader::Result result) {
      at_end = true;
      if (result == LineReader::Result::kError) {
        read_failure = RunFailure::kReadInput;
        read_error = input_->Error();
      }
      if (result == LineReader::Result::kStopped) read_failure = RunFailure::kInterrupted;
    };
    while (!at_end) {
      std::unique_ptr<Batch> batch = SpareBatch();
      if (blocks) {
        batch->Clear(Batch::Holds::kBlock, 1);
        // Room for a whole block, taken before the reading: memory that runs
        // out there is the run's, and while reading only a line longer than
        // a block asks for more (the LF of a CR LF may follow the last byte).
        batch->bytes.reserve(kBatchBytes + 1);
        const std::optional<LineReader::Result> result = TakeBlock(*lines, *batch);
        if (!result || *result != LineReader::Result::kLine) {
          batch->bytes.clear();  // a part of a line
          if (result) lines_ended(*result);
          line_too_long = !result;
          at_end = true;
        }
        // Nothing after a Ctrl-Z that ends the data is read; the block's
        // composing finds where it does.
        at_end = at_end || lines->AtEnd() || EndsData({batch->bytes.data(), batch->bytes.size()});
      } else if (lines) {
        batch->Clear(Batch::Holds::kLines, read + 1);
        while (batch->bytes.size() < kBatchBytes && batch->Lines() < kBatchLines) {
          const std::optional<LineReader::Result> result = TakeLine(*lines, *batch);
          if (!result) {
            lines_ = read + 1;
            return Failed(RunFailure::kReadInput, settings_.src, "line too long to hold in memory");
          }
          if (*result != LineReader::Result::kLine) {
            lines_ended(*result);
            break;
          }
          ++read;
        }
      } else {
        batch->Clear(Batch::Holds::kPoints, read + 1);
        const PointReader::Result result = points->Read(batch->points, kBatchPoints);
        batch->records = points->Records() - read;
        read = points->Records();
        if (result != PointReader::Result::kPoints) {
          at_end = true;
          if (result == PointReader::Result::kStopped) {
            read_failure = RunFailure::kInterrupted;
          } else if (result != PointReader::Result::kEnd) {
            read_failure = result == PointReader::Result::kReadFailed ? RunFailure::kReadInput : RunFailure::kBadInput;
            read_error = points->Error();
          }
        }
      }
      const std::string_view prefix = first ? writer_->Header() : std::string_view();
      first = false;
      if (const RunFailure failure = Compose(std::move(batch), prefix, at_end); failure != RunFailure::kNone) {
        return failure;
      }
    }
    if (line_too_long) {
      lines_ += 1;
      return Failed(RunFailure::kReadInput, settings_.src, "line too long to hold in memory");
    }
    if (read_failure != RunFailure::kNone) {
      if (read_failure == RunFailure::kInterrupted) return read_failure;
      return Failed(read_failure, settings_.src, read_error);
    }
    if (points) {
      summary_.input_notes = points->SummaryLines();
      SkippedRecords skipped = points->Skipped();
      summary_.records_skipped = skipped.count;
      summary_.input_notices = std::move(skipped.lines);
    }
    if (thinning_) {
      if (const RunFailure failure = DrawKeptPoints(); failure != RunFailure::kNone) return failure;
    }
    if (const RunFailure failure = Write(writer_->Trailer()); failure != RunFailure::kNone) return failure;
    const bool input_closed = input_->Close();
    if (!input_closed) return InputFailed();
    input_.reset();
    if (observer_.StopRequested()) return RunFailure::kInterrupted;
    if (!output_->Commit()) return OutputFailed();
    output_.reset();
    return RunFailure::kNone;
  }

  // Reads the next lines into the block `batch`, which has room for a block;
  // nullopt when a line longer than a block is too long to hold in memory.
  static std::optional<LineReader::Result> TakeBlock(LineReader& lines, Batch& batch) {
    try {
      return lines.NextBlock(batch.bytes, kBatchBytes, kBatchLines);
    } catch (const std::bad_alloc&) {
      return std::nullopt;
    }
  }

  // Reads the next line into `batch`; nullopt when the line is too long to
  // hold in memory. Memory that runs out as the batch takes the line is
  // the run's (std::bad_alloc), as anywhere else.
  static std::optional<LineReader::Result> TakeLine(LineReader& lines, Batch& batch) {
    std::string_view line;
    LineReader::Result result;
    try {
      result = lines.Next(line);
    } catch (const std::bad_alloc&) {
      return std::nullopt;
    }
    if (result == LineReader::Result::kLine) batch.Add(line);
    return result;
  }

  // The points thinning kept, drawn in batches after everything was read.
  // Messages are let through, and a stop is seen, before the sorting of the
  // median rule and each batch, as while reading.
  RunFailure DrawKeptPoints() {
    summary_.cells = thinning_->Cells();
    if (Stopped()) return RunFailure::kInterrupted;
    thinning_->Finish();
    for (std::size_t first = 0; first < summary_.cells; first += kBatchPoints) {
      if (Stopped()) return RunFailure::kInterrupted;
      std::unique_ptr<Batch> batch = SpareBatch();
      batch->Clear(Batch::Holds::kKeptPoints, lines_ + 1);
      thinning_->AppendKept(first, kBatchPoints, batch->points);
      const bool last = first + kBatchPoints >= summary_.cells;
      if (const RunFailure failure = Compose(std::move(batch), {}, last); failure != RunFailure::kNone) return failure;
    }
    thinning_.reset();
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

  // Has `batch` composed after `prefix` and delivers the batches composed,
  // in order; with `last`, every batch submitted, this one included, is
  // delivered before this returns.
  RunFailure Compose(std::unique_ptr<Batch> batch, std::string_view prefix, bool last) {
    batch->sequence = batches_++;
    if (!workers_ && last) {
      // A file of one batch never starts a thread.
      ComposeBatch(*batch, rules_, prefix);
      Thin(*batch);
      const RunFailure failure = Deliver(*batch);
      spare_.push_back(std::move(batch));
      return failure;
    }
    if (!workers_) {
      InOrder thin;
      if (thinning_) thin = [this](Batch& composed) { Thin(composed); };
      workers_.emplace(rules_, workers_started_, std::move(thin));
    }
    workers_->Submit(std::move(batch), prefix);
    while (workers_->InFlight() > 2 * threads_ || (last && workers_->InFlight() > 0)) {
      std::unique_ptr<Batch> composed = workers_->Next();
      if (const RunFailure failure = Deliver(*composed); failure != RunFailure::kNone) return failure;
      spare_.push_back(std::move(composed));
    }
    return RunFailure::kNone;
  }

  // Thins the points a batch collected. Whoever composed it does it, in the
  // batches' order: the grid is one, the reading of points is on every core.
  void Thin(Batch& batch) {
    if (thinning_ && batch.holds != Batch::Holds::kKeptPoints) thinning_->Add(batch.collected, batch.collected_keys);
  }

  // Takes a composed batch in its turn: a block's lines numbered on from
  // those before, the progress after each of its 1000th lines, then its
  // commands written, joined by the writer to the batch before (the first
  // point's colour line when the colour changes).
  RunFailure Deliver(Batch& batch) {
    if (batch.error) std::rethrow_exception(batch.error);
    if (batch.holds == Batch::Holds::kBlock) batch.Renumber(lines_ + 1);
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
    lines_ = end;
    if (batch.overflow) return RunFailure::kOverflow;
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

  RunFailure Write(std::string_view bytes) { return Write(std::span<const char>(bytes.data(), bytes.size())); }
  RunFailure Write(std::span<const char> bytes) {
    if (!bytes.empty() && !output_->Write(bytes)) return OutputFailed();
    return RunFailure::kNone;
  }

  RunFailure Failed(RunFailure failure, const std::string& path, const std::string& reason) {
    detail_ = path + ": " + reason;
    return failure;
  }
  RunFailure InputFailed() { return Failed(RunFailure::kReadInput, settings_.src, input_->Error()); }
  RunFailure OutputFailed() { return Failed(RunFailure::kWriteOutput, settings_.dst, output_->Error()); }

  // Errors of the clean-up are not reported: the run has failed already.
  void CleanUp() {
    if (output_) output_->Discard();
    output_.reset();
    if (input_) input_->Close();
    input_.reset();
  }

  static bool IsFileFailure(RunFailure failure) {
    return failure == RunFailure::kOpenInput || failure == RunFailure::kCreateOutput ||
           failure == RunFailure::kReadInput || failure == RunFailure::kWriteOutput;
  }

  FileSystem& files_;
  const RunSettings& settings_;
  RunObserver& observer_;
  std::unique_ptr<DrawingWriter> writer_;
  std::vector<char> join_;  // room for what joins a batch to the one before
  std::vector<std::unique_ptr<PointFilter>> filters_;
  ComposeSettings rules_;
  std::unique_ptr<InputFile> input_;
  std::unique_ptr<OutputFile> output_;
  std::optional<GridThinning> thinning_;
  // A thread a processor the run may use (under taskset or a container's
  // limit, fewer than the machine has): this one reads, writes (the system's
  // copying is work for a processor too), and composes while it waits for a
  // batch; a thread more only takes turns with the others. Past eight, the
  // reading on this thread bounds the run.
  const std::size_t threads_ = std::clamp<std::size_t>(UsableProcessors(), 1, 8);
  const std::size_t workers_started_ = std::max<std::size_t>(threads_ - 1, 1);
  std::vector<std::unique_ptr<Batch>> spare_;
  // Declared after what it composes with, so that the workers stop first.
  std::optional<BatchWorkers> workers_;
  std::uint64_t batches_ = 0;                  // batches composed so far
  std::uint64_t lines_ = 0;                    // lines (records) taken in turn so far
  std::int32_t last_colour_ = kNoPointBefore;  // of the last point written
  std::string detail_;
  RunSummary summary_;
};

}  // namespace

RunOutcome RunConversion(FileSystem& files, const RunSettings& settings, RunObserver& observer) {
  const RunOutcome outcome = Run(files, settings, observer).Execute();
  observer.SetStatus(CompletionText(outcome));
  return outcome;
}

}  // namespace ptconv
