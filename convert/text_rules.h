// The text rules of a coordinate line: how it is cut into fields, how a field
// is read as a number, and how numbers are written into the drawing commands.
//
// Texts are bytes. A multi-byte character of Shift-JIS or UTF-8 never holds a
// separator, digit, sign, '.' or NUL byte, so working on bytes gives the same
// results as working on characters. A Shift-JIS second byte may be an 'E' or
// an 'e' (ウ is 83 45), but it follows a first byte of 81 or more, which ends
// any number before it: such a letter is never read as an exponent.
#pragma once

#include <cfloat>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// Every number is read and written exactly only where each operation on
// doubles rounds once, to a double: evaluated in wider registers (the x87
// unit, FLT_EVAL_METHOD 2), a product rounds twice and "7194.7827585" reads
// one unit low. On 32-bit x86, build with -msse2 -mfpmath=sse.
static_assert(FLT_EVAL_METHOD == 0, "double arithmetic must round each operation once, to a double");

namespace ptconv {

// Cuts `line` at every ',', ' ' and TAB. Separators are never merged: a line
// with n separators gives n + 1 fields, a separator at either end gives an
// empty field there, and the empty line gives no field at all. Fields are not
// trimmed; quotes mean nothing. Writes the first `first.size()` fields into
// `first` and returns the number of fields of the whole line.
std::size_t SplitFields(std::string_view line, std::span<std::string_view> first);

// Every field of `line`, by the rule above.
std::vector<std::string_view> SplitFields(std::string_view line);

// The integer syntax. Leading spaces (only U+0020) are skipped, one '+' or '-'
// may follow, then either a hexadecimal form ('$', 'x', 'X', "0x" or "0X" and
// at least one hex digit, whose value must fit in 32 bits; the bit pattern is
// taken as signed and a '-' negates it in two's complement) or decimal digits
// whose signed value lies in -2147483648..2147483647. Nothing may follow. A
// NUL byte ends the text wherever it stands. Returns nothing for invalid text.
std::optional<std::int32_t> ReadInteger(std::string_view text);

// Integer-field rule: ReadInteger, with 0 for empty or invalid text.
std::int32_t ParseIntField(std::string_view text);

// A number read from a field.
struct RealReading {
  enum class Status { kValid, kInvalid, kOverflow };
  Status status;
  double value;  // the value when valid, else 0
};

// The real-number syntax. Leading spaces (only U+0020) are skipped, one '+' or
// '-' may follow (a text of only spaces and a sign is invalid), then digits,
// an optional '.' and digits, and an optional exponent: 'e' or 'E', an
// optional sign and at least one digit. No mantissa digit is required ("."
// and "e5" are zero). Nothing may follow: no blank, no second '.', no
// hexadecimal form, no INF or NAN. A NUL byte ends the text wherever it
// stands. The value is the decimal number the text denotes, correctly rounded
// to the nearest double for any number of digits and any exponent; a text
// whose digits are all zero is zero. A magnitude above the largest finite
// double is kOverflow; one too small becomes the nearest subnormal or 0.
RealReading ReadReal(std::string_view text);

// Reads the field that begins at `field`, the rest of its line running to
// `end`, in one pass: the field runs to the first ',', ' ' or TAB, or to
// `end`, as SplitFields cuts it, and `reading` is ReadReal of it. Returns
// where the field ends: its separator, or `end`.
const char* ReadRealField(const char* field, const char* end, RealReading& reading);

// Real-field rule: ReadReal, with 0 for empty or invalid text.
struct RealField {
  double value;   // 0 when `overflow`
  bool overflow;  // the text denotes a number beyond the double range
};
RealField ParseFloatField(std::string_view text);

// The message of the floating-point overflow error.
inline constexpr std::string_view kOverflowMessage = "浮動小数点数のオーバーフロー";

// The longest text that FormatFixed writes (a sign, 18 digits, '.', 6 zeros).
inline constexpr std::size_t kMaxFixedLength = 26;

// Fixed-decimal writing of a finite double with `decimals` (1..6) places:
// the magnitude is first rounded to 18 significant digits (to nearest, ties
// to even, computed exactly), and that decimal is then rounded half away from
// zero at the last place kept. Below 1e18: an optional '-', the integer part
// without leading zeros, '.', exactly `decimals` digits; places beyond the
// 18th significant digit are written as 0. From 1e18 on: an optional '-', the
// first digit, '.' and the further digits when any but zeros remain, 'E' and
// the decimal exponent (for 3 decimals zero-padded to three digits). A text of
// zeros carries no '-'. Writes at most kMaxFixedLength bytes at `out` and
// returns the end of what it wrote.
char* FormatFixed(char* out, int decimals, double value);
std::string FormatFixed(int decimals, double value);

// The longest text WriteShortest writes ("-2.2250738585072014e-308"), and
// the room it needs for it: it copies pieces of fixed sizes.
inline constexpr std::size_t kMaxShortestLength = 24;
inline constexpr std::size_t kShortestRoom = 48;

// Shortest writing of a finite double, as std::to_chars without a format:
// the shortest text that reads back as the same double, '.' its decimal
// point, in the fixed form or, where that is shorter, the exponent form
// ("1e+05", "1.5e-07"); of equally short texts, the one nearest to the
// value; -0 keeps its sign. Writes a text of at most
// kMaxShortestLength bytes at `out`, which has kShortestRoom bytes of room,
// and returns its end.
char* WriteShortest(char* out, double value);
std::string WriteShortest(double value);
// The same text, found sooner where `places` guesses the places of its fixed
// form (as those of a value before it, of the same kind; a guess below 0 is
// 0): it is set to the places of the text written, or to -1 for the exponent
// form.
char* WriteShortest(char* out, double value, int& places);

// Integer writing: an optional '-' and the digits without leading zeros.
// Writes at most 20 bytes at `out` and returns the end of what it wrote.
char* WriteInteger(char* out, std::int64_t value);
std::string WriteInteger(std::int64_t value);

namespace detail {
// FormatFixed's two ways. The exact one takes the 18-digit form from the
// library's correctly rounded scientific writing. The fast one works on the
// double's binary value with 128-bit integers and answers only where that
// gives the same text; otherwise (and always where the compiler has no
// 128-bit integers) it writes nothing and returns null.
char* FormatFixedExact(char* out, int decimals, double value);
char* FormatFixedFast(char* out, int decimals, double value);
}  // namespace detail

}  // namespace ptconv
