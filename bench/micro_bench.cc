// The costs of reading and writing one number.
#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

#include "convert/text_rules.h"

namespace {

// Builds 4096 texts like "12345.678". A draw such as 12345678 gives 12345, then the last three
// digits padded by adding 1000 and dropping the leading 1 ("1678" becomes "678", and 5 becomes
// "1005", then "005"). The fixed seed makes every run parse the same texts.
std::vector<std::string> CoordinateTexts() {
  std::mt19937_64 random(1);
  std::uniform_int_distribution<long> digits(10'000'000, 99'999'999);
  std::vector<std::string> texts;
  for (int i = 0; i < 4096; ++i) {
    const long value = digits(random);
    texts.push_back(std::to_string(value / 1000) + "." + std::to_string(1000 + value % 1000).substr(1));
  }
  return texts;
}

void BM_ParseFloatField(benchmark::State& state) {
  const std::vector<std::string> texts = CoordinateTexts();
  std::size_t i = 0;
  for (auto _ : state) {
    // Masking with 4095 cycles through the 4096 texts without a bounds check or a division, since
    // 4096 is a power of two.
    benchmark::DoNotOptimize(ptconv::ParseFloatField(texts[i++ & 4095]));
  }
}
BENCHMARK(BM_ParseFloatField);

void BM_FormatFixed(benchmark::State& state) {
  const int decimals = static_cast<int>(state.range(0));
  std::vector<double> values;
  // The parsed coordinates times 1.7, so the values carry digits beyond the three typed.
  for (const std::string& text : CoordinateTexts()) values.push_back(ptconv::ParseFloatField(text).value * 1.7);
  char out[ptconv::kMaxFixedLength];
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(ptconv::FormatFixed(out, decimals, values[i++ & 4095]));
    // Makes the writes into out count as observed, so the formatting is not dropped.
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_FormatFixed)->Arg(6)->Arg(3);

}  // namespace

BENCHMARK_MAIN();
