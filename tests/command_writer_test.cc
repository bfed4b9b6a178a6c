#include "convert/command_writer.h"

#include <gtest/gtest.h>

#include "memory_files.h"

namespace ptconv {
namespace {

TEST(CommandWriter, WritesTheFiveKindsOfLineExactly) {
  testing::MemoryFileSystem files;
  auto output = files.CreateWrite("out").file;
  CommandWriter writer(*output, 0.5);
  writer.WriteHeader();
  ASSERT_TRUE(writer.WritePoint(3, 4, 6, 255));
  ASSERT_TRUE(writer.WritePoint(-1.25, 1e18, -0.0000001, std::nullopt));
  ASSERT_TRUE(writer.WritePoint(0, 0, 0, 16711680));
  ASSERT_TRUE(writer.Finish());
  EXPECT_EQ(files.unfinished["out"],
            "cn0 2.5 2.5 0 5\r\n"
            "cc0\r\n"
            "c2 3.000000 4.000000 10 0 \"6.000000 , 6.000000\r\n"
            "lc10 255\r\n"
            "sc 3.000000 4.000000 0.500 1 0 0 6.28318530717959 100\r\n"
            "c2 -1.250000 1E18 10 0 \"0.000000 , 0.000000\r\n"
            "sc -1.250000 1E18 0.500 1 0 0 6.28318530717959 100\r\n"
            "c2 0.000000 0.000000 10 0 \"0.000000 , 0.000000\r\n"
            "lc10 16711680\r\n"
            "sc 0.000000 0.000000 0.500 1 0 0 6.28318530717959 100\r\n");
}

TEST(CommandWriter, HandsFullBlocksToTheFileAndReportsAFailedWrite) {
  testing::MemoryFileSystem files;
  files.faults.fail_write_after = 5000;
  auto output = files.CreateWrite("out").file;
  CommandWriter writer(*output, 1, 1024);
  writer.WriteHeader();
  bool written = true;
  for (int i = 0; i < 200 && written; ++i) written = writer.WritePoint(i, i, i, std::nullopt);
  EXPECT_FALSE(written);
  EXPECT_GT(files.unfinished["out"].size(), 0u);  // blocks went out while it ran
  EXPECT_LE(files.unfinished["out"].size(), 5000u);
}

}  // namespace
}  // namespace ptconv
