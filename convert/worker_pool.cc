#include "convert/worker_pool.h"

#include <new>
#include <system_error>
#include <utility>

namespace ptconv {

BatchWorkers::BatchWorkers(const ComposeSettings& rules, std::size_t threads, InOrder in_order,
                           std::function<bool()> stop_signalled)
    : rules_(rules), in_order_(std::move(in_order)), stop_signalled_(std::move(stop_signalled)) {
  // Next composes whatever no worker takes, so a thread the system refuses
  // costs speed, not the run. Room for every thread is made before the
  // first starts: once one runs, nothing may leave this constructor.
  threads_.reserve(threads);
  try {
    for (std::size_t i = 0; i < threads; ++i) threads_.emplace_back([this] { Work(); });
  } catch (const std::system_error&) {
  } catch (const std::bad_alloc&) {}
}

BatchWorkers::~BatchWorkers() {
  stopping_composing_.store(true, std::memory_order_relaxed);
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  submitted_.notify_all();
  for (std::thread& thread : threads_) thread.join();
}

void BatchWorkers::Submit(std::unique_ptr<Batch> batch, std::string_view prefix) {
  {
    std::lock_guard lock(mutex_);
    entries_.push_back({std::move(batch), prefix});
  }
  ++in_flight_;
  submitted_.notify_one();
}

std::unique_ptr<Batch> BatchWorkers::Next() {
  std::unique_lock lock(mutex_);
  // Rather than wait, the caller composes a batch no worker has taken yet.
  while (!entries_.front().done) {
    if (Abandoned()) return nullptr;
    if (taken_ < entries_.size()) {
      ComposeNextTaken(lock);
    } else if (stop_signalled_) {
      front_done_.wait_for(lock, kStopLooks);
    } else {
      front_done_.wait(lock);
    }
  }
  if (entries_.front().batch->abandoned) return nullptr;
  std::unique_ptr<Batch> batch = std::move(entries_.front().batch);
  entries_.pop_front();
  ++popped_;
  --taken_;
  --in_flight_;
  return batch;
}

void BatchWorkers::Work() {
  std::unique_lock lock(mutex_);
  for (;;) {
    // Once a stop is signalled, no batch is taken: what it would hold is
    // given up anyway, and the processors are the other threads' to end.
    submitted_.wait(lock, [this] { return stopping_ || (taken_ < entries_.size() && !Abandoned()); });
    if (stopping_) return;  // what waits is not wanted any more
    ComposeNextTaken(lock);
  }
}

void BatchWorkers::ComposeNextTaken(std::unique_lock<std::mutex>& lock) {
  Entry& entry = entries_[taken_++];
  lock.unlock();
  try {
    ComposeBatch(*entry.batch, rules_, entry.prefix, abandon_);
  } catch (...) {
    entry.batch->error = std::current_exception();
  }
  lock.lock();
  entry.composed = true;
  if (!in_order_) return Finish(entry);
  // One thread at a time takes the composed batches through `in_order_`, in
  // their order, as far as they are composed; the others go on composing.
  if (passing_) return;
  passing_ = true;
  while (passed_ < popped_ + entries_.size()) {
    Entry& next = entries_[passed_ - popped_];
    if (!next.composed) break;
    // Once a stop is signalled, what has not gone through is given up.
    if (!next.batch->error && !in_order_failed_ && Abandoned()) next.batch->abandoned = true;
    const bool pass = !next.batch->error && !next.batch->abandoned && !in_order_failed_;
    lock.unlock();
    try {
      if (pass) in_order_(*next.batch);
    } catch (...) {
      next.batch->error = std::current_exception();
    }
    lock.lock();
    in_order_failed_ = in_order_failed_ || next.batch->error;
    ++passed_;
    Finish(next);
  }
  passing_ = false;
}

void BatchWorkers::Finish(Entry& entry) {
  entry.done = true;
  // Entries leave only from the front, once done: this one is still there.
  if (&entry == &entries_.front()) front_done_.notify_one();
}

}  // namespace ptconv
