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
  kPly,   // starts with a "ply" line
  kSima,  // a survey file: its first record such as "G00," or "A01,"
};

// How many bytes tell an input's kind: this many after the byte-order mark,
// blanks and line ends it starts with, and no more than kMaxKindBytes in all.
inline constexpr std::size_t kKindBytes = 16;
inline constexpr std::size_t kMaxKindBytes = 65536;

// The kind of the input whose start is `start`, the bytes that
// StartedInputFile::TakeStart took. An input is taken for
// - LAS where it starts with "LASF";
// - PLY where it starts with "ply" followed by nothing but blanks (space,
//   TAB) up to its first CR or LF, or to the end of `start`;
// - SIMA where, after an optional byte-order mark (UTF-8; or UTF-16 of either
//   byte order, when what follows is read by its code units) and any blanks
//   and line ends (space, TAB, CR, LF), it holds a record type: a capital
//   letter A to Z, two digits and a comma;
// and for text otherwise. An input taken for LAS, PLY or SIMA is read by that
// kind's reader alone, which refuses it with its own message where it
// cannot be read as such a file: it is never read as coordinates.
InputKind DetectInputKind(std::string_view start);

// The input kind's name in messages: "text", "LAS", "PLY", "SIMA".
std::string_view InputKindName(InputKind kind);

// An input whose first bytes were taken from it to tell its kind, read as
// if from its start: the bytes taken come first.
class StartedInputFile final : public InputFile {
 public:
  explicit StartedInputFile(std::unique_ptr<InputFile> file) : file_(std::move(file)) {}

  // Takes kKindBytes of the start, and where these are a byte-order mark,
  // blanks and line ends only, on until it holds kKindBytes after them, at
  // most kMaxKindBytes in all: fewer where the input ends first. It reads no
  // byte beyond those. False when a read failed.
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
