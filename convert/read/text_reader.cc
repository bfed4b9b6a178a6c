#include "convert/read/text_reader.h"

#include <new>
#include <optional>
#include <string_view>

#include "convert/read/line_reader.h"

namespace ptconv {
namespace {

class TextReader final : public PointReader {
 public:
  TextReader(InputFile& file, const ReadSettings& settings)
      : file_(file),
        lines_(file, settings.stopped, LineReader::kBlockSize,
               settings.names ? LineReader::Utf16::kUtf8 : LineReader::Utf16::kAscii),
        header_lines_(settings.header_lines) {}

  Result ReadRecords(std::vector<char>& records, std::size_t max_bytes, std::size_t max_points) override {
    if (ended_) return Result::kEnd;
    return header_read_ < header_lines_ ? ReadHeader(records, max_bytes, max_points)
                                        : ReadBlock(records, max_bytes, max_points);
  }
  const RecordDecoder* Decoder() const override { return nullptr; }
  // A line of the header counted here, or one of a block, at most as many
  // as asked for.
  std::uint64_t MostPoints(std::uint64_t records) const override { return block_lines_.value_or(records); }
  bool AtEnd() const override { return ended_; }
  std::uint64_t Records() const override { return header_read_; }
  std::string Error() const override { return error_; }
  std::vector<std::string> SummaryLines() const override { return {}; }

 private:
  // Lines of the header, a line at a time, so that it ends where the header does.
  Result ReadHeader(std::vector<char>& records, std::size_t max_bytes, std::size_t max_points) {
    std::size_t bytes = 0;  // of the lines, without their line ends
    for (std::size_t taken = 0; bytes < max_bytes && taken < max_points && header_read_ < header_lines_; ++taken) {
      std::string_view line;
      LineReader::Result result;
      try {
        result = lines_.Next(line);
      } catch (const std::bad_alloc&) {
        return Ended(Result::kTooLong);
      }
      if (result != LineReader::Result::kLine) return Ended(Of(result));
      // The memory that runs out as the records take the line is the run's.
      records.insert(records.end(), line.begin(), line.end());
      records.push_back('\n');
      bytes += line.size();
      ++header_read_;
    }
    return Result::kPoints;
  }

  Result ReadBlock(std::vector<char>& records, std::size_t max_bytes, std::size_t max_points) {
    block_lines_ = max_points;
    // Room for a whole block, taken before the reading: while reading only
    // a line longer than a block asks for more (the LF of a CR LF may follow
    // the last byte).
    records.reserve(max_bytes + 1);
    std::optional<LineReader::Result> result;
    try {
      result = lines_.NextBlock(records, max_bytes, max_points);
    } catch (const std::bad_alloc&) {
      // A line longer than a block, too long to hold.
    }
    if (!result || *result != LineReader::Result::kLine) {
      records.clear();  // a part of a line
      return Ended(result ? Of(*result) : Result::kTooLong);
    }
    // Nothing after a Ctrl-Z that ends the data is read; the block's
    // composing finds where it does.
    ended_ = lines_.AtEnd() || EndsData({records.data(), records.size()});
    return Result::kPoints;
  }

  Result Ended(Result result) {
    ended_ = true;
    if (result == Result::kReadFailed) error_ = file_.Error();
    return result;
  }

  static Result Of(LineReader::Result result) {
    switch (result) {
      case LineReader::Result::kError: return Result::kReadFailed;
      case LineReader::Result::kStopped: return Result::kStopped;
      case LineReader::Result::kLine:
      case LineReader::Result::kEnd: break;
    }
    return Result::kEnd;
  }

  InputFile& file_;
  LineReader lines_;
  const std::uint64_t header_lines_;
  std::uint64_t header_read_ = 0;             // lines of the header given so far
  std::optional<std::uint64_t> block_lines_;  // the most lines the last block asked for
  bool ended_ = false;
  std::string error_;
};

}  // namespace

std::unique_ptr<PointReader> MakeTextReader(InputFile& file, const ReadSettings& settings) {
  return std::make_unique<TextReader>(file, settings);
}

}  // namespace ptconv
