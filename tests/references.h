// Slow references for the text rules, written independently of the
// program's own code, for the tests and the fuzz targets.
#pragma once

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace ptconv::testing {

// Adds one unit at the last place of the digit string; true when it carried out.
inline bool Increment(std::string& digits) {
  for (auto place = digits.rbegin(); place != digits.rend(); ++place) {
    if (*place != '9') {
      ++*place;
      return false;
    }
    *place = '0';
  }
  digits.insert(digits.begin(), '1');
  return true;
}

// The fixed-decimal text by the rule, from the double's exact decimal expansion.
inline std::string ReferenceFixed(int decimals, double value) {
  const std::string point = decimals == 0 ? "" : ".";
  if (value == 0) return "0" + point + std::string(decimals, '0');
  std::vector<char> text(1500);
  const auto end = std::to_chars(text.data(), text.data() + text.size(), std::fabs(value), std::chars_format::fixed, 1100).ptr;
  std::string expansion(text.data(), end);
  const std::size_t point_at = expansion.find('.');
  std::string digits = expansion.substr(0, point_at) + expansion.substr(point_at + 1);
  const std::size_t first = digits.find_first_not_of('0');
  int exponent = static_cast<int>(point_at) - static_cast<int>(first) - 1;
  digits = digits.substr(first);
  digits.resize(std::max<std::size_t>(digits.size(), 19), '0');

  // 18 significant digits, to nearest, ties to even.
  std::string kept = digits.substr(0, 18);
  const std::string dropped = digits.substr(18);
  const bool above_half = dropped[0] > '5' || (dropped[0] == '5' && dropped.find_first_not_of('0', 1) != std::string::npos);
  const bool tie = dropped[0] == '5' && !above_half;
  if (above_half || (tie && (kept.back() - '0') % 2 == 1)) {
    if (Increment(kept)) {
      kept.pop_back();
      ++exponent;
    }
  }
  std::string sign = value < 0 ? "-" : "";
  if (exponent >= 18) {
    std::string rest = kept.substr(1);
    rest.erase(rest.find_last_not_of('0') + 1);
    std::string power = std::to_string(exponent);
    if (decimals == 3) power.insert(0, 3 - std::min<std::size_t>(3, power.size()), '0');
    return sign + kept[0] + (rest.empty() ? "" : "." + rest) + "E" + power;
  }
  // The 18-digit decimal written out in places from 10^17 down to 10^-(decimals + 1) ...
  std::string places(18 + 400, '0');
  for (int i = 0; i < 18; ++i) {
    const int place = 17 - (exponent - i);  // index of digit i
    if (place >= 0 && place < static_cast<int>(places.size())) places[static_cast<std::size_t>(place)] = kept[static_cast<std::size_t>(i)];
  }
  // ... then rounded half away from zero at the last decimal kept.
  std::string integer_and_decimals = places.substr(0, 18 + static_cast<std::size_t>(decimals));
  if (places[18 + static_cast<std::size_t>(decimals)] >= '5') Increment(integer_and_decimals);
  std::string integer = integer_and_decimals.substr(0, integer_and_decimals.size() - static_cast<std::size_t>(decimals));
  const std::string fraction = integer_and_decimals.substr(integer.size());
  integer.erase(0, std::min(integer.find_first_not_of('0'), integer.size() - 1));
  if ((integer + fraction).find_first_not_of('0') == std::string::npos) sign.clear();
  return sign + integer + point + fraction;
}

// The lines of a coordinate file by the line rules, read byte by byte from
// the whole file.
inline std::vector<std::string> ReferenceLines(std::string_view file) {
  std::string bytes;
  if (file.size() >= 2 && (file.substr(0, 2) == "\xFF\xFE" || file.substr(0, 2) == "\xFE\xFF")) {
    const bool little_endian = file[0] == '\xFF';
    for (std::size_t i = 2; i < file.size(); i += 2) {
      if (i + 1 == file.size()) {
        bytes += '\x80';
        break;
      }
      const auto first = static_cast<unsigned char>(file[i]), second = static_cast<unsigned char>(file[i + 1]);
      const unsigned unit = little_endian ? first | second << 8 : first << 8 | second;
      bytes += unit < 0x80 ? static_cast<char>(unit) : '\x80';
    }
  } else {
    bytes = file.substr(file.substr(0, 3) == "\xEF\xBB\xBF" ? 3 : 0);
  }
  std::vector<std::string> lines;
  std::string line;
  bool in_line = false;  // bytes of a line were seen, or a line end is due
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const char c = bytes[i];
    if (!in_line && c == '\x1A') return lines;
    if (c == '\r' || c == '\n' || c == '\x1A') {
      lines.push_back(line);
      line.clear();
      in_line = false;
      if (c == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') ++i;
      continue;
    }
    line += c;
    in_line = true;
  }
  if (in_line) lines.push_back(line);
  return lines;
}

// Doubles of many kinds, endlessly: any bit pattern, survey-like
// coordinates, values a few units of the last place from a decimal half at 6
// and 3 places, powers of two, neighbours of powers of ten, and integers
// scaled by powers of two; either sign.
class AdversarialDoubles {
 public:
  explicit AdversarialDoubles(std::uint64_t seed) : random_(seed) {}

  double Next() {
    for (;;) {
      const double value = Any();
      if (std::isfinite(value)) return random_() % 2 ? -value : value;
    }
  }

 private:
  double Any() {
    switch (random_() % 6) {
      case 0: {
        const std::uint64_t bits = random_();
        double value;
        std::memcpy(&value, &bits, sizeof value);
        return value;
      }
      case 1:
        return static_cast<double>(static_cast<std::int64_t>(random_() % 200'000'000'000) - 100'000'000'000) / 1000.0;
      case 2: {
        const double unit = random_() % 2 ? 1e-6 : 1e-3;
        const double magnitude = std::pow(10.0, static_cast<double>(random_() % 19) - 3);
        double value = (std::floor(magnitude * static_cast<double>(random_() % 1000) / unit) + 0.5) * unit;
        for (int step = static_cast<int>(random_() % 9) - 4; step != 0; step += step > 0 ? -1 : 1) {
          value = std::nextafter(value, step > 0 ? INFINITY : -INFINITY);
        }
        return value;
      }
      case 3:
        return std::ldexp(1.0, static_cast<int>(random_() % 2098) - 1074);
      case 4:
        return std::nextafter(std::pow(10.0, static_cast<double>(random_() % 40) - 20), random_() % 2 ? 0.0 : INFINITY);
      default:
        return std::ldexp(static_cast<double>(random_() >> 11), static_cast<int>(random_() % 120) - 100);
    }
  }

  std::mt19937_64 random_;
};

}  // namespace ptconv::testing
