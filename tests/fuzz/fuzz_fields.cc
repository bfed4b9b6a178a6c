// Field cutting and both number readings on any line: the fields put
// together again give the line; the one-pass field reading cuts and reads
// each field as the cut and the reading do; a valid real text reads as the
// correctly rounded double, and that double is written exactly by the
// fixed-decimal rule.
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "convert/text_rules.h"
#include "references.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

// The reading by the library alone, for a text the syntax accepted.
void CheckReal(std::string_view field) {
  const ptconv::RealReading reading = ptconv::ReadReal(field);
  if (reading.status != ptconv::RealReading::Status::kValid) return;
  std::string_view text = field.substr(0, field.find('\0'));
  text.remove_prefix(text.find_first_not_of(' '));
  const bool negative = text[0] == '-';
  if (text[0] == '-' || text[0] == '+') text.remove_prefix(1);
  double expected = 0;
  if (text.find_first_of("123456789") < text.find_first_of("eE")) {
    const auto result = std::from_chars(text.data(), text.data() + text.size(), expected);
    Check(result.ptr == text.data() + text.size());
    if (result.ec == std::errc::result_out_of_range) expected = 0;
  }
  Check(std::fabs(reading.value) == expected && std::signbit(reading.value) == negative);
  for (const int decimals : {6, 3}) {
    Check(ptconv::FormatFixed(decimals, reading.value) == ptconv::testing::ReferenceFixed(decimals, reading.value));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string line(reinterpret_cast<const char*>(data), size);
  const auto fields = ptconv::SplitFields(line);
  std::string joined;
  std::size_t separators = 0;
  for (const char c : line) separators += c == ',' || c == ' ' || c == '\t';
  Check(line.empty() ? fields.empty() : fields.size() == separators + 1);
  const char* field = line.data();
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (i > 0) joined += line[joined.size()];
    joined += fields[i];
    ptconv::RealReading reading{};
    const char* const field_end = ptconv::ReadRealField(field, line.data() + line.size(), reading);
    const ptconv::RealReading expected = ptconv::ReadReal(fields[i]);
    Check(field_end == field + fields[i].size() && reading.status == expected.status &&
          std::memcmp(&reading.value, &expected.value, sizeof reading.value) == 0);
    field = field_end + 1;
    ptconv::ParseIntField(fields[i]);
    CheckReal(fields[i]);
  }
  Check(joined == line);
  return 0;
}
