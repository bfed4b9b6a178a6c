/*
 * Reads typed option values for the option rows: comma lists, bounded whole numbers, finite reals
 * and colours. All whole numbers go through ParseNumber, which accepts a string only when it is
 * entirely digits of the given base, with no sign and no blank. ParseColour picks its form from
 * the text's shape and packs three checked components with Pack. JoinNames lays out names for
 * messages.
 */
#include "convert/option_row.h"

#include <algorithm>
#include <charconv>

#include "convert/colour.h"
#include "convert/text_rules.h"

namespace ptconv {
namespace {

std::optional<int> ParseNumber(std::string_view text, int base) {
  int value = 0;
  const auto result = std::from_chars(text.data(), text.data() + text.size(), value, base);
  // Requiring `ptr` at the end refuses "12a" or a trailing blank. The empty check comes first, so
  // the next line never reads text[0] of an empty text.
  if (text.empty() || result.ec != std::errc() || result.ptr != text.data() + text.size()) return std::nullopt;
  // A leading '-' would otherwise parse, so "-0" would read as 0.
  if (text[0] == '-' || text[0] == '+') return std::nullopt;
  return value;
}

std::optional<int> ParseComponents(std::string_view red, std::string_view green, std::string_view blue, int base) {
  const std::optional<int> r = ParseNumber(red, base), g = ParseNumber(green, base), b = ParseNumber(blue, base);
  // Negatives are already refused, so only the upper bound is checked: "256", or "1FF" in base 16,
  // fails.
  if (!r || !g || !b || *r > 255 || *g > 255 || *b > 255) return std::nullopt;
  return Pack({*r, *g, *b});
}

}  // namespace

std::vector<std::string_view> SplitCommas(std::string_view text) {
  std::vector<std::string_view> items;
  for (std::size_t begin = 0;;) {
    // npos is clamped to the size, so the last item runs to the end: "a," gives "a" and "".
    const std::size_t comma = std::min(text.find(',', begin), text.size());
    items.push_back(text.substr(begin, comma - begin));
    if (comma == text.size()) return items;
    begin = comma + 1;
  }
}

std::optional<int> ParseBounded(std::string_view text, int max) {
  const std::optional<int> number = ParseNumber(text, 10);
  if (!number || *number > max) return std::nullopt;
  return number;
}

std::optional<std::vector<double>> ParseReals(std::string_view text) {
  std::vector<double> values;
  for (const std::string_view item : SplitCommas(text)) {
    const RealReading reading = ReadReal(item);
    if (reading.status != RealReading::Status::kValid) return std::nullopt;
    values.push_back(reading.value);
  }
  return values;
}

int ParseColour(std::string_view colour) {
  std::optional<int> value;
  // Only exactly seven characters starting with '#' take the hex form: "#FF8000" reads FF, 80, 00
  // in base 16.
  if (colour.size() == 7 && colour[0] == '#') {
    value = ParseComponents(colour.substr(1, 2), colour.substr(3, 2), colour.substr(5, 2), 16);
  } else if (const std::size_t first = colour.find(','), second = colour.find(',', first + 1);
             first != std::string_view::npos && second != std::string_view::npos) {
    // Blue is everything after the second comma, so "1,2,3,4" gives "3,4" as blue, which
    // ParseNumber refuses.
    value = ParseComponents(colour.substr(0, first), colour.substr(first + 1, second - first - 1),
                            colour.substr(second + 1), 10);
  }
  return value.value_or(-1);
}

std::string JoinNames(const std::vector<std::string_view>& names) {
  std::string joined;
  for (const std::string_view name : names) joined += (joined.empty() ? "" : ", ") + std::string(name);
  return joined;
}

}  // namespace ptconv
