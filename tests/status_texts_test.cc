/*
 * Tests the texts built from a RunOutcome, whose members are, in order, a failure kind, a count, a
 * system detail and a summary. NoticeText speaks only for a successful run that skipped records,
 * met bad colours or wrote no points. CompletionText and ShortCompletionText give the full and
 * short results for the window. FailureReport adds the system detail on a second line, and
 * ProgressText shows a running count.
 */
#include "convert/status_texts.h"

#include <gtest/gtest.h>

namespace ptconv {
namespace {

TEST(NoticeText, TellsWhatASuccessfulRunPassedOverOrReadOtherwise) {
  RunOutcome outcome{RunFailure::kNone, 8, "", {.points = 1}};
  EXPECT_EQ(NoticeText(outcome), "");
  // Setting an input kind, skipped records and colour problems yields two notices joined by a
  // newline. The line of the first colour problem, 5, is quoted.
  outcome.summary.input_kind = &kSimaInput;
  outcome.summary.records_skipped = 7;
  outcome.summary.colours_not_components = 2;
  outcome.summary.first_line_colour_not_component = 5;
  EXPECT_EQ(NoticeText(outcome),
            "座標または標高が読めないレコード 7 件を読み飛ばしました\n"
            "色の欄が 0～255 の整数でない点が 2 点ありました（整数でない欄は 0、範囲外の値は既定の色としました。最初は 5 行目）");
  // With no points written, the count's wording follows the input kind: the LAS case and the case
  // with no kind give different texts.
  const RunOutcome no_point{RunFailure::kNone, 20000, "", {.input_kind = &kLasInput}};
  EXPECT_EQ(NoticeText(no_point), "20000 点を読みましたが、書き出した点はありません");
  const RunOutcome no_line{RunFailure::kNone, 3, "", {}};
  EXPECT_EQ(NoticeText(no_line), "3 行を読みましたが、書き出した点はありません");
  EXPECT_EQ(NoticeText({RunFailure::kNone, 0, "", {}}), "");  // an empty file holds nothing to draw
  // A failed run gets no notice, whatever it read.
  EXPECT_EQ(NoticeText({RunFailure::kWriteOutput, 3, "out.txt: No space left on device", {}}), "");
}

TEST(CompletionText, NamesTheFormatOfADrawingFileThatHasOneToBeNamedBy) {
  const RunOutcome dxf{RunFailure::kNone, 2, "", {.format = "DXF R2004"}};
  EXPECT_EQ(CompletionText(dxf), "完了 (2)：DXF R2004");
  EXPECT_EQ(ShortCompletionText(dxf), "完了 (2)：DXF R2004");
  // On failure the format is dropped, and the short form drops the reason as well.
  const RunOutcome failed{RunFailure::kInterrupted, 2, "", {.format = "DXF R2004"}};
  EXPECT_EQ(CompletionText(failed), "失敗 (2)：中断されました");  // nothing was written
  EXPECT_EQ(ShortCompletionText(failed), "失敗 (2)");
  EXPECT_EQ(CompletionText({RunFailure::kNone, 2, "", {}}), "完了 (2)");  // the drawing-command file's
}

TEST(CompletionText, CountsBeyondThirtyTwoBits) {
  // 4'294'967'297 is 2^32 + 1 and 2'147'484'000 exceeds INT32_MAX, so either would print wrongly
  // through a 32-bit count.
  EXPECT_EQ(CompletionText({RunFailure::kNone, 4'294'967'297, {}, {}}), "完了 (4294967297)");
  EXPECT_EQ(ProgressText(2'147'484'000), "読込中：2147484000");
}

TEST(CompletionText, ComesShortForTheWindowAndWholeWithTheDetailForItsReport) {
  const RunOutcome done{RunFailure::kNone, 2, {}, {}};
  const RunOutcome refused{RunFailure::kCreateOutput, 0, "C:\\JWW\\ZTEMP.TXT: The system cannot find the path specified.", {}};
  const RunOutcome unexplained{RunFailure::kOverflow, 4'294'967'297, {}, {}};
  EXPECT_EQ(ShortCompletionText(done), "完了 (2)");
  EXPECT_EQ(ShortCompletionText(refused), "失敗 (0)");
  EXPECT_EQ(ShortCompletionText(unexplained), "失敗 (4294967297)");
  EXPECT_EQ(FailureReport(refused),
            "失敗 (0)：出力ファイルを作成できません\nC:\\JWW\\ZTEMP.TXT: The system cannot find the path specified.");
  // With no system detail, the report stays on one line.
  EXPECT_EQ(FailureReport(unexplained), "失敗 (4294967297)：浮動小数点数のオーバーフロー");
}

}  // namespace
}  // namespace ptconv
