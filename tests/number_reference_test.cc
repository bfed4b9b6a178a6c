// FormatFixed and ReadReal against slow references written independently
// here, on many random and adversarial values.
#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "convert/text_rules.h"
#include "references.h"

namespace ptconv {
namespace {

using testing::ReferenceFixed;

TEST(ReferenceFixed, AgreesWithTheRulesExamples) {
  EXPECT_EQ(ReferenceFixed(6, 0.0078125), "0.007813");
  EXPECT_EQ(ReferenceFixed(6, 829.2090465), "829.209046");
  EXPECT_EQ(ReferenceFixed(6, 123456789012345.678), "123456789012345.672000");
  EXPECT_EQ(ReferenceFixed(3, 2.5e18), "2.5E018");
  EXPECT_EQ(ReferenceFixed(6, -0.0000001), "0.000000");
  EXPECT_EQ(ReferenceFixed(6, 9.9999996), "10.000000");
}

TEST(FormatFixed, MatchesTheExactDecimalReferenceOnAMillionDoubles) {
  int mismatches = 0;
  testing::AdversarialDoubles doubles(42);
  for (int i = 0; i < 1'000'000; ++i) {
    const double value = doubles.Next();
    for (const int decimals : {6, 3}) {
      const std::string text = FormatFixed(decimals, value);
      if (text != ReferenceFixed(decimals, value) && ++mismatches <= 10) {
        ADD_FAILURE() << "value " << FormatFixed(6, value) << " (bits " << std::hexfloat << value << ") with "
                      << decimals << ": " << text << " instead of " << ReferenceFixed(decimals, value);
      }
    }
  }
  EXPECT_EQ(mismatches, 0);
}

TEST(FormatFixed, FastWayAgreesWithTheExactWayWhereverItAnswers) {
  char fast[kMaxFixedLength], exact[kMaxFixedLength];
  int mismatches = 0;
  testing::AdversarialDoubles doubles(7);
  for (int i = 0; i < 2'000'000; ++i) {
    const double value = doubles.Next();
    for (const int decimals : {6, 3}) {
      const char* fast_end = detail::FormatFixedFast(fast, decimals, value);
      if (fast_end == nullptr) continue;
      const char* exact_end = detail::FormatFixedExact(exact, decimals, value);
      if (std::string_view(fast, fast_end - fast) != std::string_view(exact, exact_end - exact) && ++mismatches <= 10) {
        ADD_FAILURE() << std::hexfloat << value << " with " << decimals << ": " << std::string_view(fast, fast_end - fast)
                      << " instead of " << std::string_view(exact, exact_end - exact);
      }
    }
  }
  EXPECT_EQ(mismatches, 0);
}

// Random real texts: signs, leading blanks and zeros, points anywhere, long
// digit strings, exponents from tiny to huge.
std::string RandomRealText(std::mt19937_64& random) {
  std::string text;
  if (random() % 8 == 0) text += "  ";
  if (random() % 3 == 0) text += random() % 2 ? '-' : '+';
  const auto digits = [&](std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) text += static_cast<char>('0' + random() % 10);
  };
  if (random() % 4 == 0) text += std::string(random() % 5, '0');
  digits(random() % (random() % 4 == 0 ? 40 : 12));
  if (random() % 2) {
    text += '.';
    digits(random() % (random() % 4 == 0 ? 40 : 8));
  }
  if (random() % 3 == 0) {
    text += random() % 2 ? 'e' : 'E';
    if (random() % 2) text += random() % 2 ? '-' : '+';
    text += std::to_string(random() % (random() % 2 ? 30 : 400));
  }
  return text;
}

TEST(ReadReal, MatchesTheCorrectlyRoundedReadingOnRandomTexts) {
  std::mt19937_64 random(3);
  int mismatches = 0;
  for (int i = 0; i < 1'000'000; ++i) {
    const std::string text = RandomRealText(random);
    // The reference: the library's own reading, after the sign and blanks.
    std::string_view body = text;
    body.remove_prefix(std::min(body.find_first_not_of(' '), body.size()));
    const bool negative = !body.empty() && body[0] == '-';
    if (!body.empty() && (body[0] == '-' || body[0] == '+')) body.remove_prefix(1);
    const bool has_digit = body.find_first_of("0123456789") < body.find_first_of("eE");
    const RealReading reading = ReadReal(text);
    double expected = 0;
    RealReading::Status status = RealReading::Status::kValid;
    if (has_digit) {
      const auto result = std::from_chars(body.data(), body.data() + body.size(), expected);
      if (result.ec == std::errc::result_out_of_range) {
        // Tell overflow from underflow in the wider range of long double.
        const bool tiny = std::strtold(std::string(body).c_str(), nullptr) < 1;
        status = tiny ? RealReading::Status::kValid : RealReading::Status::kOverflow;
        expected = 0;
      }
    } else if (body.find_first_of("eE") == std::string_view::npos && body != "." && !body.empty()) {
      continue;  // no digit: covered by the syntax tables
    }
    if (status == RealReading::Status::kValid && negative) expected = -expected;
    if (body.empty() || body == ".") status = body.empty() ? RealReading::Status::kInvalid : status;
    if (reading.status != status || reading.value != expected) {
      if (++mismatches <= 10) ADD_FAILURE() << text << ": " << reading.value << " instead of " << expected;
    }
  }
  EXPECT_EQ(mismatches, 0);
}

}  // namespace
}  // namespace ptconv
