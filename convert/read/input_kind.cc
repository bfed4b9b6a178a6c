#include "convert/read/input_kind.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "convert/read/las_reader.h"
#include "convert/read/ply_reader.h"
#include "convert/read/sima_reader.h"
#include "convert/read/text_options.h"
#include "convert/read/text_reader.h"

namespace ptconv {
namespace {

// How the characters of an input's start lie in its bytes.
struct Layout {
  enum class Encoding { kBytes, kUtf16LittleEndian, kUtf16BigEndian };
  Encoding encoding;
  std::size_t mark;  // the bytes of the byte-order mark

  std::size_t Width() const { return encoding == Encoding::kBytes ? 1 : 2; }
};

Layout LayoutOf(std::string_view start) {
  if (start.starts_with("\xEF\xBB\xBF")) return {Layout::Encoding::kBytes, 3};
  if (start.starts_with("\xFF\xFE")) return {Layout::Encoding::kUtf16LittleEndian, 2};
  if (start.starts_with("\xFE\xFF")) return {Layout::Encoding::kUtf16BigEndian, 2};
  return {Layout::Encoding::kBytes, 0};
}

// The whole character whose first byte is at `at`, as its ASCII byte, or as
// 0x80 where it is none.
char CharacterAt(std::string_view start, const Layout& layout, std::size_t at) {
  if (layout.encoding == Layout::Encoding::kBytes) return start[at];
  const unsigned first = static_cast<unsigned char>(start[at]);
  const unsigned second = static_cast<unsigned char>(start[at + 1]);
  const unsigned unit =
      layout.encoding == Layout::Encoding::kUtf16LittleEndian ? first | second << 8 : first << 8 | second;
  return unit < 0x80 ? static_cast<char>(unit) : '\x80';
}

bool IsBlankOrLineEnd(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Where the first character that is no blank or line end begins, looking
// from `at` (a character's first byte, at or after the mark); or where the
// whole characters of `start` end.
std::size_t SkipBlanks(std::string_view start, const Layout& layout, std::size_t at) {
  while (at + layout.Width() <= start.size() && IsBlankOrLineEnd(CharacterAt(start, layout, at))) {
    at += layout.Width();
  }
  return at;
}

bool IsPlyLine(std::string_view start) {
  if (!start.starts_with("ply")) return false;
  const std::size_t after_blanks = start.find_first_not_of(" \t", 3);
  return after_blanks == std::string_view::npos || start[after_blanks] == '\r' || start[after_blanks] == '\n';
}

bool IsSimaRecord(std::string_view start) {
  // A record type is a capital letter and two digits, followed by a comma.
  const Layout layout = LayoutOf(start);
  const std::size_t at = SkipBlanks(start, layout, layout.mark);
  if (at + 4 * layout.Width() > start.size()) return false;
  const auto character = [&](std::size_t i) { return CharacterAt(start, layout, at + i * layout.Width()); };
  const auto digit = [](char c) { return c >= '0' && c <= '9'; };
  return character(0) >= 'A' && character(0) <= 'Z' && digit(character(1)) && digit(character(2)) &&
         character(3) == ',';
}

}  // namespace

constexpr std::string_view kTextPatterns[] = {"*.txt", "*.csv"};
constexpr std::string_view kLasPatterns[] = {"*.las", "*.laz"};
constexpr std::string_view kPlyPatterns[] = {"*.ply"};
constexpr std::string_view kSimaPatterns[] = {"*.sim"};

const InputKind kTextInput{.name = "text",
                           .recognises = nullptr,
                           .make = [](InputFile& file, const ReadSettings& settings,
                                      const StageValues&) { return MakeTextReader(file, settings); },
                           .dialog_group = "テキストファイル",
                           .patterns = kTextPatterns,
                           .counts_points = false,
                           .northing_first = false,
                           .las_attributes = false,
                           .options = TextOptions(),
                           .text_lines = true};
const InputKind kLasInput{.name = "LAS",
                          .recognises = [](std::string_view start) { return start.starts_with("LASF"); },
                          .make = [](InputFile& file, const ReadSettings& settings,
                                     const StageValues&) { return MakeLasReader(file, settings.colours_read); },
                          .dialog_group = "点群ファイル",
                          .patterns = kLasPatterns,
                          .counts_points = true,
                          .northing_first = false,
                          .las_attributes = true};
const InputKind kPlyInput{.name = "PLY",
                          .recognises = IsPlyLine,
                          .make = [](InputFile& file, const ReadSettings& settings,
                                     const StageValues&) { return MakePlyReader(file, settings.colours_read); },
                          .dialog_group = "点群ファイル",
                          .patterns = kPlyPatterns,
                          .counts_points = true,
                          .northing_first = false,
                          .las_attributes = false};
const InputKind kSimaInput{.name = "SIMA",
                           .recognises = IsSimaRecord,
                           .make = [](InputFile& file, const ReadSettings& settings,
                                      const StageValues&) { return MakeSimaReader(file, settings.names); },
                           .dialog_group = "SIMAファイル",
                           .patterns = kSimaPatterns,
                           .counts_points = false,
                           .northing_first = true,
                           .las_attributes = false,
                           .names = true,
                           .given_text_options = &kTextInput};

namespace {
constexpr const InputKind* kInputKinds[] = {&kTextInput, &kLasInput, &kPlyInput, &kSimaInput};
}  // namespace

std::span<const InputKind* const> InputKinds() { return kInputKinds; }

const InputKind& DetectInputKind(std::string_view start, std::span<const InputKind* const> kinds) {
  const InputKind* rest = nullptr;
  for (const InputKind* kind : kinds) {
    if (kind->recognises == nullptr) {
      rest = kind;
    } else if (kind->recognises(start)) {
      return *kind;
    }
  }
  return *rest;
}

bool StartedInputFile::TakeStart() {
  std::size_t wanted = kKindBytes;
  std::size_t blanks_end = 0;  // of the mark, blanks and line ends seen so far
  start_.clear();
  while (start_.size() < wanted) {
    const std::size_t taken = start_.size();
    start_.resize(wanted);
    const std::ptrdiff_t count = file_->Read(std::span<char>(start_.data() + taken, wanted - taken));
    start_.resize(taken + static_cast<std::size_t>(std::max<std::ptrdiff_t>(count, 0)));
    if (count < 0) return false;
    if (count == 0) {
      ended_ = true;
      break;
    }
    if (start_.size() == wanted) {
      // A survey file may begin with blank lines: the kind is told after them.
      const Layout layout = LayoutOf(start_);
      blanks_end = SkipBlanks(start_, layout, std::max(blanks_end, layout.mark));
      wanted = std::min(blanks_end + kKindBytes, kMaxKindBytes);
    }
  }
  return true;
}

std::ptrdiff_t StartedInputFile::Read(std::span<char> buffer) {
  if (replayed_ == start_.size()) return ended_ ? 0 : file_->Read(buffer);
  const std::size_t count = std::min(buffer.size(), start_.size() - replayed_);
  std::memcpy(buffer.data(), start_.data() + replayed_, count);
  replayed_ += count;
  if (count == buffer.size() || ended_) return static_cast<std::ptrdiff_t>(count);
  // The rest of the buffer is read as if the start had not been taken, so
  // that the reads end where they would have; a failure shows at the next.
  const std::ptrdiff_t more = file_->Read(buffer.subspan(count));
  return static_cast<std::ptrdiff_t>(count) + std::max<std::ptrdiff_t>(more, 0);
}

bool HasByteOrderMark(std::string_view start) { return LayoutOf(start).mark != 0; }

bool StartedInputFile::Rewind() {
  if (!file_->Rewind()) return false;
  replayed_ = start_.size();  // the file gives its start itself now
  ended_ = false;
  return true;
}

}  // namespace ptconv
