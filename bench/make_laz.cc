// Writes N points of a scanner's lines as LAS of point format FORMAT (3
// unless given: GPS time, 16-bit colour; LAS 1.2 for formats 0 to 3, else
// 1.4) to LAS_FILE and the same records as LAZ, in chunks of 50000 points
// with a chunk table, to LAZ_FILE, its items of ITEM_VERSION (2 unless
// given, or 1; formats 6 to 8 have the layered compressor's, of version 3):
// both convert into the same commands.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "laz_fixtures.h"

int main(int argc, char** argv) {
  const std::string version = argc >= 5 ? argv[4] : "2";
  if (argc < 4 || argc > 6 || (version != "1" && version != "2")) {
    std::fprintf(stderr, "usage: make_laz N LAS_FILE LAZ_FILE [ITEM_VERSION [FORMAT]]\n");
    return 2;
  }
  const int format = argc == 6 ? std::atoi(argv[5]) : 3;
  ptconv::testing::LazFile file =
      ptconv::testing::LazOf(format >= 6 ? 4 : 2, format, 0, std::strtoull(argv[1], nullptr, 10));
  const auto items = static_cast<std::uint16_t>(version == "1" ? 1 : 2);
  file.versions = {items, items, items, items};
  std::ofstream(argv[3], std::ios::binary) << ptconv::testing::WriteLaz(file);
  ptconv::testing::LasFile las = file.las;
  las.count = file.records.size();
  std::ofstream out(argv[2], std::ios::binary);
  out << ptconv::testing::WriteLas(las);
  for (const std::string& record : file.records) out << record;
  return out ? 0 : 1;
}
