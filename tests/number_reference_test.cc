// FormatFixed and ReadReal against slow references written independently
// here, WriteShortest against the library's, and the labels of DXF against
// FormatFixed, on many random and adversarial values.
#include <gtest/gtest.h>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "convert/text_rules.h"
#include "convert/write/dxf_writer.h"
#include "references.h"

namespace ptconv {
namespace {

using testing::ReferenceFixed;

// Besides the coordinates' 6 and the radius' 3, the label may have these: a
// value takes one of them in turn.
constexpr int kOtherDecimals[] = {0, 1, 2, 4, 5};

// The rules' own examples: 0.0078125 at 6 places gives 0.007813, a value past a size gives an
// exponent form at 3 places (2.5e18 as 2.5E018), a large value shows the stored double's digits, a
// negative value that rounds to zero at 6 places loses its sign, and -0.5 at 0 places rounds away
// from zero to -1.
TEST(ReferenceFixed, AgreesWithTheRulesExamples) {
  EXPECT_EQ(ReferenceFixed(6, 0.0078125), "0.007813");
  EXPECT_EQ(ReferenceFixed(6, 829.2090465), "829.209046");
  EXPECT_EQ(ReferenceFixed(6, 123456789012345.678), "123456789012345.672000");
  EXPECT_EQ(ReferenceFixed(3, 2.5e18), "2.5E018");
  EXPECT_EQ(ReferenceFixed(6, -0.0000001), "0.000000");
  EXPECT_EQ(ReferenceFixed(6, 9.9999996), "10.000000");
  EXPECT_EQ(ReferenceFixed(0, -0.5), "-1");
  EXPECT_EQ(ReferenceFixed(0, -0.4), "0");
}

// Every mismatch is counted, but only the first ten are reported, so a systematic error cannot
// flood the log; the final check still fails the test.
TEST(FormatFixed, MatchesTheExactDecimalReferenceOnAMillionDoubles) {
  int mismatches = 0;
  testing::AdversarialDoubles doubles(42);
  for (int i = 0; i < 1'000'000; ++i) {
    const double value = doubles.Next();
    // Each value is tried at 6 and 3 places and at one of kOtherDecimals, chosen in turn by i % 5,
    // so all five come up evenly.
    for (const int decimals : {6, 3, kOtherDecimals[i % 5]}) {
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
    for (const int decimals : {6, 3, kOtherDecimals[i % 5]}) {
      const char* fast_end = detail::FormatFixedFast(fast, decimals, value);
      // The fast way may decline with nullptr; then there is nothing to compare, and only the
      // values it answers are checked against the exact way.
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

TEST(WriteShortest, IsTheLibrarysShortestTextOnAMillionDoublesWhateverThePlacesGuessed) {
  int mismatches = 0;
  testing::AdversarialDoubles doubles(11);
  std::mt19937 guesses(5);
  for (int i = 0; i < 1'000'000; ++i) {
    const double value = doubles.Next();
    char expected[64];
    // std::to_chars with no format gives the shortest text that reads back as the same double,
    // which is what WriteShortest must match.
    const std::string_view shortest(expected, std::to_chars(expected, expected + sizeof expected, value).ptr - expected);
    char text[kShortestRoom];
    // The starting guess runs from -2 to 18; whatever it is, WriteShortest must set `places` to
    // what it wrote.
    int places = static_cast<int>(guesses() % 21) - 2;
    const std::string_view written(text, WriteShortest(text, value, places) - text);
    const std::size_t point = written.find('.');
    // Places written are -1 for an exponent form, 0 with no point, and otherwise the digits after
    // the point, so "1.25" gives 2.
    const int places_written = written.find('e') != std::string_view::npos ? -1
                               : point == std::string_view::npos           ? 0
                                                                           : static_cast<int>(written.size() - point - 1);
    if ((written != shortest || places != places_written) && ++mismatches <= 10) {
      ADD_FAILURE() << std::hexfloat << value << ": " << written << " (" << places << " places) instead of " << shortest;
    }
  }
  EXPECT_EQ(mismatches, 0);
}

TEST(WriteLabel, IsTheFixedDecimalRuleOnAMillionDoubles) {
  int mismatches = 0;
  testing::AdversarialDoubles doubles(13);
  for (int i = 0; i < 1'000'000; ++i) {
    const double z = doubles.Next();
    char shortest[kShortestRoom];
    // One shortest text, made from a starting guess of 3, serves all three decimal counts, as
    // WriteLabel takes it with its length and places.
    int places = 3;
    const char* const end = WriteShortest(shortest, z, places);
    for (const int decimals : {6, 3, 1}) {
      char label[kShortestRoom];
      const std::string_view written(
          label, WriteLabel(label, z, decimals, shortest, static_cast<std::size_t>(end - shortest), places) - label);
      if (written != FormatFixed(decimals, z) && ++mismatches <= 10) {
        ADD_FAILURE() << std::hexfloat << z << " with " << decimals << ": " << written;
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
  // Usually fewer than 12 digits; a quarter of the time up to 39, past a double's precision.
  digits(random() % (random() % 4 == 0 ? 40 : 12));
  if (random() % 2) {
    text += '.';
    digits(random() % (random() % 4 == 0 ? 40 : 8));
  }
  if (random() % 3 == 0) {
    text += random() % 2 ? 'e' : 'E';
    if (random() % 2) text += random() % 2 ? '-' : '+';
    // Exponents below 30, or half the time below 400, so overflow and underflow to zero both
    // occur.
    text += std::to_string(random() % (random() % 2 ? 30 : 400));
  }
  return text;
}

// The correctly rounded reading of a valid text with at least one mantissa
// digit, by a reader that ReadReal does not use: glibc's strtod (the C
// locale, as a program starts), elsewhere the library's from_chars.
RealReading ReferenceReading(const std::string& text) {
#if defined(__GLIBC__)
  // strtod sets errno only on a range error, so it is cleared first.
  errno = 0;
  const double value = std::strtod(text.c_str(), nullptr);
  // ERANGE with a finite result is an underflow, which falls through as a valid, possibly zero,
  // value.
  if (errno == ERANGE && std::isinf(value)) return {RealReading::Status::kOverflow, 0.0};
  // strtod rounds a value just above the largest double down to it; by the
  // rules that is an overflow, told by the wider long double.
  if (std::fabs(value) == std::numeric_limits<double>::max() &&
      std::fabs(std::strtold(text.c_str(), nullptr)) > std::numeric_limits<double>::max()) {
    return {RealReading::Status::kOverflow, 0.0};
  }
  return {RealReading::Status::kValid, value};
#else
  std::string_view body = text;
  // from_chars takes neither leading blanks nor a '+', so both are removed and the sign is applied
  // afterwards, keeping -0.0.
  body.remove_prefix(std::min(body.find_first_not_of(' '), body.size()));
  const bool negative = body[0] == '-';
  if (body[0] == '-' || body[0] == '+') body.remove_prefix(1);
  double value = 0;
  if (std::from_chars(body.data(), body.data() + body.size(), value).ec == std::errc::result_out_of_range) {
    // Out of range here means underflow when the long double reading is below 1, giving a signed
    // zero, and overflow otherwise.
    const bool tiny = std::strtold(std::string(body).c_str(), nullptr) < 1;
    return tiny ? RealReading{RealReading::Status::kValid, negative ? -0.0 : 0.0}
                : RealReading{RealReading::Status::kOverflow, 0.0};
  }
  return {RealReading::Status::kValid, negative ? -value : value};
#endif
}

TEST(ReadReal, MatchesAnIndependentCorrectlyRoundedReadingOnRandomTexts) {
  std::mt19937_64 random(3);
  int mismatches = 0;
  for (int i = 0; i < 1'000'000; ++i) {
    const std::string text = RandomRealText(random);
    const std::string_view body = std::string_view(text).substr(std::min(text.find_first_not_of(" +-"), text.size()));
    // With no digit at all, find_first_of returns npos, which is never less than the position of
    // an exponent mark, so such texts are skipped too.
    if (body.find_first_of("0123456789") >= body.find_first_of("eE")) continue;  // no mantissa digit: the tables
    const RealReading reading = ReadReal(text);
    const RealReading expected = ReferenceReading(text);
    // The sign bits are compared as well, since -0.0 == 0.0 would hide a lost sign.
    if (reading.status != expected.status || reading.value != expected.value ||
        std::signbit(reading.value) != std::signbit(expected.value)) {
      if (++mismatches <= 10) ADD_FAILURE() << text << ": " << reading.value << " instead of " << expected.value;
    }
  }
  EXPECT_EQ(mismatches, 0);
}

}  // namespace
}  // namespace ptconv
