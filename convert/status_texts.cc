/*
 * Builds the Japanese status texts from a RunOutcome. ReasonText maps each failure to a fixed
 * message. ShortCompletionText forms the count line, CompletionText adds the reason and
 * FailureReport adds the detail after that. NoticeText joins the remarks on a successful run, one
 * per line. Every count goes through WriteInteger after a cast to int64.
 */
#include "convert/status_texts.h"

#include <string_view>

#include "convert/text_rules.h"

namespace ptconv {
namespace {

std::string_view ReasonText(RunFailure failure) {
  switch (failure) {
    // kNone has no reason and falls through to the empty view below. CompletionText never asks for
    // it.
    case RunFailure::kNone: break;
    case RunFailure::kOpenInput: return "入力ファイルを開けません";
    case RunFailure::kCreateOutput: return "出力ファイルを作成できません";
    case RunFailure::kReadInput: return "入力ファイルの読込みに失敗しました";
    case RunFailure::kWriteOutput: return "出力ファイルの書込みに失敗しました";
    case RunFailure::kOverflow: return kOverflowMessage;
    case RunFailure::kBadInput: return "入力ファイルの形式が正しくありません";
    case RunFailure::kOutOfMemory: return "メモリが足りません";
    case RunFailure::kInterrupted: return "中断されました";
    case RunFailure::kUnexpected: return "予期しないエラーが発生しました";
  }
  return {};
}

}  // namespace

std::string ProgressText(std::uint64_t lines) { return "読込中：" + WriteInteger(static_cast<std::int64_t>(lines)); }

std::string ColourPassText(std::uint64_t records) {
  return "色を確認中：" + WriteInteger(static_cast<std::int64_t>(records));
}

std::string CompletionText(const RunOutcome& outcome) {
  // On success the reason is left out, so the result matches ShortCompletionText exactly.
  if (outcome.failure == RunFailure::kNone) return ShortCompletionText(outcome);
  return ShortCompletionText(outcome) + "：" + std::string(ReasonText(outcome.failure));
}

std::string ShortCompletionText(const RunOutcome& outcome) {
  const std::string count = WriteInteger(static_cast<std::int64_t>(outcome.lines));
  // Both forms show outcome.lines, the count read, not the points written.
  if (outcome.failure != RunFailure::kNone) return "失敗 (" + count + ")";
  const std::string& format = outcome.summary.format;
  // With 1200 lines and format "DXF R12" the text is "完了 (1200)：DXF R12". With an empty format,
  // the "：" is dropped as well.
  return "完了 (" + count + ")" + (format.empty() ? "" : "：" + format);
}

std::string FailureReport(const RunOutcome& outcome) {
  // The detail goes on a line of its own only when it is non-empty, so no trailing newline
  // appears.
  return CompletionText(outcome) + (outcome.detail.empty() ? "" : "\n" + outcome.detail);
}

std::string NoticeText(const RunOutcome& outcome) {
  // A failed run gives no notices; its reason is told by CompletionText.
  if (outcome.failure != RunFailure::kNone) return {};
  const RunSummary& summary = outcome.summary;
  const auto count = [](std::uint64_t value) { return WriteInteger(static_cast<std::int64_t>(value)); };
  std::string text;
  // A newline goes before every line except the first, so the text never begins or ends with one.
  const auto add = [&text](const std::string& line) { text += (text.empty() ? "" : "\n") + line; };
  if (summary.records_skipped != 0) {
    add("座標または標高が読めないレコード " + count(summary.records_skipped) + " 件を読み飛ばしました");
  }
  if (summary.colours_not_components != 0) {
    add("色の欄が 0～255 の整数でない点が " + count(summary.colours_not_components) +
        " 点ありました（整数でない欄は 0、範囲外の値は既定の色としました。最初は " +
        count(summary.first_line_colour_not_component) + " 行目）");
  }
  if (summary.no_point_of_classes) {
    std::string held;
    for (const ClassCount& c : summary.classes) {
      // With classes {2: 10 points, 6: 4 points} the list reads "分類 2 が 10 点、分類 6 が 4 点". Only the
      // first entry omits the "、" separator.
      held += (held.empty() ? "分類 " : "、分類 ") + count(c.code) + " が " + count(c.points) + " 点";
    }
    add("指定の分類の点はありません（このファイルの点は" + held + "）");
  }
  // Here summary.input_kind is dereferenced without a check. Its counts_points flag decides
  // whether the count is worded in points or in lines.
  if (outcome.NoPointFromRecords()) {
    const bool points = summary.input_kind->counts_points;
    add(count(outcome.lines) + (points ? " 点" : " 行") + "を読みましたが、書き出した点はありません");
  }
  return text;
}

}  // namespace ptconv
