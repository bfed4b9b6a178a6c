#include "convert/read/input_kind.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "memory_files.h"

namespace ptconv {
namespace {

TEST(DetectInputKind, TellsTheKindByTheFirstBytesAndTakesTheRestAsText) {
  struct Case {
    std::string start;
    InputKind kind;
  };
  const std::vector<Case> cases = {
      {"LASF\x00\x00\x00\x00", InputKind::kLas},
      {"ply\nformat ascii 1.0\n", InputKind::kPly},
      {"ply\r\nformat ascii 1.0\r\n", InputKind::kPly},
      {"G00,01,ptconv,\r\n", InputKind::kSima},
      {"A01,1,KBM1,-1.5,2.5,3,\r\n", InputKind::kSima},
      {"\xEF\xBB\xBFZ00,座標データ,\r\n", InputKind::kSima},  // saved as UTF-8 with its mark
      {"", InputKind::kText},
      {"1.5,2,3\r\n", InputKind::kText},
      {"X,Y,Z\r\n", InputKind::kText},
      {"plywood 1 2 3\n", InputKind::kText},
      {"LAS 1 2 3\n", InputKind::kText},
      {"A1,2,3\n", InputKind::kText},
      {"a01,1,p,1,2,3,\n", InputKind::kText},
      {"\xFF\xFEL\0A\0S\0F\0", InputKind::kText},  // UTF-16 text
  };
  for (const Case& c : cases) EXPECT_EQ(DetectInputKind(c.start), c.kind) << c.start;
}

TEST(StartedInputFile, GivesTheBytesTakenFirstAndGoesBackToTheStart) {
  const std::string contents = "ply\nformat binary_little_endian 1.0\nend_header\n0123456789";
  for (const std::size_t chunk : {1, 7, 1000}) {
    testing::Faults faults;
    faults.read_chunk = chunk;
    StartedInputFile file(std::make_unique<testing::MemoryInputFile>(contents, faults));
    ASSERT_TRUE(file.TakeStart());
    EXPECT_EQ(file.Start(), contents.substr(0, kKindBytes));
    std::string read;
    for (int pass = 0; pass < 2; ++pass) {
      read.clear();
      char buffer[10];
      for (std::ptrdiff_t count; (count = file.Read(buffer)) > 0;) read.append(buffer, static_cast<std::size_t>(count));
      EXPECT_EQ(read, contents) << chunk;
      ASSERT_TRUE(file.Rewind());
    }
  }
}

TEST(StartedInputFile, AsksATerminalNoMoreOnceItsEndWasRead) {
  // A terminal gives its end once for each Ctrl-D: each read after it asks
  // the user again.
  struct Terminal final : InputFile {
    std::string typed = "1 2 3\n";
    int reads_after_end = 0;
    std::ptrdiff_t Read(std::span<char> buffer) override {
      if (typed.empty()) return ++reads_after_end, 0;
      const std::size_t count = std::min(buffer.size(), typed.size());
      std::copy_n(typed.data(), count, buffer.data());
      typed.erase(0, count);
      return static_cast<std::ptrdiff_t>(count);
    }
    bool Rewind() override { return false; }
    bool Close() override { return true; }
    std::string Error() const override { return {}; }
  };
  auto terminal = std::make_unique<Terminal>();
  Terminal& typed = *terminal;
  StartedInputFile file(std::move(terminal));
  ASSERT_TRUE(file.TakeStart());
  char buffer[64];
  EXPECT_EQ(file.Read(buffer), 6);
  EXPECT_EQ(file.Read(buffer), 0);
  EXPECT_EQ(typed.reads_after_end, 1);
}

}  // namespace
}  // namespace ptconv
