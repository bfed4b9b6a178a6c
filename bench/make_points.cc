// Writes N survey-like points, about 28 bytes a line ("12345.678,23456.789,123.456"),
// spread over a square of SIDE metres (90 km unless given; 1000 puts 10
// million points into a million cells of 1 m).
#include <cstdio>
#include <cstdlib>
#include <random>

int main(int argc, char** argv) {
  if (argc != 2 && argc != 3) {
    std::fprintf(stderr, "usage: make_points N [SIDE]\n");
    return 2;
  }
  const long long count = std::atoll(argv[1]);
  const long side_mm = argc == 3 ? std::atol(argv[2]) * 1000 : 90'000'000;
  std::mt19937_64 random(12345);
  std::uniform_int_distribution<long> easting(10'000'000, 10'000'000 + side_mm - 1), height(100'000, 999'999);
  static char buffer[1 << 16];
  std::setvbuf(stdout, buffer, _IOFBF, sizeof buffer);
  for (long long i = 0; i < count; ++i) {
    const long x = easting(random), y = easting(random), z = height(random);
    std::printf("%ld.%03ld,%ld.%03ld,%ld.%03ld\r\n", x / 1000, x % 1000, y / 1000, y % 1000, z / 1000, z % 1000);
  }
  return 0;
}
