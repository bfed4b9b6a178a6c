// Writes N survey-like points, about 28 bytes a line ("12345.678,23456.789,123.456"),
// spread over a square of SIDE metres (90 km unless given; 1000 puts 10
// million points into a million cells of 1 m). With --las, the same points
// as a LAS 1.2 file of point format 2 (millimetres, coloured as the
// converter's default red), so that both convert into the same commands.
// With --ply-ascii or --ply-binary, the same points as a PLY file of double
// x, y and z (in that encoding, little-endian), and with --sima as a SIMA
// file of A01 records (its X the northing, so drawn with X and Y swapped).
// With FIRST, the points after the first FIRST of that sequence, so that
// runs of FIRST 0, N, 2N, ... write the tiles of one cloud of points.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>

#include "las_writer.h"

namespace {
enum class Kind { kText, kLas, kPlyAscii, kPlyBinary, kSima };

Kind KindOf(const char* flag) {
  if (std::strcmp(flag, "--las") == 0) return Kind::kLas;
  if (std::strcmp(flag, "--ply-ascii") == 0) return Kind::kPlyAscii;
  if (std::strcmp(flag, "--ply-binary") == 0) return Kind::kPlyBinary;
  if (std::strcmp(flag, "--sima") == 0) return Kind::kSima;
  return Kind::kText;
}
}  // namespace

int main(int argc, char** argv) {
  const Kind kind = argc > 1 ? KindOf(argv[argc - 1]) : Kind::kText;
  const bool las = kind == Kind::kLas;
  const int counted = argc - (kind != Kind::kText ? 1 : 0);
  if (counted < 2 || counted > 4) {
    std::fprintf(stderr, "usage: make_points N [SIDE [FIRST]] [--las | --ply-ascii | --ply-binary | --sima]\n");
    return 2;
  }
  const long long count = std::atoll(argv[1]);
  const long side_mm = counted >= 3 ? std::atol(argv[2]) * 1000 : 90'000'000;
  const long long first = counted == 4 ? std::atoll(argv[3]) : 0;
  std::mt19937_64 random(12345);
  std::uniform_int_distribution<long> easting(10'000'000, 10'000'000 + side_mm - 1), height(100'000, 999'999);
  static char buffer[1 << 16];
  std::setvbuf(stdout, buffer, _IOFBF, sizeof buffer);
  ptconv::testing::LasFile file;
  file.format = 2;
  file.scale = {0.001, 0.001, 0.001};
  file.offset = {0, 0, 0};
  for (long long i = 0; i < first; ++i) {
    easting(random), easting(random), height(random);
  }
  if (kind == Kind::kPlyAscii || kind == Kind::kPlyBinary) {
    std::printf(
        "ply\nformat %s 1.0\nelement vertex %lld\nproperty double x\nproperty double y\n"
        "property double z\nend_header\n",
        kind == Kind::kPlyAscii ? "ascii" : "binary_little_endian", count);
  }
  if (kind == Kind::kSima) std::printf("G00,01,make_points,\r\nZ00,points,\r\nA00,\r\n");
  for (long long i = 0; i < count; ++i) {
    const long x = easting(random), y = easting(random), z = height(random);
    switch (kind) {
      case Kind::kLas:
        file.points.push_back(
            {static_cast<std::int32_t>(x), static_cast<std::int32_t>(y), static_cast<std::int32_t>(z), 255, 0, 0});
        break;
      case Kind::kText:
        std::printf("%ld.%03ld,%ld.%03ld,%ld.%03ld\r\n", x / 1000, x % 1000, y / 1000, y % 1000, z / 1000, z % 1000);
        break;
      case Kind::kPlyAscii:
        std::printf("%ld.%03ld %ld.%03ld %ld.%03ld\n", x / 1000, x % 1000, y / 1000, y % 1000, z / 1000, z % 1000);
        break;
      case Kind::kPlyBinary: {
        // Little-endian, as the machines that run the benchmarks are.
        const double xyz[3] = {x / 1000.0, y / 1000.0, z / 1000.0};
        std::fwrite(xyz, sizeof xyz, 1, stdout);
        break;
      }
      case Kind::kSima:
        std::printf("A01,%lld,P%lld,%ld.%03ld,%ld.%03ld,%ld.%03ld,\r\n", i + 1, i + 1, y / 1000, y % 1000, x / 1000,
                    x % 1000, z / 1000, z % 1000);
        break;
    }
  }
  if (kind == Kind::kSima) std::printf("A99,\r\n");
  if (las) {
    const std::string bytes = ptconv::testing::WriteLas(file);
    std::fwrite(bytes.data(), 1, bytes.size(), stdout);
  }
  return 0;
}
