#include "convert/read/sima_reader.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "convert/read/line_reader.h"
#include "convert/text_rules.h"

namespace ptconv {
namespace {

// The reader works on the bytes of the Shift_JIS text. A two-byte character
// has a lead byte of 0x81-0x9F or 0xE0-0xFC and a trail byte of 0x40-0xFC,
// so neither byte is ever a comma (0x2C), a blank (0x20, 0x09) or a line end:
// cutting at commas and trimming blanks on bytes cuts between characters.
// A trail byte may be 0x5C, the byte of '\' (ソ is 83 5C, 表 is 95 5C); it
// escapes nothing here, so a name that ends in one still ends at its comma.
// The bytes of UTF-8 beyond ASCII are all 0x80 or more, so a file saved as
// UTF-8, or as UTF-16 and decoded to UTF-8, is cut the same way.
constexpr char kSeparator = ',';

// Fields 1 to 6 of an A01 record: its type, point number, point name, X, Y, Z.
constexpr std::size_t kPointFields = 6;
// The indices of the name and of X, Y and Z among them.
constexpr std::size_t kNameField = 2;
constexpr std::array<std::size_t, 3> kCoordinateFields = {3, 4, 5};

// Writes the first fields of `line`, cut at commas, into `first`; returns
// how many of them the line has, at most first.size().
std::size_t CutAtCommas(std::string_view line, std::span<std::string_view> first) {
  std::size_t count = 0;
  for (;;) {
    const std::size_t comma = line.find(kSeparator);
    first[count++] = line.substr(0, comma);
    if (comma == std::string_view::npos || count == first.size()) return count;
    line.remove_prefix(comma + 1);
  }
}

std::string_view TrimBlanks(std::string_view text) {
  constexpr std::string_view kBlanks = " \t";
  const std::size_t begin = text.find_first_not_of(kBlanks);
  if (begin == std::string_view::npos) return {};
  return text.substr(begin, text.find_last_not_of(kBlanks) + 1 - begin);
}

// A kind of A01 record that is passed over: how many, and the first's line.
struct PassedOver {
  std::uint64_t count = 0;
  std::uint64_t first_line = 0;

  void Add(std::uint64_t line) {
    if (count++ == 0) first_line = line;
  }
};

class SimaReader final : public PointReader {
 public:
  SimaReader(InputFile& file, std::size_t block_size, bool names)
      : file_(file), lines_(file, nullptr, block_size, LineReader::Utf16::kUtf8), decoder_(names) {}

  Result Read(std::vector<SourcePoint>& points, std::size_t max) override { return ReadPoints(points, nullptr, max); }
  Result ReadNamed(std::vector<SourcePoint>& points, PointNames& names, std::size_t max) override {
    return ReadPoints(points, &names, max);
  }

  // Its points, and with the names asked for their names, decoded here.
  Result ReadRecords(std::vector<char>& records, std::size_t, std::size_t max_points) override {
    points_.clear();
    names_.Clear();
    const Result result = ReadPoints(points_, decoder_.Named() ? &names_ : nullptr, max_points);
    decoder_.Append(points_, decoder_.Named() ? &names_ : nullptr, records);
    return result;
  }
  const RecordDecoder* Decoder() const override { return &decoder_; }
  // Its records are its points.
  std::uint64_t MostPoints(std::uint64_t) const override { return points_.size(); }

  std::uint64_t Records() const override { return line_number_; }

  std::string Error() const override { return error_; }

  std::vector<std::string> SummaryLines() const override {
    // An input that gives nothing at all says why: it may be no SIMA file.
    if (at_end_ && !seen_point_record_) return {"SIMA: no A01 record in the file"};
    return {};
  }

  SkippedRecords Skipped() const override {
    SkippedRecords skipped{too_few_fields_.count + not_a_number_.count + without_z_.count, {}};
    AddSummaryLine(skipped.lines, too_few_fields_, "with fewer than five fields");
    AddSummaryLine(skipped.lines, not_a_number_, "whose X, Y or Z is no number");
    AddSummaryLine(skipped.lines, without_z_, "without Z");
    return skipped;
  }

 private:
  enum class RecordResult { kPoint, kNoPoint, kOverflow };

  // Read, and with `names` ReadNamed.
  Result ReadPoints(std::vector<SourcePoint>& points, PointNames* names, std::size_t max) {
    const std::size_t size_before = points.size();
    const std::size_t names_before = names != nullptr ? names->Size() : 0;
    // A call that fails appends nothing.
    const auto failed = [&](Result result) {
      points.resize(size_before);
      if (names != nullptr) names->Resize(names_before);
      return result;
    };
    std::size_t appended = 0;
    while (appended < max) {
      std::string_view line;
      const LineReader::Result next = lines_.Next(line);
      if (next == LineReader::Result::kError) {
        error_ = file_.Error();
        return failed(Result::kReadFailed);
      }
      if (next == LineReader::Result::kEnd) {
        at_end_ = true;
        break;
      }
      ++line_number_;
      switch (ReadRecord(line, points, names)) {
        case RecordResult::kPoint: ++appended; break;
        case RecordResult::kNoPoint: break;
        case RecordResult::kOverflow: return failed(Result::kBadFormat);
      }
    }
    return appended > 0 ? Result::kPoints : Result::kEnd;
  }

  RecordResult ReadRecord(std::string_view line, std::vector<SourcePoint>& points, PointNames* names) {
    std::array<std::string_view, kPointFields> fields;
    const std::size_t count = CutAtCommas(line, fields);
    if (TrimBlanks(fields[0]) != "A01") return RecordResult::kNoPoint;
    seen_point_record_ = true;

    // A number too large to hold fails the file even in a record that is
    // passed over: a value that cannot be represented is never dropped quietly.
    std::array<RealReading, 3> readings{};
    std::array<bool, 3> blank{};
    for (std::size_t axis = 0; axis < 3; ++axis) {
      const std::size_t field = kCoordinateFields[axis];
      const std::string_view text = field < count ? TrimBlanks(fields[field]) : std::string_view();
      blank[axis] = text.empty();
      readings[axis] = blank[axis] ? RealReading{RealReading::Status::kInvalid, 0} : ReadReal(text);
      if (readings[axis].status == RealReading::Status::kOverflow) {
        error_ = "SIMA: line " + WriteInteger(static_cast<std::int64_t>(line_number_)) + ": " + "XYZ"[axis] +
                 " lies beyond the range of a double";
        return RecordResult::kOverflow;
      }
    }
    const auto valid = [&](std::size_t axis) { return readings[axis].status == RealReading::Status::kValid; };
    if (count <= kCoordinateFields[1]) {
      too_few_fields_.Add(line_number_);
    } else if (!valid(0) || !valid(1) || (!blank[2] && !valid(2))) {
      not_a_number_.Add(line_number_);
    } else if (blank[2]) {
      without_z_.Add(line_number_);
    } else {
      points.push_back({readings[0].value, readings[1].value, readings[2].value, kNoColour, {}, line_number_});
      if (names != nullptr) names->Add(TrimBlanks(fields[kNameField]));
      return RecordResult::kPoint;
    }
    return RecordResult::kNoPoint;
  }

  static void AddSummaryLine(std::vector<std::string>& lines, const PassedOver& skipped, std::string_view what) {
    if (skipped.count == 0) return;
    const bool one = skipped.count == 1;
    lines.push_back("SIMA: " + WriteInteger(static_cast<std::int64_t>(skipped.count)) +
                    (one ? " A01 record " : " A01 records ") + std::string(what) + " skipped, " +
                    (one ? "in line " : "the first in line ") +
                    WriteInteger(static_cast<std::int64_t>(skipped.first_line)));
  }

  InputFile& file_;
  LineReader lines_;
  std::uint64_t line_number_ = 0;  // of the last line read
  std::string error_;
  bool at_end_ = false;
  bool seen_point_record_ = false;
  PassedOver too_few_fields_, not_a_number_, without_z_;
  const PointRecords decoder_;
  std::vector<SourcePoint> points_;  // of a call of ReadRecords
  PointNames names_;
};

}  // namespace

std::unique_ptr<PointReader> MakeSimaReader(InputFile& file, bool names) {
  return std::make_unique<SimaReader>(file, LineReader::kBlockSize, names);
}

namespace detail {
std::unique_ptr<PointReader> MakeSimaReader(InputFile& file, std::size_t block_size) {
  return std::make_unique<SimaReader>(file, block_size, false);
}
}  // namespace detail

}  // namespace ptconv
