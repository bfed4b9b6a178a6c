#include "convert/read/input_kind.h"

#include <algorithm>
#include <cstring>

namespace ptconv {
namespace {

bool IsSimaRecord(std::string_view start) {
  // A record type is a capital letter and two digits, followed by a comma.
  const auto digit = [](char c) { return c >= '0' && c <= '9'; };
  return start.size() >= 4 && start[0] >= 'A' && start[0] <= 'Z' && digit(start[1]) && digit(start[2]) &&
         start[3] == ',';
}

}  // namespace

InputKind DetectInputKind(std::string_view start) {
  if (start.starts_with("LASF")) return InputKind::kLas;
  if (start.starts_with("ply\n") || start.starts_with("ply\r\n")) return InputKind::kPly;
  // A survey file is Shift_JIS as a rule, but may have been saved as UTF-8.
  if (IsSimaRecord(start.starts_with("\xEF\xBB\xBF") ? start.substr(3) : start)) return InputKind::kSima;
  return InputKind::kText;
}

std::string_view InputKindName(InputKind kind) {
  switch (kind) {
    case InputKind::kText: break;
    case InputKind::kLas: return "LAS";
    case InputKind::kPly: return "PLY";
    case InputKind::kSima: return "SIMA";
  }
  return "text";
}

bool StartedInputFile::TakeStart() {
  start_.resize(kKindBytes);
  std::size_t taken = 0;
  while (taken < start_.size()) {
    const std::ptrdiff_t count = file_->Read(std::span<char>(start_.data() + taken, start_.size() - taken));
    if (count < 0) return false;
    if (count == 0) {
      ended_ = true;
      break;
    }
    taken += static_cast<std::size_t>(count);
  }
  start_.resize(taken);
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

bool StartedInputFile::Rewind() {
  if (!file_->Rewind()) return false;
  replayed_ = start_.size();  // the file gives its start itself now
  ended_ = false;
  return true;
}

}  // namespace ptconv
