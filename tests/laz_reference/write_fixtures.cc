// Writes the LAZ fixtures into a folder, each as NAME.laz with NAME.records,
// the point records its writer was given, for the independent decoder.
// That decoder reads only a chunk table that follows the chunks: a fixture
// with its table's offset at the end, or with none, is written with the
// table after its chunks, which are the same bytes. It reads only items of
// version 2, so the fixtures of version 1 and of mixed versions
// (LazVersion1Fixtures) are not written: their writer is checked against
// the program's decoder alone (laz_reader_test.cc). Files of no points are
// written besides the fixtures, which the tests' decoders take with points.
#include <fstream>
#include <iostream>
#include <string>

#include "laz_fixtures.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: write_fixtures FOLDER\n";
    return 2;
  }
  const std::string folder = argv[1];
  const auto write = [&folder](const std::string& name, ptconv::testing::LazFile file) {
    std::string records;
    for (const std::string& record : file.records) records += record;
    file.table = ptconv::testing::LazFile::Table::kAfterChunks;
    std::ofstream(folder + "/" + name + ".laz", std::ios::binary) << ptconv::testing::WriteLaz(file);
    std::ofstream(folder + "/" + name + ".records", std::ios::binary) << records;
  };
  for (const ptconv::testing::LazFixture& fixture : ptconv::testing::LazFixtures()) write(fixture.name, fixture.file);
  // Files of no points, whose chunk table lists no chunk.
  write("no_points", ptconv::testing::LazOf(2, 3, 0, 0));
  write("format7_no_points", ptconv::testing::LazOf(4, 7, 0, 0));
  return 0;
}
