#include "convert/worker_pool.h"
#include "convert/write/command_writer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <new>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "allocation_failures.h"

namespace ptconv {
namespace {

std::unique_ptr<Batch> BatchOf(std::uint64_t first_line, const std::vector<std::string>& lines) {
  auto batch = std::make_unique<Batch>();
  batch->Clear(Batch::Holds::kRecords, first_line);
  for (const std::string& line : lines) {
    batch->bytes.insert(batch->bytes.end(), line.begin(), line.end());
    batch->bytes.push_back('\n');
  }
  return batch;
}

std::string CommandsOf(const Batch& batch) { return std::string(batch.commands.data(), batch.size); }

TEST(BatchWorkers, GivesBatchesBackInOrderWhateverTheThreadsEvenWithNone) {
  const CommandWriter writer(1, 6);
  const ComposeSettings rules{2, 255, &writer};
  const std::size_t more_than_cores = 4 * std::max(std::thread::hardware_concurrency(), 1u) + 1;
  for (const std::size_t threads : {std::size_t{0}, std::size_t{1}, std::size_t{3}, more_than_cores}) {
    BatchWorkers workers(rules, threads);
    for (int i = 0; i < 12; ++i) {
      workers.Submit(BatchOf(2 * i + 1, {std::to_string(i) + " 1 0", "x"}), i == 0 ? kHeaderLines : "");
    }
    for (int i = 0; i < 12; ++i) {
      const std::unique_ptr<Batch> batch = workers.Next();
      ASSERT_EQ(batch->first_line, 2u * i + 1) << threads;
      const std::string commands(batch->commands.data(), batch->size);
      EXPECT_TRUE(commands.starts_with(std::string(i == 0 ? kHeaderLines : "") + "c2 " + std::to_string(2 * i) +
                                       ".000000 2.000000 10 0 \"0.000000 , 0.000000\r\n"))
          << threads << ": " << commands;
      EXPECT_EQ(batch->summary.points, 1u);
      EXPECT_EQ(batch->summary.skipped_lines, 1u);
    }
    EXPECT_EQ(workers.InFlight(), 0u);
  }
}

TEST(BatchWorkers, GoesOnWithTheWorkersThatStartedWhenMemoryRunsOutStartingMore) {
  const CommandWriter writer(1, 6);
  const ComposeSettings rules{1, 255, &writer};
  // Each count of allocations granted fails the next one at another step of
  // starting: before any worker runs, it may fail; after, never.
  for (std::size_t granted = 0; granted < 12; ++granted) {
    std::optional<BatchWorkers> workers;
    try {
      const testing::AllocationsLeft left(granted);
      workers.emplace(rules, 3);
    } catch (const std::bad_alloc&) {
      continue;
    }
    for (int i = 0; i < 8; ++i) workers->Submit(BatchOf(i + 1, {std::to_string(i) + " 0 0"}), "");
    for (int i = 0; i < 8; ++i) {
      EXPECT_TRUE(CommandsOf(*workers->Next()).starts_with("c2 " + std::to_string(i) + ".000000 ")) << granted;
    }
  }
}

TEST(BatchWorkers, GivesBackWhatFailedWithItsBatchAndTakesNoLaterOneThroughInTurn) {
  const CommandWriter writer(1, 6);
  const ComposeSettings rules{1, 255, &writer};
  // Twenty thousand points take two megabytes of commands; one does not.
  const std::vector<std::string> many(20'000, "1 2 3");
  // The second batch fails as it is composed, or as it is taken through in turn.
  for (const bool in_turn : {false, true}) {
    for (const std::size_t threads : {0, 2}) {
      const testing::AllocationLimit limit(std::size_t{1} << 20);
      std::vector<std::uint64_t> in_order;
      BatchWorkers workers(rules, threads, [&](Batch& batch) {
        in_order.push_back(batch.first_line);
        if (in_turn && batch.first_line == 2) throw std::bad_alloc();
      });
      workers.Submit(BatchOf(1, {"1 2 3"}), "");
      workers.Submit(BatchOf(2, in_turn ? std::vector<std::string>{"2 3 4"} : many), "");
      workers.Submit(BatchOf(20'002, {"4 5 6"}), "");
      EXPECT_EQ(workers.Next()->error, nullptr) << in_turn << threads;
      const std::unique_ptr<Batch> failed = workers.Next();
      ASSERT_NE(failed->error, nullptr) << in_turn << threads;
      EXPECT_THROW(std::rethrow_exception(failed->error), std::bad_alloc) << in_turn << threads;
      const std::unique_ptr<Batch> after = workers.Next();
      EXPECT_EQ(after->error, nullptr) << in_turn << threads;
      EXPECT_TRUE(CommandsOf(*after).starts_with("c2 4.000000 5.000000 ")) << in_turn << threads;
      const std::vector<std::uint64_t> taken_in_turn = in_turn ? std::vector<std::uint64_t>{1, 2} : std::vector<std::uint64_t>{1};
      EXPECT_EQ(in_order, taken_in_turn) << in_turn << threads;
    }
  }
}

TEST(BatchWorkers, StopsWithBatchesPendingHavingTakenThroughInTurnOnlyAFirstFew) {
  const CommandWriter writer(1, 6);
  const ComposeSettings rules{1, 255, &writer};
  const std::vector<std::string> lines(500, "1 2 3");
  for (const std::size_t threads : {1, 3}) {
    std::vector<std::uint64_t> in_order;
    {
      BatchWorkers workers(rules, threads, [&](Batch& batch) { in_order.push_back(batch.first_line); });
      for (int i = 0; i < 50; ++i) workers.Submit(BatchOf(i + 1, lines), "");
      EXPECT_EQ(workers.Next()->first_line, 1u);
    }
    ASSERT_FALSE(in_order.empty()) << threads;
    for (std::size_t i = 0; i < in_order.size(); ++i) EXPECT_EQ(in_order[i], i + 1) << threads;
  }
}

// Records that decode into 3000 points, whatever their bytes.
class ThreeThousandPoints final : public RecordDecoder {
 public:
  std::optional<std::string> Decode(std::span<const char>, std::uint64_t first, std::vector<SourcePoint>& points,
                                    PointNames*, const Abandon&) const override {
    for (std::uint64_t record = first; record < first + 3000; ++record) points.push_back({1, 2, 3, 0, {}, record});
    return std::nullopt;
  }
};

// Composing a batch of points asks whether it is still wanted once they are
// decoded and then after each 1024 points, and where the answer is no, ends
// with what it drew.
TEST(ComposeBatch, GivesUpAPointFilesBatchOnceAskedTo) {
  const CommandWriter writer(1, 6);
  const ComposeSettings rules{1, 255, &writer};
  const ThreeThousandPoints decoder;
  for (const int give_up_at : {1, 2, 3, 0}) {
    Batch batch;
    batch.Clear(Batch::Holds::kRecords, 1);
    batch.input.decoder = &decoder;
    int asked = 0;
    ComposeBatch(batch, rules, "", [&] { return ++asked == give_up_at; });
    EXPECT_EQ(batch.abandoned, give_up_at != 0) << give_up_at;
    const std::uint64_t drawn[] = {3000, 0, 1023, 2047};
    EXPECT_EQ(batch.summary.points, drawn[give_up_at]) << give_up_at;
    EXPECT_EQ(asked, give_up_at == 0 ? 3 : give_up_at);
  }
}

// Once a stop is signalled (here as the first batch is taken through in
// turn), no batch is composed or taken through in turn any more, whichever
// thread would take it.
TEST(BatchWorkers, TakesNoBatchOnceAStopIsSignalled) {
  const CommandWriter writer(1, 6);
  const ComposeSettings rules{1, 255, &writer};
  // Batches that take long enough to compose for every worker to start.
  const std::vector<std::string> lines(20'000, "1 2 3");
  for (const std::size_t threads : {0, 1, 3}) {
    std::atomic<bool> stop = false;
    std::vector<std::uint64_t> in_order;
    {
      BatchWorkers workers(
          rules, threads,
          [&](Batch& batch) {
            in_order.push_back(batch.first_line);
            stop = true;
          },
          [&] { return stop.load(); });
      for (int i = 0; i < 12; ++i) workers.Submit(BatchOf(i + 1, lines), "");
      while (workers.Next() != nullptr) {
      }
    }
    EXPECT_EQ(in_order, std::vector<std::uint64_t>{1}) << threads;
  }
}

}  // namespace
}  // namespace ptconv
