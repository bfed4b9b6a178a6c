// FormatFixed's fast way against its exact way on COUNT (default 300 million)
// random and adversarial doubles, with every count of decimals from 0 to 6:
// every text the fast way gives must be the exact one.
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "convert/text_rules.h"
#include "references.h"

int main(int argc, char** argv) {
  const long long count = argc > 1 ? std::atoll(argv[1]) : 300'000'000;
  ptconv::testing::AdversarialDoubles doubles(argc > 2 ? std::strtoull(argv[2], nullptr, 10) : 2026);
  long long answered = 0, mismatches = 0;
  char fast[ptconv::kMaxFixedLength], exact[ptconv::kMaxFixedLength];
  for (long long i = 0; i < count; ++i) {
    const double value = doubles.Next();
    for (int decimals = 0; decimals <= 6; ++decimals) {
      const char* const fast_end = ptconv::detail::FormatFixedFast(fast, decimals, value);
      if (fast_end == nullptr) continue;
      ++answered;
      const char* const exact_end = ptconv::detail::FormatFixedExact(exact, decimals, value);
      const std::string_view fast_text(fast, static_cast<std::size_t>(fast_end - fast));
      const std::string_view exact_text(exact, static_cast<std::size_t>(exact_end - exact));
      if (fast_text != exact_text && ++mismatches <= 10) {
        std::printf("%a with %d: %.*s instead of %.*s\n", value, decimals, static_cast<int>(fast_text.size()),
                    fast_text.data(), static_cast<int>(exact_text.size()), exact_text.data());
      }
    }
  }
  const long long texts = 7 * count;
  std::printf("%lld doubles, %lld texts: the fast way answered %lld (%.4f %%), %lld differed\n", count, texts, answered,
              100.0 * static_cast<double>(answered) / static_cast<double>(texts), mismatches);
  return mismatches == 0 ? 0 : 1;
}
