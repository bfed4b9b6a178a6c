#include "convert/run.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <new>
#include <optional>

#include "convert/colour.h"
#include "convert/command_writer.h"
#include "convert/line_reader.h"
#include "convert/text_rules.h"

namespace ptconv {
namespace {

constexpr std::uint64_t kLinesPerProgress = 1000;

std::string_view ReasonText(RunFailure failure) {
  switch (failure) {
    case RunFailure::kNone: break;
    case RunFailure::kOpenInput: return "入力ファイルを開けません";
    case RunFailure::kCreateOutput: return "出力ファイルを作成できません";
    case RunFailure::kReadInput: return "入力ファイルの読込みに失敗しました";
    case RunFailure::kWriteOutput: return "出力ファイルの書込みに失敗しました";
    case RunFailure::kOverflow: return kOverflowMessage;
    case RunFailure::kInterrupted: return "中断されました";
    case RunFailure::kUnexpected: return "予期しないエラーが発生しました";
  }
  return {};
}

// A coordinate times the scale factor, or nothing when either is beyond the
// double range. A field that is no number (an empty one included) reads as 0
// and is counted in `read_as_zero`.
std::optional<double> ScaledCoordinate(std::string_view field, double scale, std::uint64_t& read_as_zero) {
  const RealReading coordinate = ReadReal(field);
  read_as_zero += coordinate.status == RealReading::Status::kInvalid;
  const double scaled = coordinate.value * scale;
  if (coordinate.status == RealReading::Status::kOverflow || !std::isfinite(scaled)) return std::nullopt;
  return scaled;
}

std::int32_t PointColour(const std::array<std::string_view, 6>& fields, std::size_t count, std::int32_t default_colour) {
  if (count < 6) return default_colour;
  const std::int32_t red = ParseIntField(fields[3]);
  const std::int32_t green = ParseIntField(fields[4]);
  const std::int32_t blue = ParseIntField(fields[5]);
  const auto in_range = [](std::int32_t component) { return component >= 0 && component <= 255; };
  if (!in_range(red) || !in_range(green) || !in_range(blue)) return default_colour;
  return Pack({red, green, blue});
}

class Run {
 public:
  Run(FileSystem& files, const RunSettings& settings, RunObserver& observer)
      : files_(files), settings_(settings), observer_(observer) {}

  RunOutcome Execute() {
    RunFailure failure;
    try {
      failure = Convert();
    } catch (const std::bad_alloc&) {
      failure = RunFailure::kReadInput;  // a line too long to hold
      detail_ = settings_.src + ": line too long to hold in memory";
    } catch (const std::exception& error) {
      failure = RunFailure::kUnexpected;
      detail_ = error.what();
    } catch (...) {
      failure = RunFailure::kUnexpected;
    }
    if (failure != RunFailure::kNone) CleanUp();
    return {failure, lines_, std::move(detail_), summary_};
  }

 private:
  RunFailure Convert() {
    Opened<InputFile> input = files_.OpenRead(settings_.src);
    input_ = std::move(input.file);
    if (!input_) return Failed(RunFailure::kOpenInput, settings_.src, input.error);
    Opened<OutputFile> output = files_.CreateWrite(settings_.dst);
    output_ = std::move(output.file);
    if (!output_) return Failed(RunFailure::kCreateOutput, settings_.dst, output.error);

    LineReader reader(*input_);
    CommandWriter writer(*output_, settings_.cr);
    writer.WriteHeader();
    std::int32_t last_colour = -1;
    std::array<std::string_view, 6> fields;
    std::string_view line;
    for (;;) {
      const LineReader::Result result = reader.Next(line);
      if (result == LineReader::Result::kEnd) break;
      if (result == LineReader::Result::kError) return InputFailed();
      ++lines_;
      if (lines_ % kLinesPerProgress == 0) {
        observer_.SetStatus(ProgressText(lines_));
        observer_.ProcessMessages();
        if (observer_.StopRequested()) return RunFailure::kInterrupted;
      }
      const std::size_t count = SplitFields(line, fields);
      if (count < 3) {
        ++summary_.skipped_lines;
        continue;
      }
      std::uint64_t read_as_zero = 0;
      const std::optional<double> x = ScaledCoordinate(fields[0], settings_.sc, read_as_zero);
      const std::optional<double> y = ScaledCoordinate(fields[1], settings_.sc, read_as_zero);
      const std::optional<double> z = ScaledCoordinate(fields[2], settings_.sc, read_as_zero);
      if (!x || !y || !z) return RunFailure::kOverflow;
      if (read_as_zero != 0) CountReadAsZero(read_as_zero);
      const std::int32_t colour = PointColour(fields, count, settings_.co);
      std::optional<std::int32_t> new_colour;
      if (colour != last_colour) new_colour = last_colour = colour;
      if (!writer.WritePoint(*x, *y, *z, new_colour)) return OutputFailed();
      CountPoint({*x, *y, *z}, new_colour.has_value());
    }
    if (!writer.Finish()) return OutputFailed();
    const bool input_closed = input_->Close();
    if (!input_closed) return InputFailed();
    input_.reset();
    if (observer_.StopRequested()) return RunFailure::kInterrupted;
    if (!output_->Commit()) return OutputFailed();
    output_.reset();
    return RunFailure::kNone;
  }

  void CountReadAsZero(std::uint64_t fields) {
    if (summary_.coordinates_read_as_zero == 0) summary_.first_line_read_as_zero = lines_;
    summary_.coordinates_read_as_zero += fields;
  }

  void CountPoint(const std::array<double, 3>& point, bool coloured) {
    if (summary_.points++ == 0) summary_.least = summary_.greatest = point;
    for (std::size_t axis = 0; axis < 3; ++axis) {
      summary_.least[axis] = std::min(summary_.least[axis], point[axis]);
      summary_.greatest[axis] = std::max(summary_.greatest[axis], point[axis]);
    }
    summary_.colour_lines += coloured;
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

  FileSystem& files_;
  const RunSettings& settings_;
  RunObserver& observer_;
  std::unique_ptr<InputFile> input_;
  std::unique_ptr<OutputFile> output_;
  std::uint64_t lines_ = 0;
  std::string detail_;
  RunSummary summary_;
};

}  // namespace

std::string ProgressText(std::uint64_t lines) { return "読込中：" + WriteInteger(static_cast<std::int64_t>(lines)); }

std::string CompletionText(const RunOutcome& outcome) {
  const std::string count = WriteInteger(static_cast<std::int64_t>(outcome.lines));
  if (outcome.failure == RunFailure::kNone) return "完了 (" + count + ")";
  return "失敗 (" + count + ")：" + std::string(ReasonText(outcome.failure));
}

RunOutcome RunConversion(FileSystem& files, const RunSettings& settings, RunObserver& observer) {
  const RunOutcome outcome = Run(files, settings, observer).Execute();
  observer.SetStatus(CompletionText(outcome));
  return outcome;
}

}  // namespace ptconv
