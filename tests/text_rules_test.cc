#include "convert/text_rules.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace ptconv {
namespace {

using namespace std::string_literals;

std::string Fields(std::string_view line) {
  std::string shown;
  for (std::string_view field : SplitFields(line)) {
    shown += '[';
    shown += field;
    shown += ']';
  }
  return shown;
}

TEST(SplitFields, CutsAtEveryCommaBlankAndTabWithoutMerging) {
  EXPECT_EQ(Fields("a,b,c"), "[a][b][c]");
  EXPECT_EQ(Fields("a, b, c"), "[a][][b][][c]");
  EXPECT_EQ(Fields("a  b"), "[a][][b]");
  EXPECT_EQ(Fields(",a,b"), "[][a][b]");
  EXPECT_EQ(Fields("a,b,"), "[a][b][]");
  EXPECT_EQ(Fields("a,b,,"), "[a][b][][]");
  EXPECT_EQ(Fields(""), "");
  EXPECT_EQ(Fields("   "), "[][][][]");
  EXPECT_EQ(Fields("abc"), "[abc]");
  EXPECT_EQ(Fields("a,\tb,c d"), "[a][][b][c][d]");
  EXPECT_EQ(Fields("a\tb,c d"), "[a][b][c][d]");
  EXPECT_EQ(Fields("\"a,b\""), "[\"a][b\"]");              // quotes mean nothing
  EXPECT_EQ(Fields("a\xE3\x80\x80" "b"), "[a\xE3\x80\x80" "b]");  // U+3000 is no separator
  EXPECT_EQ(Fields("a\xEF\xBC\x8C" "b"), "[a\xEF\xBC\x8C" "b]");  // nor U+FF0C
  EXPECT_EQ(Fields("a\0b,c"s), "[a\0b][c]"s);               // NUL is an ordinary byte here
}

TEST(SplitFields, FillsOnlyTheFirstFieldsButCountsAll) {
  std::string_view first[2];
  EXPECT_EQ(SplitFields("1,2,3,4", first), 4u);
  EXPECT_EQ(first[0], "1");
  EXPECT_EQ(first[1], "2");
}

struct IntCase {
  std::string text;
  std::int32_t value;
};

TEST(ParseIntField, ReadsTheIntegerSyntaxAndGivesZeroForAnythingElse) {
  const std::vector<IntCase> cases = {
      {"255", 255}, {"  255", 255}, {"+255", 255}, {"0255", 255},
      {"$FF", 255}, {"0xff", 255}, {"x0FF", 255}, {"XFF", 255}, {"0XfF", 255},
      {"-0", 0}, {"-1", -1}, {"-$FF", -255},
      {"255 ", 0}, {"255.0", 0}, {"2.5e2", 0}, {"1,5", 0}, {"\t255", 0},
      {"2147483647", 2147483647}, {"2147483648", 0}, {"-2147483648", INT32_MIN}, {"-2147483649", 0},
      {"00000000000000000002147483647", 2147483647},  // leading zeros never overflow
      {"$FFFFFFFF", -1}, {"$80000000", INT32_MIN}, {"-$80000000", INT32_MIN},
      {"$000000000FF", 255}, {"$100000000", 0},
      {"", 0}, {"   ", 0}, {"+", 0}, {"-", 0}, {"$", 0}, {"0x", 0}, {"$-1", 0}, {"+-1", 0}, {"$G", 0},
      {"12\0" "34"s, 12},  // NUL ends the text
      {"\xEF\xBC\x91", 0},  // a full-width digit is no digit
  };
  for (const IntCase& c : cases) EXPECT_EQ(ParseIntField(c.text), c.value) << "text: " << c.text;
  EXPECT_FALSE(ReadInteger("x").has_value());
  EXPECT_EQ(ReadInteger("-0"), 0);
}

struct RealCase {
  std::string text;
  double value;
};

// The exact decimal digits of the largest finite double.
const std::string kLargestDouble =
    "17976931348623157081452742373170435679807056752584499659891747680315726078002853876058955863276687817154045895"
    "35143824642343213268894641827684675467035375169860499105765512820762454900903893289440758685084551339423045832"
    "36903222948165808559332123348274797826204144723168738177180919299881250404026184124858368";

TEST(ParseFloatField, ReadsTheRealNumberSyntaxAndGivesZeroForAnythingElse) {
  const std::vector<RealCase> cases = {
      {"2", 2}, {"  2", 2}, {"+2", 2}, {"2.", 2}, {"002", 2}, {"-2", -2},
      {".5", 0.5}, {"-.5", -0.5}, {"5.e1", 50},
      {"1.25e-2", 0.0125}, {"1.25E-2", 0.0125}, {"1.25e+2", 125},
      {".", 0}, {"e5", 0}, {".e5", 0}, {"-.", 0},
      {"2 ", 0}, {"2x", 0}, {"1,5", 0}, {"1.5.3", 0}, {"abc", 0}, {"+", 0}, {"-", 0}, {" - ", 0},
      {"1e", 0}, {"1e+", 0}, {"1e+-2", 0}, {"--1", 0}, {"0x10", 0}, {"INF", 0}, {"nan", 0}, {"infinity", 0},
      {"\t2", 0}, {"   ", 0}, {"", 0}, {"\xE3\x80\x80" "2", 0}, {"\r2", 0},
      {"1e-400", 0},
      {"0e999999999999999999999", 0},  // zero digits are zero whatever the exponent
      {"1e-99999999999999999999", 0},
      {"4.9406564584124654e-324", 4.9406564584124654e-324},  // the smallest subnormal
      {"2.4703282292062328e-324", 4.9406564584124654e-324},  // just above half of it: rounds up
      {"2.4703282292062327e-324", 0},                          // just below: rounds to zero
      {"1.7976931348623157e308", 1.7976931348623157e308},  // just below the largest double
      {"-1.7976931348623157e308", -1.7976931348623157e308},
      {kLargestDouble, 1.7976931348623157e308},  // the largest double's exact digits
      {"-" + kLargestDouble, -1.7976931348623157e308},
      {kLargestDouble + ".000", 1.7976931348623157e308},
      {"0.00" + kLargestDouble + "e311", 1.7976931348623157e308},
      {"12\0" "34"s, 12},  // NUL ends the text
      // 71947827585 / 10^7 rounded once; rounded to 64 bits first and then
      // to 53, it would come out one unit low.
      {"7194.7827585", 0x1.c1ac862dc6e2bp+12},
      // More than 19 significant digits, correctly rounded: halfway between
      // 1 and its successor, plus a tiny bit, must round up.
      {"1.00000000000000011102230246251565404236316680908203125000000000000001", 1.0000000000000002},
      {"1.00000000000000011102230246251565404236316680908203125", 1.0},  // exact tie: to even
      {"0.000000000000000000000000000000000000000000000000000000000000000001e66", 1},
      {std::string(400, '0') + "1.5", 1.5},
      {"1" + std::string(308, '0'), 1e308},
  };
  for (const RealCase& c : cases) {
    const RealField field = ParseFloatField(c.text);
    EXPECT_FALSE(field.overflow) << "text: " << c.text;
    EXPECT_EQ(field.value, c.value) << "text: " << c.text;
  }
  EXPECT_TRUE(std::signbit(ParseFloatField("-0").value));
}

TEST(ParseFloatField, ReportsOverflowBeyondTheDoubleRange) {
  for (const std::string& text : std::vector<std::string>{
           "1e400", "-1e400", "1.8e308", "179769313486231580793728971405304e276",
           "1e99999999999999999999", "1" + std::string(309, '0'), ".1e310",
           // Above the largest double, though they round to it.
           "1.7976931348623158e308", "-1.7976931348623158e308", "179769313486231580793728971405301e276",
           kLargestDouble + ".0000001", "-" + kLargestDouble + "1e-1", "0.0017976931348623158e311"}) {
    const RealField field = ParseFloatField(text);
    EXPECT_TRUE(field.overflow) << "text: " << text;
    EXPECT_EQ(field.value, 0) << "text: " << text;
  }
  EXPECT_EQ(ReadReal("1e400").status, RealReading::Status::kOverflow);
  EXPECT_EQ(ReadReal("x").status, RealReading::Status::kInvalid);
  EXPECT_EQ(ReadReal("1e-400").status, RealReading::Status::kValid);
}

// Fields read in one pass against the field cut followed by the reading.
TEST(ReadRealField, CutsAndReadsEachFieldAsSplitFieldsThenReadRealDo) {
  for (const std::string& line : std::vector<std::string>{
           "1,2,3", "1, 2, 3", "-1.5\t2e3 +.5", ",,", " ", "1,", "+,-,.", "e5,.e,1e", "1e+,1e-,1e5x",
           "1x,2", "x1 2", "1.5.3 2", "--1,+-1", "0x10,$10", "1e400,1e-400,-0",
           "1\0x,2"s,     // a NUL ends the number, not the field
           "12\0 34"s,    // the blank after the NUL still cuts
           "\0,1"s, "+\0,1"s,
           "\xE3\x80\x80" "2,3",
           "1.00000000000000011102230246251565404236316680908203125000000000000001,2",
           std::string(30, '9') + "e-20 " + std::string(25, '0') + "1.5"}) {
    const std::vector<std::string_view> fields = SplitFields(line);
    const char* const end = line.data() + line.size();
    const char* field = line.data();
    for (std::size_t i = 0; i < fields.size(); ++i) {
      RealReading reading{};
      const char* const field_end = ReadRealField(field, end, reading);
      const RealReading expected = ReadReal(fields[i]);
      EXPECT_EQ(field_end - field, static_cast<std::ptrdiff_t>(fields[i].size())) << line << " field " << i;
      EXPECT_EQ(reading.status, expected.status) << line << " field " << i;
      EXPECT_EQ(reading.value, expected.value) << line << " field " << i;
      EXPECT_EQ(std::signbit(reading.value), std::signbit(expected.value)) << line << " field " << i;
      field = field_end + 1;
    }
  }
}

struct FixedCase {
  double value;
  int decimals;
  std::string text;
};

TEST(FormatFixed, RoundsTheEighteenDigitFormHalfAwayFromZero) {
  const std::vector<FixedCase> cases = {
      {1.5, 6, "1.500000"},
      {-2.75, 6, "-2.750000"},
      {0.5, 3, "0.500"},
      {0.0078125, 6, "0.007813"},  // exact tie in binary: away from zero
      {0.0625, 3, "0.063"},
      {12.3456785, 6, "12.345679"},
      {0.0000315, 6, "0.000032"},
      {0.0000005, 6, "0.000000"},  // the double lies below the half
      {1.0000005, 6, "1.000001"},
      {-0.0000001, 6, "0.000000"},
      {-0.0000006, 6, "-0.000001"},
      {123456789012345.678, 6, "123456789012345.672000"},  // only 18 digits are written
      {999999999999999872.0, 6, "999999999999999872.000000"},
      {1e18, 6, "1E18"},
      {1e18, 3, "1E018"},
      {-1.5e20, 6, "-1.5E20"},
      {2.5e18, 3, "2.5E018"},
      {829.2090465, 6, "829.209046"},  // 829.20904649999999..., exact to 18 digits
      {0x1.c1ac862dc6e2bp+12, 6, "7194.782759"},  // 7194.78275850000050..., the next lower double ...49999...
      {0, 6, "0.000000"},
      {-0.0, 6, "0.000000"},
      {-0.0, 3, "0.000"},
      {-1.25, 6, "-1.250000"},
      {0.001, 3, "0.001"},
      {123456789.5, 6, "123456789.500000"},
      {9.9999995, 6, "9.999999"},  // 9.99999949999999971...
      {9.9999996, 6, "10.000000"},  // the carry runs through every place
      {999999.9999996, 6, "1000000.000000"},
      {0.0005, 3, "0.001"},  // 5.00000000000000010e-4
      {0.0004999, 3, "0.000"},
      {-0.0005, 3, "-0.001"},
      {1.7976931348623157e308, 6, "1.79769313486231571E308"},
      {1.7976931348623157e308, 3, "1.79769313486231571E308"},
      {1e100, 3, "1.00000000000000002E100"},  // the double is 10000000000000000159...
      {4.9406564584124654e-324, 6, "0.000000"},
      {1e17, 6, "100000000000000000.000000"},
      {123456789012345678.0, 3, "123456789012345680.000"},  // 18 digits of 123456789012345677.6...
      {0.1, 6, "0.100000"},
      {2.0 / 3.0, 6, "0.666667"},
      {-2.0 / 3.0, 3, "-0.667"},
  };
  for (const FixedCase& c : cases) {
    EXPECT_EQ(FormatFixed(c.decimals, c.value), c.text) << "value " << c.value << " with " << c.decimals;
  }
}

// The label's Z texts take 0 to 6 decimals by the same rule: values read
// from their decimal texts, near halves of the last place kept.
TEST(FormatFixed, RoundsToFewerDecimalsByTheSameRule) {
  const auto check = [](std::string_view text, int decimals, std::string_view expected) {
    const RealReading reading = ReadReal(text);
    ASSERT_EQ(reading.status, RealReading::Status::kValid) << text;
    EXPECT_EQ(FormatFixed(decimals, reading.value), expected) << text << " with " << decimals;
  };
  check("2.345", 2, "2.35");          // the double, 2.34500000000000019..., lies above the half
  check("2.335", 2, "2.33");          // 2.33499999999999996..., below it
  check("0.125", 2, "0.13");          // on it: away from zero
  check("-0.125", 2, "-0.13");
  check("1000.005", 2, "1000.01");    // 1000.00499999999999545..., on the half to 18 digits
  check("1.0605", 3, "1.061");        // 1.06049999999999999822..., the same
  check("1.005", 2, "1.00");          // 1.00499999999999989..., below to 18 digits too
  check("123456.785", 2, "123456.79");
  check("0.45", 1, "0.5");
  check("0.35", 1, "0.3");
  check("9.95", 1, "9.9");
  check("-0.05", 1, "-0.1");
  check("-0.04", 1, "0.0");           // no sign on a text of zeros
  check("-0.0005", 3, "-0.001");
  check("-0.0004999", 3, "0.000");
  check("2.5", 0, "3");               // no decimal point
  check("-2.5", 0, "-3");
  check("0.5", 0, "1");
  check("99.5", 0, "100");
  check("1234.4999", 0, "1234");
  check("-0.4", 0, "0");
  check("-0", 0, "0");
  check("0", 3, "0.000");
  check("1e18", 0, "1E18");           // from 1e18 on, the exponent form, as for 6 decimals
  check("2.5e18", 2, "2.5E18");
}

TEST(FormatFixed, NeverWritesMoreThanItsLongestText) {
  EXPECT_EQ(FormatFixed(6, -999999999999999872.0).size(), kMaxFixedLength);
  EXPECT_LE(FormatFixed(6, -1.2345678901234567e-300).size(), kMaxFixedLength);
  EXPECT_LE(FormatFixed(3, -1.2345678901234567e300).size(), kMaxFixedLength);
}

TEST(WriteShortest, WritesTheFewestDigitsThatReadBackInTheShorterForm) {
  struct Case {
    double value;
    std::string_view text;
  };
  for (const auto& [value, text] : {
           Case{0, "0"},
           Case{-0.0, "-0"},
           Case{3, "3"},
           Case{0.5, "0.5"},
           Case{12345.678, "12345.678"},
           Case{-42186.675, "-42186.675"},  // ×100 lies on a half
           Case{12345.678 + 1, "12346.678"},
           Case{0.1 + 0.2, "0.30000000000000004"},
           Case{10000, "10000"},       // as long as 1e+04: the fixed form
           Case{100000, "1e+05"},      // shorter than 100000
           Case{0.001, "0.001"},   // as long as 1e-03
           Case{0.0001, "1e-04"},  // shorter than 0.0001
           Case{1.5e-7, "1.5e-07"},
           Case{1e18, "1e+18"},
           Case{4503599627370495.5, "4503599627370495.5"},
           Case{9007199254740993.0, "9007199254740992"},
           Case{1.7976931348623157e308, "1.7976931348623157e+308"},
           Case{-2.2250738585072014e-308, "-2.2250738585072014e-308"},
           Case{4.9406564584124654e-324, "5e-324"},
       }) {
    EXPECT_EQ(WriteShortest(value), text) << text;
  }
  EXPECT_EQ(WriteShortest(-2.2250738585072014e-308).size(), kMaxShortestLength);
}

TEST(WriteInteger, WritesPlainDecimal) {
  EXPECT_EQ(WriteInteger(0), "0");
  EXPECT_EQ(WriteInteger(255), "255");
  EXPECT_EQ(WriteInteger(16777215), "16777215");
  EXPECT_EQ(WriteInteger(-2147483648LL), "-2147483648");
  EXPECT_EQ(WriteInteger(4294967296LL), "4294967296");
}

}  // namespace
}  // namespace ptconv
