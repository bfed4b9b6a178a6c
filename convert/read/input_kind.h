// Which kind of file an input is, told by its content, not by its name.
#pragma once

#include <cstddef>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "convert/option_row.h"
#include "convert/read/point_reader.h"
#include "system/files.h"

namespace ptconv {

// A kind of input, a row of the table of kinds: how it is recognised, how
// its reader is made, and what the open dialog and the summary call it.
struct InputKind {
  std::string_view name;  // in messages and the summary: "LAS"
  // Whether an input whose start is `start` (StartedInputFile::Start) is of
  // this kind; nullptr for the kind of what no other kind takes.
  bool (*recognises)(std::string_view start);
  // Its reader, of the run's reading settings and what its own options
  // settled (`values`).
  std::unique_ptr<PointReader> (*make)(InputFile& file, const ReadSettings& settings, const StageValues& values);
  std::string_view dialog_group;               // kinds of one group share an entry of the open dialog
  std::span<const std::string_view> patterns;  // its files' names there ("*.las")
  bool counts_points;                          // progress counts its points, not its lines
  bool northing_first;                         // its first coordinate is the northing (survey files)
  // Its points carry what a LAS record says of them (PointAttributes), which
  // the filters of classes, returns and intensity read.
  bool las_attributes = false;
  // Its points carry names (PointReader::ReadNamed).
  bool names = false;
  // The options only it takes, and any other kind that lists them.
  std::span<const OptionRow* const> options = {};
  // Its records are lines of coordinates, read by the text rules with the
  // options only a text file takes (PointOptions::text_options_given), its
  // names from the field PointOptions::name_column.
  bool text_lines = false;
  // The kind an input of this kind is read as where options only a text
  // file takes are given, which say what the user knows it to be; nullptr
  // where those options change nothing.
  const InputKind* given_text_options = nullptr;
};

// The rows, in the open dialog's order.
extern const InputKind kTextInput, kLasInput, kPlyInput, kSimaInput;
std::span<const InputKind* const> InputKinds();

// How many bytes tell an input's kind: this many after the byte-order mark,
// blanks and line ends it starts with, and no more than kMaxKindBytes in all.
inline constexpr std::size_t kKindBytes = 16;
inline constexpr std::size_t kMaxKindBytes = 65536;

// The kind of `kinds` that recognises the input whose start is `start`,
// the bytes that StartedInputFile::TakeStart took, or the kind that
// recognises nothing of its own (text) where none does. Of the program's
// kinds, an input is taken for
// - LAS where it starts with "LASF";
// - PLY where it starts with "ply" followed by nothing but blanks (space,
//   TAB) up to its first CR or LF, or to the end of `start`;
// - SIMA where, after an optional byte-order mark (UTF-8; or UTF-16 of either
//   byte order, when what follows is read by its code units) and any blanks
//   and line ends (space, TAB, CR, LF), it holds a record type: a capital
//   letter A to Z, two digits and a comma;
// and for text otherwise. An input taken for a kind with a reader is read by
// that reader alone, which refuses it with its own message where it cannot
// be read as such a file: it is never read as coordinates.
const InputKind& DetectInputKind(std::string_view start, std::span<const InputKind* const> kinds = InputKinds());

// Whether `start`, a file's first bytes, begins with a byte-order mark: of
// UTF-8, or of UTF-16 in either byte order.
bool HasByteOrderMark(std::string_view start);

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
