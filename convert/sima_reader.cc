/*
 * MakeSimaReader ignores the file and hands back a reader that reads nothing: each Read reports
 * kBadFormat, it counts zero records and gives no summary lines.
 */
#include "convert/sima_reader.h"
namespace ptconv {
namespace {
class Unread final : public PointReader {
 public:
  // The output vector and count are left untouched, whatever is passed.
  Result Read(std::vector<SourcePoint>&, std::size_t) override { return Result::kBadFormat; }
  std::uint64_t Records() const override { return 0; }
  std::string Error() const override { return "not read yet"; }
  std::vector<std::string> SummaryLines() const override { return {}; }
};
}  // namespace
std::unique_ptr<PointReader> MakeSimaReader(InputFile&) { return std::make_unique<Unread>(); }
}  // namespace ptconv
