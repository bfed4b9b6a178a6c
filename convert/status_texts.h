// The texts of a run's status, in Japanese: its progress, its end, and what
// the window tells of it.
#pragma once

#include <cstdint>
#include <string>

#include "convert/run_summary.h"

namespace ptconv {

// "読込中：" and the line count.
std::string ProgressText(std::uint64_t lines);
// "色を確認中：" and the record count, while a LAS or PLY file is read
// through for its colours before its points.
std::string ColourPassText(std::uint64_t records);
// "完了 (n)" after a success, "完了 (n)：" and the format where the drawing
// file has one to be named by ("完了 (n)：DXF R12"); "失敗 (n)：" and the
// reason after a failure.
std::string CompletionText(const RunOutcome& outcome);
// CompletionText without the reason: "完了 (n)", "完了 (n)：DXF R12" or
// "失敗 (n)".
std::string ShortCompletionText(const RunOutcome& outcome);
// What went wrong, as the batch converter says it: CompletionText, then on
// a line of its own the detail, when there is one.
std::string FailureReport(const RunOutcome& outcome);
// What the window tells of a successful run in an information box, in
// Japanese, a line each: the records a point file's reader skipped, the
// points whose colour fields were no whole numbers from 0 to 255 (with the
// first one's line), that the class filter kept no point, with the classes
// the file holds, and no point written from records read; empty when there
// is nothing to tell or the run failed.
std::string NoticeText(const RunOutcome& outcome);

}  // namespace ptconv
