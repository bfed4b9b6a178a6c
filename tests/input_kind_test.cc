/*
 * Tests how the first bytes of an input choose its reader kind, and how StartedInputFile takes
 * those bytes without losing them. DetectInputKind takes a start and, if given, a table of kinds.
 * It returns the first row whose recogniser accepts the start, and otherwise the text kind.
 * StartedInputFile wraps an InputFile: TakeStart reads ahead and Start returns the bytes it took.
 * Read then gives those bytes again before the rest of the file, and Rewind returns to the
 * beginning. MemoryInputFile with Faults varies the read sizes and fails reads past a set byte,
 * which shows exactly how far TakeStart reads.
 */
#include "convert/read/input_kind.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace std::string_literals;

#include "memory_files.h"

namespace ptconv {
namespace {

// The row's make is null because only detection is tested here.
TEST(DetectInputKind, TakesTheFirstRowThatRecognisesTheStartAndTheRestAsText) {
  const InputKind xyz{.name = "XYZ",
                      .recognises = [](std::string_view start) { return start.starts_with("XYZ"); },
                      .make = nullptr,
                      .dialog_group = "",
                      .patterns = {},
                      .counts_points = true,
                      .northing_first = false};
  // kTextInput stands first, yet the XYZ start still goes to xyz, so the text row does not claim
  // starts that another row recognises.
  const InputKind* kinds[] = {&kTextInput, &xyz, &kLasInput};
  EXPECT_EQ(&DetectInputKind("XYZ 1 2 3", kinds), &xyz);
  EXPECT_EQ(&DetectInputKind("LASF", kinds), &kLasInput);
  EXPECT_EQ(&DetectInputKind("ply\n", kinds), &kTextInput);  // no PLY row here
  // Without a table the XYZ row is not consulted, so the same start falls to text.
  EXPECT_EQ(&DetectInputKind("XYZ 1 2 3"), &kTextInput);
}

TEST(DetectInputKind, TellsTheKindByTheFirstBytesAndTakesTheRestAsText) {
  struct Case {
    std::string start;
    const InputKind* kind;
  };
  // By these cases, a SIMA start is a capital letter, two digits and a comma. Blank lines, spaces,
  // tabs or a byte order mark may come before it. A PLY start is "ply" followed by blanks up to a
  // line end or the end of the look. LASF counts only at the very first byte.
  const std::vector<Case> cases = {
      {"LASF\x00\x00\x00\x00"s, &kLasInput},
      {"ply\nformat ascii 1.0\n", &kPlyInput},
      {"ply\r\nformat ascii 1.0\r\n", &kPlyInput},
      {"ply\rformat ascii 1.0\r", &kPlyInput},
      {"ply \nformat ascii 1.0\n", &kPlyInput},
      {"ply \t\r\nformat", &kPlyInput},
      {"ply", &kPlyInput},
      {"ply             ", &kPlyInput},  // blanks to the end of the look
      {"G00,01,ptconv,\r\n", &kSimaInput},
      {"A01,1,KBM1,-1.5,2.5,3,\r\n", &kSimaInput},
      {"\xEF\xBB\xBFZ00,座標データ,\r\n", &kSimaInput},  // saved as UTF-8 with its mark
      {"\r\nG00,01,ptconv,\r\n", &kSimaInput},
      {"  \tG00,01,ptconv,\r\n", &kSimaInput},
      {"\n \r\n\t\r A01,1,P,1,2,3,", &kSimaInput},
      {"\xEF\xBB\xBF\r\n G00,", &kSimaInput},
      {"\xFF\xFEG\0" "0\0" "0\0,\0"s, &kSimaInput},  // UTF-16 with its mark
      {"\xFE\xFF\0\r\0\n\0 \0G\0" "0\0" "0\0,"s, &kSimaInput},
      {"", &kTextInput},
      {"1.5,2,3\r\n", &kTextInput},
      {"X,Y,Z\r\n", &kTextInput},
      {"plywood 1 2 3\n", &kTextInput},
      {"ply x\n", &kTextInput},
      {" ply\n", &kTextInput},
      {"PLY\n", &kTextInput},
      {"LAS 1 2 3\n", &kTextInput},
      {" LASF", &kTextInput},
      {"A1,2,3\n", &kTextInput},
      {"a01,1,p,1,2,3,\n", &kTextInput},
      {"\r\n  G00", &kTextInput},
      {"\r\n1 2 3\r\n", &kTextInput},
      {"\xFF\xFEL\0A\0S\0F\0"s, &kTextInput},  // UTF-16 text
      {"\xFF\xFEp\0l\0y\0\n\0"s, &kTextInput},
      {"\xFF\xFE\x21\xFF" "0\0" "0\0,\0"s, &kTextInput},  // a full-width capital
      {"\xFE\xFF\0G\0" "0\0" "0\0"s, &kTextInput},
  };
  for (const Case& c : cases) EXPECT_EQ(&DetectInputKind(c.start), c.kind) << c.start;
}

TEST(StartedInputFile, GivesTheBytesTakenFirstAndGoesBackToTheStart) {
  // Thousands of blank lines push the record code far from the first byte, so TakeStart must look
  // past them.
  const std::string blank_lines(4000, '\n');
  for (const std::string& contents : {"ply\nformat binary_little_endian 1.0\nend_header\n0123456789"s,
                                      blank_lines + "G00,01,ptconv,\r\nA01,1,P,1,2,3,\r\n", "1 2\n"s}) {
    // Chunk sizes of 1, 7 and 1000 change how the wrapped file splits its reads, and the result
    // must not depend on that.
    for (const std::size_t chunk : {1, 7, 1000}) {
      testing::Faults faults;
      faults.read_chunk = chunk;
      StartedInputFile file(std::make_unique<testing::MemoryInputFile>(contents, faults));
      ASSERT_TRUE(file.TakeStart());
      std::string read;
      for (int pass = 0; pass < 2; ++pass) {
        read.clear();
        char buffer[10];
        // Read returns the byte count and 0 at the end, so the loop stops at the end or on any
        // failure.
        for (std::ptrdiff_t count; (count = file.Read(buffer)) > 0;) read.append(buffer, static_cast<std::size_t>(count));
        EXPECT_EQ(read, contents) << chunk;
        // The second pass checks that after Rewind the start taken by TakeStart is given again.
        ASSERT_TRUE(file.Rewind());
      }
    }
  }
}

TEST(StartedInputFile, LooksPastTheBlankLinesAndBlanksAFileBeginsWithAndNoFurther) {
  const std::string blanks = std::string(3000, '\n') + "\r\n \t ";
  std::string utf16_blanks = "\xFE\xFF"s;
  for (int i = 0; i < 500; ++i) utf16_blanks += "\0\r\0\n"s;
  struct Case {
    std::string contents;
    std::size_t look;  // the bytes TakeStart takes
  };
  const std::vector<Case> cases = {
      {"1,2,3\r\n4,5,6\r\n7,8,9\r\n", kKindBytes},
      {"1 2", 3},
      {blanks + "G00,01,ptconv,\r\nA01,1,P,1,2,3,\r\n", blanks.size() + kKindBytes},
      {"\xEF\xBB\xBF" + blanks + "G00,01,ptconv,\r\n", 3 + blanks.size() + kKindBytes},
      {utf16_blanks + "\0G\0" "0\0" "0\0,\0" "0\0" "1\0,\0p\0t\0c\0o\0n\0v\0,"s, utf16_blanks.size() + kKindBytes},
      {std::string(kMaxKindBytes + 100, ' ') + "G00,", kMaxKindBytes},
  };
  for (const Case& c : cases) {
    for (const std::size_t chunk : {1, 7, 1000}) {
      testing::Faults faults;
      faults.read_chunk = chunk;
      // TakeStart succeeds only if it reads no byte past look, and Start must hold all look bytes.
      // Together these pin how far it reads.
      faults.fail_read_after = c.look;  // a read of any byte beyond the look fails
      StartedInputFile file(std::make_unique<testing::MemoryInputFile>(c.contents, faults));
      ASSERT_TRUE(file.TakeStart()) << c.look << ", reads of " << chunk;
      EXPECT_EQ(file.Start(), c.contents.substr(0, c.look)) << chunk;
    }
  }
  EXPECT_EQ(&DetectInputKind(cases[2].contents.substr(0, cases[2].look)), &kSimaInput);
  EXPECT_EQ(&DetectInputKind(cases[4].contents.substr(0, cases[4].look)), &kSimaInput);
  // A run of blanks longer than kMaxKindBytes hides the record code from the look, so the file is
  // taken as text.
  EXPECT_EQ(&DetectInputKind(cases[5].contents.substr(0, cases[5].look)), &kTextInput);
}

TEST(StartedInputFile, AsksATerminalNoMoreOnceItsEndWasRead) {
  // A terminal gives its end once for each Ctrl-D: each read after it asks
  // the user again.
  struct Terminal final : InputFile {
    std::string typed = "1 2 3\n";
    int reads_after_end = 0;
    std::ptrdiff_t Read(std::span<char> buffer) override {
      // Like a terminal, this keeps returning 0 and counts each read that reaches the end.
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
  // The reference is kept before ownership moves into the StartedInputFile, so the counter can be
  // checked afterwards.
  Terminal& typed = *terminal;
  StartedInputFile file(std::move(terminal));
  ASSERT_TRUE(file.TakeStart());
  char buffer[64];
  EXPECT_EQ(file.Read(buffer), 6);
  EXPECT_EQ(file.Read(buffer), 0);
  // Across TakeStart and both reads, the terminal was asked for its end only once.
  EXPECT_EQ(typed.reads_after_end, 1);
}

}  // namespace
}  // namespace ptconv
