/*
 * Hands blocks to one worker thread, started by the first Write, which writes them to the file one
 * at a time. Write and Finish wait under mutex_ until has_pending_ clears, so at most one block is
 * ever in flight. A failed write stays recorded in failed_ and makes every later call return
 * false. The destructor lets the pending block finish, then sets stopping_ so the worker returns.
 */
#include "convert/background_writer.h"

namespace ptconv {

BackgroundWriter::~BackgroundWriter() {
  if (!thread_.joinable()) return;
  {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return !has_pending_; });
    stopping_ = true;
  }
  changed_.notify_all();
  thread_.join();
}

bool BackgroundWriter::Write(std::span<const char> block) {
  if (!thread_.joinable()) thread_ = std::thread([this] { WriteBlocks(); });
  {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return !has_pending_; });
    if (failed_) return false;
    pending_ = block;
    has_pending_ = true;
  }
  changed_.notify_all();
  return true;
}

bool BackgroundWriter::Finish(std::span<const char> block) {
  // Without a thread nothing is pending, so the last block is written directly on the caller's
  // thread.
  if (!thread_.joinable()) return block.empty() || file_.Write(block);
  if (!block.empty() && !Write(block)) return false;
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [this] { return !has_pending_; });
  return !failed_;
}

void BackgroundWriter::WriteBlocks() {
  std::unique_lock lock(mutex_);
  for (;;) {
    changed_.wait(lock, [this] { return has_pending_ || stopping_; });
    // stopping_ ends the loop only once no block is pending, so a handed-over block is always
    // written before the thread exits.
    if (!has_pending_) return;
    const std::span<const char> block = pending_;
    lock.unlock();
    const bool written = file_.Write(block);
    lock.lock();
    failed_ |= !written;
    has_pending_ = false;
    changed_.notify_all();
  }
}

}  // namespace ptconv
