#include "convert/text_rules.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

#include "convert/byte_scan.h"

namespace ptconv {
namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The powers of ten that are exact doubles.
constexpr double kExactPowersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                        1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

int HexDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string_view UpToNul(std::string_view text) {
  const void* nul = std::memchr(text.data(), '\0', text.size());
  if (nul == nullptr) return text;
  return text.substr(0, static_cast<const char*>(nul) - text.data());
}

// Leading spaces and one sign, as both number syntaxes read them.
struct SignedText {
  bool negative;
  std::string_view rest;
};
SignedText SkipSpacesAndSign(std::string_view text) {
  std::size_t i = text.find_first_not_of(' ');
  if (i == std::string_view::npos) return {false, {}};
  bool negative = false;
  if (text[i] == '+' || text[i] == '-') {
    negative = text[i] == '-';
    ++i;
  }
  return {negative, text.substr(i)};
}

std::optional<std::int32_t> ReadHexDigits(bool negative, std::string_view digits) {
  if (digits.empty()) return std::nullopt;
  std::uint32_t bits = 0;
  for (char c : digits) {
    const int digit = HexDigitValue(c);
    if (digit < 0 || (bits >> 28) != 0) return std::nullopt;
    bits = (bits << 4) | static_cast<std::uint32_t>(digit);
  }
  if (negative) bits = 0u - bits;
  return static_cast<std::int32_t>(bits);
}

std::optional<std::int32_t> ReadDecimalDigits(bool negative, std::string_view digits) {
  if (digits.empty()) return std::nullopt;
  std::int64_t magnitude = 0;
  for (char c : digits) {
    if (!IsDigit(c)) return std::nullopt;
    magnitude = magnitude * 10 + (c - '0');
    if (magnitude > std::int64_t{1} << 31) return std::nullopt;
  }
  const std::int64_t value = negative ? -magnitude : magnitude;
  if (value > INT32_MAX) return std::nullopt;
  return static_cast<std::int32_t>(value);
}

// The magnitude rounded to 18 significant digits: digits[0] stands at 10^exponent.
struct EighteenDigits {
  std::array<char, 18> digits;
  int exponent;
};
EighteenDigits RoundTo18Digits(double magnitude) {
  // "d.ddddddddddddddddde+XXX": to_chars rounds the exact binary value, ties to even.
  char text[32];
  const auto result = std::to_chars(text, text + sizeof text, magnitude, std::chars_format::scientific, 17);
  EighteenDigits form{};
  form.digits[0] = text[0];
  std::memcpy(form.digits.data() + 1, text + 2, 17);
  std::from_chars(text + 20 + (text[20] == '+'), result.ptr, form.exponent);
  return form;
}

// The decimal point and `decimals` digits from `digits`; nothing for none.
char* WriteDecimals(char* out, int decimals, const char* digits) {
  if (decimals == 0) return out;
  *out++ = '.';
  std::memcpy(out, digits, static_cast<std::size_t>(decimals));
  return out + decimals;
}

char* WriteZero(char* out, int decimals) {
  static constexpr char kZeros[] = "000000";
  *out++ = '0';
  return WriteDecimals(out, decimals, kZeros);
}

char* WriteExponentForm(char* out, int decimals, bool negative, const EighteenDigits& form) {
  if (negative) *out++ = '-';
  *out++ = form.digits[0];
  std::size_t last = 17;
  while (last > 0 && form.digits[last] == '0') --last;
  if (last > 0) {
    *out++ = '.';
    std::memcpy(out, form.digits.data() + 1, last);
    out += last;
  }
  *out++ = 'E';
  if (decimals == 3 && form.exponent < 100) {
    *out++ = '0';
    if (form.exponent < 10) *out++ = '0';
  }
  return std::to_chars(out, out + 4, form.exponent).ptr;
}

char* WriteFixedForm(char* out, int decimals, bool negative, const EighteenDigits& form) {
  // The places from 10^top down to 10^-decimals, after one spare place for a carry.
  const int top = form.exponent > 0 ? form.exponent : 0;
  std::array<char, 1 + 18 + 6> buffer;
  buffer.fill('0');
  char* begin = buffer.data() + 1;
  char* const end = begin + top + 1 + decimals;
  const int kept = form.exponent + 1 + decimals;  // how many of the 18 digits survive
  char* const first_place = begin + (top - form.exponent);
  for (int i = 0; i < kept && i < 18; ++i) first_place[i] = form.digits[static_cast<std::size_t>(i)];
  const char first_dropped = kept >= 0 && kept < 18 ? form.digits[static_cast<std::size_t>(kept)] : '0';
  if (first_dropped >= '5') {
    char* place = end - 1;
    while (*place == '9') *place-- = '0';
    ++*place;
    if (place < begin) begin = place;
  }
  char* const integer_end = end - decimals;
  while (begin < integer_end - 1 && *begin == '0') ++begin;
  if (negative && std::any_of(begin, end, [](char c) { return c != '0'; })) *out++ = '-';
  const auto integer_length = static_cast<std::size_t>(integer_end - begin);
  std::memcpy(out, begin, integer_length);
  out += integer_length;
  return WriteDecimals(out, decimals, integer_end);
}

// "00", "01", ... "99": digits are written two at a time.
constexpr std::array<char, 200> kDigitPairs = [] {
  std::array<char, 200> pairs{};
  for (std::size_t i = 0; i < 100; ++i) {
    pairs[2 * i] = static_cast<char>('0' + i / 10);
    pairs[2 * i + 1] = static_cast<char>('0' + i % 10);
  }
  return pairs;
}();

char* WriteDigitPair(char* out, std::uint32_t pair) {
  std::memcpy(out, &kDigitPairs[2 * pair], 2);
  return out + 2;
}

// The number of decimal digits of `value`, 1 for 0, without a loop.
int DecimalDigits(std::uint64_t value) {
  static constexpr std::uint64_t kPowersOfTen[] = {1,
                                                   10,
                                                   100,
                                                   1'000,
                                                   10'000,
                                                   100'000,
                                                   1'000'000,
                                                   10'000'000,
                                                   100'000'000,
                                                   1'000'000'000,
                                                   10'000'000'000,
                                                   100'000'000'000,
                                                   1'000'000'000'000,
                                                   10'000'000'000'000,
                                                   100'000'000'000'000,
                                                   1'000'000'000'000'000,
                                                   10'000'000'000'000'000,
                                                   100'000'000'000'000'000,
                                                   1'000'000'000'000'000'000,
                                                   10'000'000'000'000'000'000u};
  value |= 1;
  // 1233 / 4096 is just above log10(2), so this is floor(log10(value)) or one more.
  const int guess = std::bit_width(value) * 1233 >> 12;
  return guess + (value >= kPowersOfTen[guess] ? 1 : 0);
}

// Plain decimal digits, two at a time from the last.
char* WriteDigits(char* out, std::uint64_t value) {
  char* const end = out + DecimalDigits(value);
  char* place = end;
  for (; value >= 100; value /= 100) place = WriteDigitPair(place - 2, static_cast<std::uint32_t>(value % 100)) - 2;
  if (value >= 10) {
    WriteDigitPair(place - 2, static_cast<std::uint32_t>(value));
  } else {
    place[-1] = static_cast<char>('0' + value);
  }
  return end;
}

constexpr std::uint64_t kPowersOfTenTo6[] = {1, 10, 100, 1'000, 10'000, 100'000, 1'000'000};

// `value`, below 10^kDigits, as exactly kDigits digits, two at a time from
// the first.
template <int kDigits>
char* WriteLeadingZeroDigits(char* out, std::uint32_t value) {
  if constexpr (kDigits == 1) {
    *out = static_cast<char>('0' + value);
    return out + 1;
  } else if constexpr (kDigits == 2) {
    return WriteDigitPair(out, value);
  } else {
    constexpr auto kRest = static_cast<std::uint32_t>(kPowersOfTenTo6[kDigits - 2]);
    return WriteLeadingZeroDigits<kDigits - 2>(WriteDigitPair(out, value / kRest), value % kRest);
  }
}

// Writes rounded / 10^kDecimals with exactly kDecimals decimals (none and no
// point for 0); the constant divisors become multiplications.
template <int kDecimals>
char* WriteScaledInteger(char* out, std::uint64_t rounded) {
  constexpr std::uint64_t kUnit = kPowersOfTenTo6[kDecimals];
  out = WriteDigits(out, rounded / kUnit);
  if constexpr (kDecimals == 0) {
    return out;
  } else {
    *out++ = '.';
    return WriteLeadingZeroDigits<kDecimals>(out, static_cast<std::uint32_t>(rounded % kUnit));
  }
}

// Whether the decimal `number` (digits with an optional '.') times 10^exponent
// exceeds the largest double, for a number that rounds to it: such a value
// lies in the decade of 1e308, so its significant digits, compared as texts
// with those of the largest double, decide.
bool AboveLargestDouble(std::string_view number, std::int64_t exponent) {
  char largest[400];
  const auto written =
      std::to_chars(largest, largest + sizeof largest, std::numeric_limits<double>::max(), std::chars_format::fixed);
  std::string_view largest_digits(largest, static_cast<std::size_t>(written.ptr - largest));
  std::string digits;
  std::int64_t integer_digits = 0;
  bool after_point = false;
  for (const char c : number) {
    if (c == '.') {
      after_point = true;
    } else if (!digits.empty() || c != '0') {
      digits += c;
      integer_digits += !after_point;
    } else if (after_point) {
      --integer_digits;  // a zero between the point and the first significant digit
    }
  }
  if (integer_digits + exponent != static_cast<std::int64_t>(largest_digits.size())) {
    return integer_digits + exponent > static_cast<std::int64_t>(largest_digits.size());
  }
  const auto without_trailing_zeros = [](std::string_view text) {
    return text.substr(0, text.find_last_not_of('0') + 1);
  };
  return without_trailing_zeros(digits) > without_trailing_zeros(largest_digits);
}

// The first field separator (',', ' ' or TAB) in [begin, end), or end. The
// search often ends at once (an empty field, or a number read up to its
// separator), so the first byte is looked at alone before any scan.
const char* FindSeparator(const char* begin, const char* end) {
  if (begin != end && (*begin == ',' || *begin == ' ' || *begin == '\t')) return begin;
  return detail::FindFirstOf<',', ' ', '\t'>(begin, end);
}

constexpr RealReading kInvalidReal{RealReading::Status::kInvalid, 0.0};

// What the real-number syntax took of a text: its pieces, not yet a value.
struct RealText {
  const char* stop;  // the first byte not taken
  bool valid;        // the syntax holds up to `stop`
  bool negative;
  const char* number;        // where the mantissa begins; the number runs to `stop`
  const char* mantissa_end;  // where the mantissa (digits, '.', digits) ends
  std::size_t digits;        // of the mantissa, leading zeros included
  std::size_t decimals;      // of them after the '.'
  std::uint64_t mantissa;    // their integer, exact for up to 19 digits
  std::int64_t exponent;     // as written, held at 10^9 where larger
};

// Adds the digits from `p` to `mantissa`; returns the first byte that is none.
const char* TakeDigits(const char* p, const char* const end, std::uint64_t& mantissa) {
  for (; p != end; ++p) {
    const unsigned digit = static_cast<unsigned char>(*p) - unsigned{'0'};
    if (digit > 9) break;
    mantissa = mantissa * 10 + digit;
  }
  return p;
}

// The first stage: the real-number syntax from `begin`, leading spaces
// skipped already, up to the first byte that cannot continue it; a NUL byte
// or `end` ends it, and what else may end it is the caller's rule.
[[gnu::always_inline]] inline RealText ScanReal(const char* const begin, const char* const end) {
  RealText text{};
  const char* p = begin;
  if (p != end && (*p == '+' || *p == '-')) text.negative = *p++ == '-';
  text.number = p;
  p = TakeDigits(p, end, text.mantissa);
  const bool has_point = p != end && *p == '.';
  if (has_point) {
    const char* const fraction = ++p;
    p = TakeDigits(p, end, text.mantissa);
    text.decimals = static_cast<std::size_t>(p - fraction);
  }
  text.digits = static_cast<std::size_t>(p - text.number) - has_point;
  text.mantissa_end = p;
  const bool has_exponent = p != end && (*p == 'e' || *p == 'E');
  // Only a digit, '.' or an exponent may follow the sign: a text of a sign
  // alone, or of nothing, is invalid.
  text.valid = p != text.number || has_exponent;
  if (has_exponent) {
    ++p;
    bool negative_exponent = false;
    if (p != end && (*p == '+' || *p == '-')) negative_exponent = *p++ == '-';
    const char* const exponent_digits = p;
    for (; p != end && IsDigit(*p); ++p) {
      if (text.exponent < 1'000'000'000) text.exponent = text.exponent * 10 + (*p - '0');
    }
    text.valid = p != exponent_digits;
    if (negative_exponent) text.exponent = -text.exponent;
  }
  text.stop = p;
  return text;
}

// The second stage's way for what the first cannot take: more than 19
// digits, a mantissa beyond 2^53 or a power of ten beyond 10^22; overflow
// and underflow.
[[gnu::noinline]] RealReading ComputeRealExactly(const RealText& text) {
  const double sign = text.negative ? -1.0 : 1.0;
  const std::string_view mantissa_text(text.number, static_cast<std::size_t>(text.mantissa_end - text.number));
  const std::size_t leading = mantissa_text.find_first_not_of("0.");  // the first nonzero digit
  if (leading == std::string_view::npos) return {RealReading::Status::kValid, sign * 0.0};
  double magnitude = 0;
  const auto result = std::from_chars(text.number, text.stop, magnitude);
  if (result.ec == std::errc::result_out_of_range) {
    // The decade of the leading digit tells overflow from underflow, which
    // lie more than 600 decades apart.
    const std::size_t point = std::min(mantissa_text.find('.'), mantissa_text.size());
    const auto leading_decade = static_cast<std::int64_t>(point) - static_cast<std::int64_t>(leading) -
                                (leading < point ? 1 : 0) + text.exponent;
    if (leading_decade >= 0) return {RealReading::Status::kOverflow, 0.0};
    return {RealReading::Status::kValid, sign * 0.0};
  }
  if (magnitude == std::numeric_limits<double>::max() && AboveLargestDouble(mantissa_text, text.exponent)) {
    return {RealReading::Status::kOverflow, 0.0};
  }
  return {RealReading::Status::kValid, sign * magnitude};
}

// The second stage: the value of a text the first stage took, correctly
// rounded.
[[gnu::always_inline]] inline RealReading ComputeReal(const RealText& text) {
  if (!text.valid) return kInvalidReal;
  if (text.digits <= 19) {
    const double sign = text.negative ? -1.0 : 1.0;
    if (text.mantissa == 0) return {RealReading::Status::kValid, sign * 0.0};
    // The mantissa and the power of ten are exact doubles, so one
    // multiplication or division rounds correctly, where it rounds once to
    // a double (FLT_EVAL_METHOD 0, asserted in the header) and to nearest
    // (the program never sets another rounding mode).
    static_assert(std::numeric_limits<double>::is_iec559 &&
                  std::numeric_limits<double>::round_style == std::round_to_nearest);
    const std::int64_t power = text.exponent - static_cast<std::int64_t>(text.decimals);
    if (text.mantissa <= (std::uint64_t{1} << 53) && power >= -22 && power <= 22) {
      const double value = static_cast<double>(text.mantissa);
      return {RealReading::Status::kValid,
              sign * (power < 0 ? value / kExactPowersOfTen[-power] : value * kExactPowersOfTen[power])};
    }
  }
  return ComputeRealExactly(text);
}

// Whether some whole number m / 10^places reads back as `magnitude`, and
// that m: the whole number nearest to magnitude · 10^places, and exactly one,
// as long as that product lies below 2^52 (a double there is within half a
// unit of its exact product, and its fraction, exact, decides the rounding
// unless it is a half). One division of exact doubles rounds as a correct
// reading of "m e-places" does, so it tells whether m reads back.
enum class Fit { kNo, kYes, kUndecided };
Fit FitsAt(double magnitude, int places, std::uint64_t& m) {
  constexpr double kTwoTo52 = 4503599627370496.0;
  const double scaled = magnitude * kExactPowersOfTen[places];
  if (!(scaled < kTwoTo52)) return Fit::kUndecided;
  // Below 2^52, adding 2^52 rounds to a whole number, to nearest.
  const double nearest = (scaled + kTwoTo52) - kTwoTo52;
  const double off = std::fabs(scaled - nearest);
  // A whole number that reads back lies within half the value's unit,
  // scaled, of the exact product, which lies within half the product's unit
  // of it: within 2^-52 of the product in all. Nearly every product of too
  // few places lies farther from each: no division then.
  if (off > scaled * 0x1p-50) return Fit::kNo;
  if (off == 0.5) {
    // The exact product lies within half a unit of the half, so no whole
    // number reads back where the value's own unit, scaled (at most two of
    // the product's), is that small: below 2^50, a quarter at most.
    return scaled < kTwoTo52 / 4 ? Fit::kNo : Fit::kUndecided;
  }
  m = static_cast<std::uint64_t>(nearest);
  return nearest / kExactPowersOfTen[places] == magnitude ? Fit::kYes : Fit::kNo;
}

// The shortest text of `value` that reads back as it, where it is the fixed
// form with the least places k (0..17) at which a whole number fits
// (FitsAt). Where one fits at k, one fits at k + 1 (ten times it), so the
// least is found from `places`, a guess, up or down (from 0 up where the
// guess is too many to decide); it is left there. The shortest text is then
// that form, or the exponent form of the same digits where that is shorter
// (std::to_chars takes the fixed form on a tie). Null where this does not
// decide: no such k, a half that may read back, or the exponent form
// shorter.
char* WriteShortestFixed(char* out, double value, int& places) {
  const double magnitude = std::fabs(value);
  int k = std::clamp(places, 0, 17);
  std::uint64_t m = 0;
  Fit fit = FitsAt(magnitude, k, m);
  if (fit == Fit::kUndecided && k > 0) {
    // A guess of too many places: from none up.
    k = 0;
    fit = FitsAt(magnitude, k, m);
  }
  if (fit == Fit::kYes) {
    for (std::uint64_t fewer = 0; k > 0; --k, m = fewer) {
      fit = FitsAt(magnitude, k - 1, fewer);
      if (fit == Fit::kUndecided) return nullptr;
      if (fit == Fit::kNo) break;
    }
  } else {
    while (fit == Fit::kNo && k < 17) fit = FitsAt(magnitude, ++k, m);
    if (fit != Fit::kYes) return nullptr;
  }
  places = k;
  const int digits_of_m = DecimalDigits(m);
  const int fixed_length = std::max(digits_of_m - k, 1) + (k > 0 ? 1 + k : 0);
  // With places and a whole part, the exponent form is the longer (the same
  // digits, and "e+00" for the point); without either it may be shorter.
  if (m != 0 && (k == 0 || digits_of_m <= k)) {
    // With places, m ends in a digit other than 0, or fewer places would do.
    int significant = digits_of_m;
    if (k == 0) {
      for (std::uint64_t rest = m; rest % 10 == 0; rest /= 10) --significant;
    }
    const int exponent = digits_of_m - k - 1;
    const int exponent_length = significant + (significant > 1 ? 1 : 0) + 2 + (std::abs(exponent) >= 100 ? 3 : 2);
    if (exponent_length < fixed_length) return nullptr;
  }
  if (std::signbit(value)) *out++ = '-';
  if (k == 0) return WriteDigits(out, m);
  // The places from the last, two at a time and zero-padded, the point, then
  // the whole part: each byte written once, where it goes.
  char* const end = out + fixed_length;
  char* place = end;
  std::uint64_t rest = m;
  int left = k;
  for (; left >= 2; left -= 2, rest /= 100)
    place = WriteDigitPair(place - 2, static_cast<std::uint32_t>(rest % 100)) - 2;
  if (left == 1) {
    *--place = static_cast<char>('0' + rest % 10);
    rest /= 10;
  }
  *--place = '.';
  WriteDigits(out, rest);
  return end;
}

}  // namespace

std::size_t SplitFields(std::string_view line, std::span<std::string_view> first) {
  if (line.empty()) return 0;
  std::size_t count = 0;
  const char* const end = line.data() + line.size();
  for (const char* field = line.data();; ++count) {
    const char* const separator = FindSeparator(field, end);
    if (count < first.size()) first[count] = std::string_view(field, static_cast<std::size_t>(separator - field));
    if (separator == end) return count + 1;
    field = separator + 1;
  }
}

std::vector<std::string_view> SplitFields(std::string_view line) {
  std::vector<std::string_view> fields(SplitFields(line, {}));
  SplitFields(line, fields);
  return fields;
}

std::optional<std::int32_t> ReadInteger(std::string_view text) {
  const auto [negative, rest] = SkipSpacesAndSign(UpToNul(text));
  if (rest.empty()) return std::nullopt;
  if (rest[0] == '$' || rest[0] == 'x' || rest[0] == 'X') return ReadHexDigits(negative, rest.substr(1));
  if (rest.size() >= 2 && rest[0] == '0' && (rest[1] == 'x' || rest[1] == 'X')) {
    return ReadHexDigits(negative, rest.substr(2));
  }
  return ReadDecimalDigits(negative, rest);
}

std::int32_t ParseIntField(std::string_view text) { return ReadInteger(text).value_or(0); }

RealReading ReadReal(std::string_view text) {
  const char* begin = text.data();
  const char* const end = begin + text.size();
  while (begin != end && *begin == ' ') ++begin;
  const RealText number = ScanReal(begin, end);
  if (number.stop != end && *number.stop != '\0') return kInvalidReal;
  return ComputeReal(number);
}

const char* ReadRealField(const char* field, const char* end, RealReading& reading) {
  // A field holds no blank, so it has no leading spaces to skip.
  const RealText number = ScanReal(field, end);
  const char* const field_end = FindSeparator(number.stop, end);
  reading = number.stop != field_end && *number.stop != '\0' ? kInvalidReal : ComputeReal(number);
  return field_end;
}

RealField ParseFloatField(std::string_view text) {
  const RealReading reading = ReadReal(text);
  return {reading.value, reading.status == RealReading::Status::kOverflow};
}

namespace detail {

char* FormatFixedExact(char* out, int decimals, double value) {
  if (value == 0) return WriteZero(out, decimals);
  const EighteenDigits form = RoundTo18Digits(std::fabs(value));
  if (form.exponent >= 18) return WriteExponentForm(out, decimals, value < 0, form);
  return WriteFixedForm(out, decimals, value < 0, form);
}

char* FormatFixedFast(char* out, int decimals, double value) {
#if defined(__SIZEOF_INT128__)
  // The double is m * 2^-s exactly; with 128 bits, value * 10^decimals is
  // q + r / 2^s exactly, with q its integer part.
  std::uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  const int biased_exponent = static_cast<int>((bits >> 52) & 0x7FF);
  const std::uint64_t fraction = bits & ((std::uint64_t{1} << 52) - 1);
  const std::uint64_t m = biased_exponent == 0 ? fraction : fraction | (std::uint64_t{1} << 52);
  const int s = 1075 - (biased_exponent == 0 ? 1 : biased_exponent);
  if (m == 0 || s > 100) return WriteZero(out, decimals);  // below 2^-47: rounds to zero
  // Below 2^-12 (rare for a coordinate) the exact way writes the text.
  if (s <= 0 || s > 64) return nullptr;
  const unsigned __int128 scaled = static_cast<unsigned __int128>(m) * kPowersOfTenTo6[decimals];
  const unsigned __int128 q = scaled >> s;
  if (q >> 63 != 0) return nullptr;
  // The fraction r / 2^s, as a 64-bit fraction f / 2^64: r fits in the low
  // s bits of the product, so f is exact, and half is 2^63.
  const std::uint64_t f = static_cast<std::uint64_t>(scaled) << (64 - s);
  constexpr std::uint64_t kHalf = std::uint64_t{1} << 63;
  // Rounding to 18 significant digits first moves value * 10^decimals by at
  // most value * 10^(decimals - 17) / 2, that is scaled / (2 * 10^17) units of
  // 2^-s. Only a remainder that close to the half could round the other way.
  // (scaled >> 57) + 1 exceeds scaled / (2 * 10^17), as 2^57 < 2 * 10^17. The
  // distance in units of 2^-s is exact: f's low 64 - s bits are zero.
  const std::uint64_t distance = (f >= kHalf ? f - kHalf : kHalf - f) >> (64 - s);
  if (distance <= static_cast<std::uint64_t>(scaled >> 57) + 1) return nullptr;
  const bool round_up = f > kHalf;
  const std::uint64_t rounded = static_cast<std::uint64_t>(q) + (round_up ? 1 : 0);
  if (value < 0 && rounded != 0) *out++ = '-';
  switch (decimals) {
    case 0: return WriteScaledInteger<0>(out, rounded);
    case 1: return WriteScaledInteger<1>(out, rounded);
    case 2: return WriteScaledInteger<2>(out, rounded);
    case 3: return WriteScaledInteger<3>(out, rounded);
    case 4: return WriteScaledInteger<4>(out, rounded);
    case 5: return WriteScaledInteger<5>(out, rounded);
    default: return WriteScaledInteger<6>(out, rounded);
  }
#else
  // Without 128-bit integers (32-bit x86) the exact way writes every text.
  static_cast<void>(out), static_cast<void>(decimals), static_cast<void>(value);
  return nullptr;
#endif
}

}  // namespace detail

char* FormatFixed(char* out, int decimals, double value) {
  if (char* end = detail::FormatFixedFast(out, decimals, value)) return end;
  return detail::FormatFixedExact(out, decimals, value);
}

std::string FormatFixed(int decimals, double value) {
  char text[kMaxFixedLength];
  return std::string(text, FormatFixed(text, decimals, value));
}

char* WriteShortest(char* out, double value, int& places) {
  if (char* end = WriteShortestFixed(out, value, places)) return end;
  char* const end = std::to_chars(out, out + kMaxShortestLength, value).ptr;
  const char* const point = std::find(out, end, '.');
  if (std::find(out, end, 'e') != end) {
    places = -1;
  } else {
    places = point == end ? 0 : static_cast<int>(end - point - 1);
  }
  return end;
}

char* WriteShortest(char* out, double value) {
  int places = 0;
  return WriteShortest(out, value, places);
}

std::string WriteShortest(double value) {
  char text[kShortestRoom];
  return std::string(text, WriteShortest(text, value));
}

char* WriteInteger(char* out, std::int64_t value) { return std::to_chars(out, out + 20, value).ptr; }

std::string WriteInteger(std::int64_t value) {
  char text[20];
  return std::string(text, WriteInteger(text, value));
}

}  // namespace ptconv
