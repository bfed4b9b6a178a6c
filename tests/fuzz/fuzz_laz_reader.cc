// The LAS reader on LAZ files: either any bytes, or the header of a LAZ file
// whose compressed points (from the chunk table's offset on) are the fuzzed
// bytes. Fed in reads of varying size and asked for varying numbers of
// points, or read as the run reads it (chunks read whole, decoded apart),
// it ends on every input without reading past what it holds: every point is
// finite and numbered in order, no call gives more than asked for, and a
// refusal says what is wrong.
#include <cstdint>
#include <string>

#include "convert/read/las_reader.h"
#include "laz_fixtures.h"
#include "las_reading_checks.h"
#include "memory_files.h"

namespace {

// A LAZ header for `count` points of the point format and chunks `shape`
// chooses (shape % 7: the format, of 0 to 3 and 6 to 8, shape / 7 % 3: its
// extra bytes; bit 5: chunks of varying size; bit 6, for formats 0 to 3:
// the compressor that writes one chunk, where 6 to 8 have the layered
// one), the items of formats 0 to 3 of version 1 where bits 1 to 4 of
// `versions` say (POINT10, GPSTIME11, RGB12, BYTE), else 2, followed by
// `points`.
std::string AroundPoints(std::uint8_t shape, std::uint8_t versions, std::uint8_t count, std::string_view points) {
  constexpr int kFormats[] = {0, 1, 2, 3, 6, 7, 8};
  const int format = kFormats[shape % 7];
  ptconv::testing::LazFile file = ptconv::testing::LazOf(4, format, shape / 7 % 3, 0);
  const auto version = [versions](int bit) { return static_cast<std::uint16_t>(versions >> bit & 1 ? 1 : 2); };
  file.versions = {version(1), version(2), version(3), version(4)};
  file.las.count = count;
  file.chunk_size = shape & 0x20 ? ptconv::testing::kLazVariableChunks : 1 + shape / 12 % 9;
  if (format < 6) file.compressor = shape & 0x40 ? 1 : 2;
  file.table = ptconv::testing::LazFile::Table::kNone;
  std::string bytes = ptconv::testing::WriteLaz(file);
  // The compressed points follow the offset of a chunk table that is not
  // there, or, with bit 7, the fuzzed bytes give the offset too.
  if (file.compressor != 1 && (shape & 0x80)) bytes.resize(bytes.size() - 8);
  return bytes.append(points);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 4) return 0;
  const std::string_view rest(reinterpret_cast<const char*>(data) + 4, size - 4);
  const std::string file = data[0] & 0x20 ? AroundPoints(data[1], data[3], data[2], rest) : std::string(rest);
  ptconv::testing::Faults faults;
  faults.read_chunk = data[0] & 0x80 ? std::size_t{1} << 20 : 1 + data[0] % 23;
  faults.fail_rewind = (data[0] & 0x40) != 0;
  const std::size_t max = 1 + data[0] % 5;
  ptconv::testing::MemoryInputFile input(file, faults);
  const std::unique_ptr<ptconv::PointReader> reader = ptconv::MakeLasReader(input);
  if (data[3] & 1) {
    ptconv::testing::CheckInRecords(*reader, max * 40);
  } else {
    ptconv::testing::CheckPointByPoint(*reader, max);
  }
  return 0;
}
