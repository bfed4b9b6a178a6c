// The threads that compose batches, which come back in the order they went in.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string_view>
#include <thread>
#include <vector>

#include "convert/batches.h"

namespace ptconv {

// What each composed batch goes through in the order the batches went in,
// one batch at a time, on whichever thread takes the composed batches through
// then (a worker, or the thread in Next).
using InOrder = std::function<void(Batch&)>;

// Threads that compose batches; batches come back in the order they went in.
//
// How it holds together (all under `mutex_`, but where said):
// - `entries_` holds the batches submitted and not yet taken back by Next,
//   oldest first. Entries leave only from the front, and the deque grows only
//   at the back, so a reference to an entry stays valid while it is there.
// - The first `taken_` entries have been taken by a thread to compose. A
//   taken entry's batch belongs to the thread composing it, which works with
//   the lock released, until it sets `composed`; no other thread touches it.
// - Composed entries go through `in_order_` strictly in their order, one at a
//   time: whichever thread finds none passing (`passing_`) takes every
//   composed entry from `passed_` on through it, and the others go on
//   composing. An entry is `done` once composed and (if there is `in_order_`)
//   through it; `passed_` and `popped_` count entries since the start, so the
//   next to pass is `entries_[passed_ - popped_]`.
// - Next returns the front entry once it is done; until then its caller
//   composes entries nobody has taken, and waits only when all are taken.
// - What composing or `in_order_` throws stays with its batch (`error`),
//   which skips `in_order_` and comes back from Next like any other. From
//   then on no batch goes through `in_order_` (`in_order_failed_`): what it
//   builds from every batch in turn would miss one. Those batches come back
//   composed, without an error.
// - `in_flight_` belongs to the submitting thread alone (no lock).
// - The destructor stops the workers: each gives up the batch it composes
//   (Batch::abandoned, ComposeBatch) or finishes it where it cannot, and
//   ends; from then on no batch goes through `in_order_` (each left is
//   abandoned), batches not taken are never composed, and the batches
//   still held go with the object. Once `stop_signalled` says true, every
//   thread gives up its batch so too, none is taken to compose or goes
//   through `in_order_` any more, and Next returns nullptr.
// - A worker the system refuses to start leaves fewer workers (none: Next
//   composes every batch); the constructor never throws once one runs.
class BatchWorkers {
 public:
  // Starts `threads` workers, or as many as the system allows; with none,
  // Next composes every batch itself. Each batch composed then goes through
  // `in_order`, if any, in its turn, until one fails (composing, or in
  // `in_order`); an abandoned one does not. `stop_signalled`, when given,
  // is asked from any thread whether the run stops.
  BatchWorkers(const ComposeSettings& rules, std::size_t threads, InOrder in_order = {},
               std::function<bool()> stop_signalled = {});
  // Gives up the batches being composed where it can, and waits for them.
  ~BatchWorkers();
  BatchWorkers(const BatchWorkers&) = delete;
  BatchWorkers& operator=(const BatchWorkers&) = delete;

  void Submit(std::unique_ptr<Batch> batch, std::string_view prefix);
  // The oldest batch submitted, once composed; until it is, the caller
  // composes batches no worker has taken yet. nullptr once
  // `stop_signalled` says true before it is composed whole, which it asks
  // at least every kStopLooks while it waits.
  std::unique_ptr<Batch> Next();
  static constexpr std::chrono::milliseconds kStopLooks{10};
  // Batches submitted and not yet taken back by Next.
  std::size_t InFlight() const { return in_flight_; }

 private:
  struct Entry {
    std::unique_ptr<Batch> batch;
    std::string_view prefix;
    bool composed = false;
    bool done = false;  // composed, and through `in_order_`
  };
  void Work();
  // Takes the oldest batch not taken and composes it, the lock released meanwhile.
  void ComposeNextTaken(std::unique_lock<std::mutex>& lock);
  void Finish(Entry& entry);
  // Whether the batches being composed are still wanted.
  bool Abandoned() const {
    return stopping_composing_.load(std::memory_order_relaxed) || (stop_signalled_ && stop_signalled_());
  }

  const ComposeSettings& rules_;
  const InOrder in_order_;
  const std::function<bool()> stop_signalled_;
  const Abandon abandon_ = [this] { return Abandoned(); };
  std::atomic<bool> stopping_composing_ = false;  // the destructor runs: read without the lock
  std::size_t in_flight_ = 0;                     // only the submitting thread counts
  std::uint64_t popped_ = 0;                      // entries taken back by Next
  std::uint64_t passed_ = 0;                      // entries through `in_order_`
  bool passing_ = false;                          // a thread takes batches through `in_order_`
  bool in_order_failed_ = false;                  // a batch has failed: no later one goes through `in_order_`
  std::mutex mutex_;
  // Each event wakes only the thread that waits for it: a wake-up is a
  // system call, and every one shows in the run's time.
  std::condition_variable submitted_;   // workers wait for a batch to compose
  std::condition_variable front_done_;  // Next waits for the oldest batch
  std::deque<Entry> entries_;           // growing at the back keeps references to entries valid
  std::size_t taken_ = 0;               // how many entries from the front are taken
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace ptconv
