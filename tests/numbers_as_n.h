// Messages whose counts differ from run to run, such as what a run held
// when the memory ran out, compared with their counts left out.
#pragma once

#include <string>
#include <string_view>

namespace ptconv::testing {

// `text` with each run of digits as the one letter N.
inline std::string NumbersAsN(std::string_view text) {
  std::string result;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const bool digit = text[i] >= '0' && text[i] <= '9';
    if (!digit) {
      result += text[i];
    } else if (i == 0 || text[i - 1] < '0' || text[i - 1] > '9') {
      result += 'N';
    }
  }
  return result;
}

}  // namespace ptconv::testing
