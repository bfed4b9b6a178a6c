#include "convert/text_rules.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstring>

namespace ptconv {
namespace {

bool IsSeparator(char c) { return c == ',' || c == ' ' || c == '\t'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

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

// The decimal exponent of the first nonzero digit of a valid real text whose
// value the library could not represent; enough to tell overflow from
// underflow, which lie more than 600 decades apart.
std::int64_t RoughDecimalExponent(std::string_view number) {
  std::int64_t position = 0;  // of the first nonzero digit, relative to the point
  bool seen_nonzero = false, after_point = false;
  std::size_t i = 0;
  for (; i < number.size() && number[i] != 'e' && number[i] != 'E'; ++i) {
    const char c = number[i];
    if (c == '.') {
      after_point = true;
    } else if (!seen_nonzero) {
      if (after_point) --position;
      if (c != '0') seen_nonzero = true;
    } else if (!after_point) {
      ++position;
    }
  }
  std::int64_t exponent = 0;
  if (i < number.size()) {
    bool negative = false;
    ++i;
    if (number[i] == '+' || number[i] == '-') negative = number[i++] == '-';
    for (; i < number.size(); ++i) {
      if (exponent < 1'000'000'000) exponent = exponent * 10 + (number[i] - '0');
    }
    if (negative) exponent = -exponent;
  }
  return position + exponent;
}

// The magnitude rounded to 18 significant digits: digits[0] stands at 10^exponent.
struct EighteenDigits {
  std::array<char, 18> digits;
  int exponent;
};
EighteenDigits RoundTo18Digits(double magnitude) {
  // "d.ddddddddddddddddde+XXX": to_chars rounds the exact binary value, ties to even.
  char text[32];
  const auto result = std::to_chars(text, text + sizeof text, magnitude,
                                    std::chars_format::scientific, 17);
  EighteenDigits form{};
  form.digits[0] = text[0];
  std::memcpy(form.digits.data() + 1, text + 2, 17);
  std::from_chars(text + 20 + (text[20] == '+'), result.ptr, form.exponent);
  return form;
}

char* WriteZero(char* out, int decimals) {
  *out++ = '0';
  *out++ = '.';
  std::memset(out, '0', static_cast<std::size_t>(decimals));
  return out + decimals;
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
  *out++ = '.';
  std::memcpy(out, integer_end, static_cast<std::size_t>(decimals));
  return out + decimals;
}

}  // namespace

std::size_t SplitFields(std::string_view line, std::span<std::string_view> first) {
  if (line.empty()) return 0;
  std::size_t count = 0;
  std::size_t begin = 0;
  for (std::size_t i = 0; i <= line.size(); ++i) {
    if (i == line.size() || IsSeparator(line[i])) {
      if (count < first.size()) first[count] = line.substr(begin, i - begin);
      ++count;
      begin = i + 1;
    }
  }
  return count;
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
  constexpr RealReading kInvalid{RealReading::Status::kInvalid, 0.0};
  const auto [negative, number] = SkipSpacesAndSign(UpToNul(text));
  if (number.empty()) return kInvalid;

  std::size_t i = 0;
  bool nonzero = false;
  const auto skip_digits = [&] {
    for (; i < number.size() && IsDigit(number[i]); ++i) nonzero |= number[i] != '0';
  };
  skip_digits();
  if (i < number.size() && number[i] == '.') {
    ++i;
    skip_digits();
  }
  if (i < number.size() && (number[i] == 'e' || number[i] == 'E')) {
    ++i;
    if (i < number.size() && (number[i] == '+' || number[i] == '-')) ++i;
    const std::size_t exponent_digits = i;
    while (i < number.size() && IsDigit(number[i])) ++i;
    if (i == exponent_digits) return kInvalid;
  }
  if (i != number.size()) return kInvalid;

  const double sign = negative ? -1.0 : 1.0;
  if (!nonzero) return {RealReading::Status::kValid, sign * 0.0};
  double magnitude = 0;
  const auto result = std::from_chars(number.data(), number.data() + number.size(), magnitude);
  if (result.ec == std::errc::result_out_of_range) {
    if (RoughDecimalExponent(number) >= 0) return {RealReading::Status::kOverflow, 0.0};
    return {RealReading::Status::kValid, sign * 0.0};
  }
  return {RealReading::Status::kValid, sign * magnitude};
}

RealField ParseFloatField(std::string_view text) {
  const RealReading reading = ReadReal(text);
  return {reading.value, reading.status == RealReading::Status::kOverflow};
}

char* FormatFixed(char* out, int decimals, double value) {
  if (value == 0) return WriteZero(out, decimals);
  const EighteenDigits form = RoundTo18Digits(std::fabs(value));
  if (form.exponent >= 18) return WriteExponentForm(out, decimals, value < 0, form);
  return WriteFixedForm(out, decimals, value < 0, form);
}

std::string FormatFixed(int decimals, double value) {
  char text[kMaxFixedLength];
  return std::string(text, FormatFixed(text, decimals, value));
}

char* WriteInteger(char* out, std::int64_t value) { return std::to_chars(out, out + 20, value).ptr; }

std::string WriteInteger(std::int64_t value) {
  char text[20];
  return std::string(text, WriteInteger(text, value));
}

}  // namespace ptconv
