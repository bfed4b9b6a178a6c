/*
 * Checks the table of output kinds. The first row, commands, is what any path falls back to. The
 * dxf row is picked by a name ending in .dxf in any case, even with trailing dots and blanks. A
 * table given by the caller is matched by the patterns of its own rows, with the first row as the
 * fallback.
 */
#include "convert/write/output_kinds.h"

#include <gtest/gtest.h>

#include "convert/write/command_writer.h"

namespace ptconv {
namespace {

TEST(OutputKinds, TheDrawingCommandFileIsTheDefault) {
  const OutputKind& commands = OutputKinds().front();
  EXPECT_EQ(commands.name, "commands");
  EXPECT_EQ(commands.dialog_caption, "作図コマンドファイル(*.txt)");
  // make takes its options in braces: one value for commands here, three for dxf below. The header
  // of the writer it makes must equal kHeaderLines.
  EXPECT_EQ(commands.make({0.5})->Header(), kHeaderLines);
  // None of these paths gets the dxf row: .dxf inside a name or a folder, an ending other than
  // .dxf after trimming, an empty path, and names made only of dots or blanks.
  for (const char* path : {"ZTEMP.TXT", "plan.txt", "plan", "plan.dxf.txt", "", "dir.dxf/plan", "-", "dir.dxf/..",
                           "plan.dxf.txt.", "...", " "}) {
    EXPECT_EQ(&OutputKindOf(path), &commands) << path;
  }
}

TEST(OutputKinds, DxfIsTheKindOfANameEndingInDotDxfInAnyCase) {
  const OutputKind* dxf = OutputKindNamed("dxf");
  ASSERT_NE(dxf, nullptr);
  EXPECT_EQ(dxf->dialog_caption, "DXFファイル(*.dxf)");
  // Windows creates a name without the dots and blanks that end it.
  for (const char* path : {"plan.dxf", "PLAN.DXF", "dir/plan.Dxf", "plan.dxf.", "plan.dxf ", "plan.DXF. .."}) {
    EXPECT_EQ(&OutputKindOf(path), dxf) << path;
  }
  EXPECT_EQ(dxf->make({0.5, 0.5, DxfVersion::kR2004})->Format(), "DXF R2004");
  EXPECT_EQ(OutputKindNamed("commands"), &OutputKinds().front());
  // Lookup by name is case-sensitive, unlike the match of a path's ending.
  EXPECT_EQ(OutputKindNamed("DXF"), nullptr);
}

TEST(OutputKinds, AKindIsChosenByThePatternOfItsRowInAnyCase) {
  constexpr std::string_view kTextPatterns[] = {"*.txt"};
  constexpr std::string_view kOtherPatterns[] = {"*.out", "*.o2"};
  const OutputKind kinds[] = {
      {.name = "commands", .patterns = kTextPatterns, .dialog_caption = "", .make = nullptr},
      {.name = "other", .patterns = kOtherPatterns, .dialog_caption = "", .make = nullptr},
  };
  struct Case {
    const char* path;
    std::string_view kind;
  };
  // a.outx shows that a pattern must match the whole ending. out shows that a bare word equal to
  // the extension is not matched. Both fall to the first row.
  for (const auto& [path, kind] : {Case{"a.out", "other"}, Case{"A.OUT", "other"}, Case{"dir/a.O2", "other"},
                                   Case{"a.txt", "commands"}, Case{"a.outx", "commands"}, Case{"out", "commands"}}) {
    EXPECT_EQ(OutputKindOf(path, kinds).name, kind) << path;
  }
}

}  // namespace
}  // namespace ptconv
