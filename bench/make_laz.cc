// Writes N points of a scanner's lines as LAS 1.2 of point format 3 (GPS
// time, 16-bit colour) to LAS_FILE and the same records as LAZ, in chunks
// of 50000 points with a chunk table, to LAZ_FILE, its items of
// ITEM_VERSION (2 unless given, or 1): both convert into the same commands.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "laz_fixtures.h"

int main(int argc, char** argv) {
  const std::string version = argc == 5 ? argv[4] : "2";
  if ((argc != 4 && argc != 5) || (version != "1" && version != "2")) {
    std::fprintf(stderr, "usage: make_laz N LAS_FILE LAZ_FILE [ITEM_VERSION]\n");
    return 2;
  }
  ptconv::testing::LazFile file = ptconv::testing::LazOf(2, 3, 0, std::strtoull(argv[1], nullptr, 10));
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
