// One conversion run: a coordinate file in, a drawing-command file out.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/files.h"

namespace ptconv {

struct RunSettings {
  std::string src;   // the coordinate file
  std::string dst;   // the drawing-command file
  std::int32_t co;   // default colour, 0x00BBGGRR
  double cr;         // circle radius, written unscaled
  double sc;         // scale factor of X, Y and Z
};

// What a run reports to whoever started it.
class RunObserver {
 public:
  virtual ~RunObserver() = default;
  virtual void SetStatus(std::string_view text) = 0;
  // Lets the window handle what is pending (repaints, clicks, key strokes).
  virtual void ProcessMessages() = 0;
};

enum class RunFailure { kNone, kOpenInput, kCreateOutput, kReadInput, kWriteOutput, kOverflow };

struct RunOutcome {
  RunFailure failure;
  std::uint64_t lines;  // lines read, the failing line included
};

// "読込中：" and the line count.
std::string ProgressText(std::uint64_t lines);
// "完了 (n)" after a success; "失敗 (n)：" and the reason after a failure.
std::string CompletionText(const RunOutcome& outcome);

// Runs the whole conversion. Every 1000th line it sets the progress text and
// lets messages through; at the end it sets the completion text. It never
// throws. On failure it closes what it opened and deletes the output it
// created; a file it did not create is never deleted.
RunOutcome RunConversion(FileSystem& files, const RunSettings& settings, RunObserver& observer);

}  // namespace ptconv
