// Files in memory with faults to inject, for the tests of the reader, the
// writer and the run.
#pragma once

#include <algorithm>
#include <cstddef>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/files.h"

namespace ptconv::testing {

struct Faults {
  std::size_t read_chunk = std::numeric_limits<std::size_t>::max();  // bytes a read gives at most
  std::optional<std::size_t> fail_read_after;   // a read fails once this many bytes were read
  std::optional<std::size_t> fail_write_after;  // a write fails once the output would pass this size
  bool fail_close_input = false;
  bool fail_close_output = false;
  bool fail_delete = false;
  bool refuse_create = false;
};

class MemoryInputFile final : public InputFile {
 public:
  MemoryInputFile(std::string contents, const Faults& faults, int* open_count = nullptr)
      : contents_(std::move(contents)), faults_(faults), open_count_(open_count) {
    if (open_count_) ++*open_count_;
  }
  ~MemoryInputFile() override { Close(); }

  std::ptrdiff_t Read(std::span<char> buffer) override {
    std::size_t count = std::min({buffer.size(), faults_.read_chunk, contents_.size() - position_});
    if (faults_.fail_read_after && position_ + count > *faults_.fail_read_after) return -1;
    std::copy_n(contents_.data() + position_, count, buffer.data());
    position_ += count;
    return static_cast<std::ptrdiff_t>(count);
  }

  bool Close() override {
    if (open_count_ && !closed_) --*open_count_;
    closed_ = true;
    return !faults_.fail_close_input;
  }

 private:
  std::string contents_;
  std::size_t position_ = 0;
  Faults faults_;
  int* open_count_;
  bool closed_ = false;
};

class MemoryFileSystem final : public FileSystem {
 public:
  std::map<std::string, std::string> files;
  Faults faults;
  int open_inputs = 0;
  int open_outputs = 0;
  std::vector<std::string> deleted;

  std::unique_ptr<InputFile> OpenRead(const std::string& path) override {
    const auto file = files.find(path);
    if (file == files.end()) return nullptr;
    return std::make_unique<MemoryInputFile>(file->second, faults, &open_inputs);
  }

  std::unique_ptr<OutputFile> CreateWrite(const std::string& path) override {
    if (faults.refuse_create) return nullptr;
    files[path].clear();
    ids_[path] = ++last_id_;
    return std::make_unique<Output>(*this, path, FileId{1, last_id_});
  }

  bool Delete(const std::string& path, FileId id) override {
    if (faults.fail_delete || !files.contains(path) || FileId{1, ids_[path]} != id) return false;
    files.erase(path);
    deleted.push_back(path);
    return true;
  }

  bool Exists(const std::string& path) override { return files.contains(path); }
  bool Names(const std::string& path, FileId id) override {
    return files.contains(path) && FileId{1, ids_[path]} == id;
  }

 private:
  class Output final : public OutputFile {
   public:
    Output(MemoryFileSystem& owner, std::string path, FileId id) : owner_(owner), path_(std::move(path)), id_(id) {
      ++owner_.open_outputs;
    }
    ~Output() override { Close(); }

    bool Write(std::span<const char> bytes) override {
      std::string& contents = owner_.files[path_];
      if (owner_.faults.fail_write_after && contents.size() + bytes.size() > *owner_.faults.fail_write_after) {
        return false;
      }
      contents.append(bytes.data(), bytes.size());
      return true;
    }

    bool Close() override {
      if (!closed_) --owner_.open_outputs;
      closed_ = true;
      return !owner_.faults.fail_close_output;
    }

    FileId Id() const override { return id_; }

   private:
    MemoryFileSystem& owner_;
    std::string path_;
    FileId id_;
    bool closed_ = false;
  };

  std::map<std::string, std::uint64_t> ids_;
  std::uint64_t last_id_ = 0;
};

}  // namespace ptconv::testing
