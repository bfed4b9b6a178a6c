// Writes blocks to a file on a thread of its own, so that composing the next
// block and the system's copying of the last one overlap.
#pragma once

#include <condition_variable>
#include <mutex>
#include <span>
#include <thread>

#include "platform/files.h"

namespace ptconv {

class BackgroundWriter {
 public:
  explicit BackgroundWriter(OutputFile& file) : file_(file) {}
  // Waits for the block being written.
  ~BackgroundWriter();
  BackgroundWriter(const BackgroundWriter&) = delete;
  BackgroundWriter& operator=(const BackgroundWriter&) = delete;

  // Waits until the block handed over before is written, then hands over
  // `block`, which must stay untouched until the next call. The thread starts
  // with the first block. Returns false, and hands nothing over, once any
  // write has failed.
  bool Write(std::span<const char> block);
  // Writes the last block and waits until everything is written (a file of
  // one block never needs the thread); false when any write failed.
  bool Finish(std::span<const char> block);

 private:
  void WriteBlocks();

  OutputFile& file_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::span<const char> pending_;
  bool has_pending_ = false;
  bool failed_ = false;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace ptconv
