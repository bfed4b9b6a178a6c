/*
 * Checks that BatchWorkers hands back submitted batches in the order they were submitted, whether
 * it runs zero, one or three worker threads. It also checks that each batch is converted into
 * commands with its own counts. Each batch holds one point line and one line that is skipped.
 */
#include "convert/batches.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ptconv {
namespace {

// Clear sets what the batch holds and its first line number before any line is added, so
// batch->first_line can later be checked against the submission order.
std::unique_ptr<Batch> BatchOf(std::uint64_t first_line, const std::vector<std::string>& lines) {
  auto batch = std::make_unique<Batch>();
  batch->Clear(Batch::Holds::kLines, first_line);
  for (const std::string& line : lines) batch->Add(line);
  return batch;
}

TEST(BatchWorkers, GivesBatchesBackInOrderWhateverTheThreadsEvenWithNone) {
  const PointRules rules{2, 255, PointLines(1)};
  for (const std::size_t threads : {0, 1, 3}) {
    BatchWorkers workers(rules, threads);
    for (int i = 0; i < 12; ++i) {
      workers.Submit(BatchOf(2 * i + 1, {std::to_string(i) + " 1 0", "x"}), i == 0 ? kHeaderLines : "");
    }
    for (int i = 0; i < 12; ++i) {
      const std::unique_ptr<Batch> batch = workers.Next();
      ASSERT_EQ(batch->first_line, 2u * i + 1) << threads;
      const std::string commands(batch->commands.data(), batch->size);
      // The line "i 1 0" is expected to come out with X 2i and Y 2, so these rules double the
      // coordinates. For example, i=3 gives "c2 6.000000 2.000000".
      EXPECT_TRUE(commands.starts_with(std::string(i == 0 ? kHeaderLines : "") + "c2 " + std::to_string(2 * i) +
                                       ".000000 2.000000 10 0 \"0.000000 , 0.000000\r\n"))
          << threads << ": " << commands;
      EXPECT_EQ(batch->summary.points, 1u);
      EXPECT_EQ(batch->summary.skipped_lines, 1u);
    }
    // Every batch has been taken back with Next, so none is left in flight for any thread count.
    EXPECT_EQ(workers.InFlight(), 0u);
  }
}

}  // namespace
}  // namespace ptconv
