// Files in memory with faults to inject, for the tests of the reader, the
// writer and the run.
#pragma once

#include <algorithm>
#include <initializer_list>
#include <cstddef>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "no_such_file.h"
#include "system/files.h"

namespace ptconv::testing {

struct Faults {
  std::size_t read_chunk = std::numeric_limits<std::size_t>::max();  // bytes a read gives at most
  std::optional<std::size_t> fail_read_after;   // a read fails once this many bytes were read
  std::optional<std::size_t> fail_write_after;  // a write fails once the output would pass this size
  bool fail_close_input = false;
  bool fail_rewind = false;                     // as a pipe would
  bool fail_commit = false;
  bool fail_discard = false;
  bool refuse_create = false;
  bool throw_on_create = false;                 // CreateWrite throws, as no file system of ours does
};

class MemoryInputFile final : public InputFile {
 public:
  // While open, the file adds one to each of `open_counts` (those not null).
  MemoryInputFile(std::string contents, const Faults& faults, std::initializer_list<int*> open_counts = {})
      : contents_(std::move(contents)), faults_(faults), open_counts_(open_counts) {
    for (int* count : open_counts_) {
      if (count) ++*count;
    }
  }
  ~MemoryInputFile() override { Close(); }

  std::ptrdiff_t Read(std::span<char> buffer) override {
    std::size_t count = std::min({buffer.size(), faults_.read_chunk, contents_.size() - position_});
    if (faults_.fail_read_after && position_ + count > *faults_.fail_read_after) return -1;
    std::copy_n(contents_.data() + position_, count, buffer.data());
    position_ += count;
    return static_cast<std::ptrdiff_t>(count);
  }

  bool Rewind() override {
    if (faults_.fail_rewind) return false;
    position_ = 0;
    return true;
  }

  bool Close() override {
    for (int* count : open_counts_) {
      if (count && !closed_) --*count;
    }
    closed_ = true;
    return !faults_.fail_close_input;
  }

  std::string Error() const override { return "Input/output error"; }

 private:
  std::string contents_;
  std::size_t position_ = 0;
  Faults faults_;
  std::vector<int*> open_counts_;
  bool closed_ = false;
};

// Outputs are written into `unfinished` and move to `files` on Commit.
class MemoryFileSystem final : public FileSystem {
 public:
  std::map<std::string, std::string> files;
  std::map<std::string, std::string> unfinished;
  Faults faults;
  std::map<std::string, Faults> input_faults;   // an input's own, in place of `faults`
  std::map<std::string, PathKind> other_kinds;  // paths of folders, devices and pipes, which no run opens
  int open_inputs = 0;
  std::map<std::string, int> open_for_reading;  // inputs open at each path
  int open_outputs = 0;

  Opened<InputFile> OpenRead(const std::string& path) override {
    const auto file = files.find(path);
    if (file == files.end()) return {nullptr, NoSuchFileReason()};
    const auto own = input_faults.find(path);
    return {std::make_unique<MemoryInputFile>(file->second, own == input_faults.end() ? faults : own->second,
                                              std::initializer_list<int*>{&open_inputs, &open_for_reading[path]}),
            {}};
  }

  Opened<OutputFile> CreateWrite(const std::string& path) override {
    if (faults.throw_on_create) throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
    if (faults.refuse_create) return {nullptr, "Permission denied"};
    if (open_for_reading[path] > 0) return {nullptr, "in use by another program, or it is the input file"};
    // The output first, so that where memory runs out, it takes away what it made.
    auto output = std::make_unique<Output>(*this, path);
    unfinished[path].clear();
    return {std::move(output), {}};
  }

  PathLookup Examine(const std::string& path) override {
    if (files.contains(path)) return {PathKind::kRegularFile, {}};
    if (const auto other = other_kinds.find(path); other != other_kinds.end()) return {other->second, {}};
    return {PathKind::kNothing, NoSuchFileReason()};
  }

 private:
  class Output final : public OutputFile {
   public:
    Output(MemoryFileSystem& owner, std::string path) : owner_(owner), path_(std::move(path)) {
      ++owner_.open_outputs;
    }
    ~Output() override { Discard(); }

    bool Write(std::span<const char> bytes) override {
      std::string& contents = owner_.unfinished[path_];
      if (owner_.faults.fail_write_after && contents.size() + bytes.size() > *owner_.faults.fail_write_after) {
        return false;
      }
      contents.append(bytes.data(), bytes.size());
      return true;
    }

    bool Commit() override {
      Release();
      if (owner_.faults.fail_commit) return false;
      owner_.files[path_] = std::move(owner_.unfinished[path_]);
      owner_.unfinished.erase(path_);
      done_ = true;
      return true;
    }

    bool Discard() override {
      Release();
      if (done_) return true;
      done_ = true;
      if (owner_.faults.fail_discard) return false;
      owner_.unfinished.erase(path_);
      owner_.files.erase(path_);
      return true;
    }

    std::string Error() const override { return "No space left on device"; }

   private:
    void Release() {
      if (!released_) --owner_.open_outputs;
      released_ = true;
    }

    MemoryFileSystem& owner_;
    std::string path_;
    bool released_ = false;
    bool done_ = false;
  };
};

}  // namespace ptconv::testing
