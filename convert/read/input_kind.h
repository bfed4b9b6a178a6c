// Which kind of file an input is, told by its content, not by its name.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "system/files.h"

namespace ptconv {

enum class InputKind {
  kText,  // a coordinate file: a point a line
  kLas,   // starts with "LASF"
  kPly,   // starts with "ply" and a line end
  kSima,  // a survey file: its first line a record such as "G00," or "A01,"
};

// How many bytes of its start tell an input's kind.
inline constexpr std::size_t kKindBytes = 16;

// The kind of the input whose first bytes are `start` (fewer than
// kKindBytes for a short file). Anything else is text.
InputKind DetectInputKind(std::string_view start);

// The input kind's name in messages: "text", "LAS", "PLY", "SIMA".
std::string_view InputKindName(InputKind kind);

// An input whose first bytes were taken from it to tell its kind, read as
// if from its start: the bytes taken come first.
class StartedInputFile final : public InputFile {
 public:
  explicit StartedInputFile(std::unique_ptr<InputFile> file) : file_(std::move(file)) {}

  // Takes up to kKindBytes of the start; false when a read failed.
  bool TakeStart();
  std::string_view Start() const { return start_; }

  std::ptrdiff_t Read(std::span<char> buffer) override;
  bool Rewind() override;
  bool Close() override { return file_->Close(); }
  std::string Error() const override { return file_->Error(); }

 private:
  std::unique_ptr<InputFile> file_;
  std::string start_;
  std::size_t replayed_ = 0;  // of start_
  bool ended_ = false;        // the start reached the end: a terminal is not asked again
};

}  // namespace ptconv
