#include "convert/run.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "memory_files.h"

namespace ptconv {
namespace {

class RecordingObserver final : public RunObserver {
 public:
  std::vector<std::string> statuses;
  int pumps = 0;
  void SetStatus(std::string_view text) override { statuses.emplace_back(text); }
  void ProcessMessages() override { ++pumps; }
};

std::string ReadFixture(const std::string& name) {
  std::ifstream file(std::string(PTCONV_FIXTURES) + "/" + name, std::ios::binary);
  EXPECT_TRUE(file) << name;
  std::ostringstream contents;
  contents << file.rdbuf();
  return contents.str();
}

struct Conversion {
  testing::MemoryFileSystem files;
  RecordingObserver observer;
  RunOutcome outcome{};

  explicit Conversion(std::string input) { files.files["in.txt"] = std::move(input); }
  Conversion& Run(double radius = 1, double scale = 1, std::int32_t colour = 255) {
    outcome = RunConversion(files, {"in.txt", "out.txt", colour, radius, scale}, observer);
    return *this;
  }
  std::string Output() const { return files.files.at("out.txt"); }
  bool HasOutput() const { return files.files.contains("out.txt"); }
};

constexpr std::string_view kHeader = "cn0 2.5 2.5 0 5\r\ncc0\r\n";

TEST(RunConversion, ConvertsEachFixtureToItsExpectedCommands) {
  struct Case {
    std::string name;
    double radius, scale;
    std::string status;
  };
  const std::vector<Case> cases = {
      {"sample", 0.5, 2, "完了 (2)"},
      {"line_ends_crlf", 1, 1, "完了 (3)"},
      {"line_ends_lf", 1, 1, "完了 (3)"},
      {"line_ends_cr", 1, 1, "完了 (3)"},
      {"ctrl_z", 1, 1, "完了 (3)"},
      {"bom_utf8", 1, 1, "完了 (3)"},
      {"bom_utf16le", 1, 1, "完了 (3)"},
      {"bom_utf16be", 1, 1, "完了 (4)"},  // its last line holds only an ideographic space
      {"colours", 1, 1, "完了 (9)"},
      {"fields", 1, 1, "完了 (7)"},
      {"empty", 1, 1, "完了 (0)"},
  };
  for (const Case& c : cases) {
    Conversion conversion(ReadFixture(c.name + ".txt"));
    conversion.Run(c.radius, c.scale);
    EXPECT_EQ(conversion.outcome.failure, RunFailure::kNone) << c.name;
    EXPECT_EQ(conversion.Output(), ReadFixture(c.name + ".expected")) << c.name;
    EXPECT_EQ(conversion.observer.statuses, std::vector<std::string>{c.status}) << c.name;
    EXPECT_EQ(conversion.files.open_inputs + conversion.files.open_outputs, 0) << c.name;
  }
}

TEST(RunConversion, ShowsProgressAfterEveryThousandthLine) {
  const auto statuses = [](int lines) {
    std::string input;
    for (int i = 0; i < lines; ++i) input += "1 2 3\r\n";
    Conversion conversion(input);
    conversion.Run();
    return std::make_pair(conversion.observer.statuses, conversion.observer.pumps);
  };
  EXPECT_EQ(statuses(999), std::make_pair(std::vector<std::string>{"完了 (999)"}, 0));
  EXPECT_EQ(statuses(1000), std::make_pair(std::vector<std::string>{"読込中：1000", "完了 (1000)"}, 1));
  EXPECT_EQ(statuses(1001), std::make_pair(std::vector<std::string>{"読込中：1000", "完了 (1001)"}, 1));
  EXPECT_EQ(statuses(2000), std::make_pair(std::vector<std::string>{"読込中：1000", "読込中：2000", "完了 (2000)"}, 2));
}

TEST(RunConversion, ScalesCoordinatesButNotTheRadius) {
  Conversion conversion("0.001 0.002 0.003\r\n");
  conversion.Run(0.001, 1000);
  EXPECT_EQ(conversion.Output(), std::string(kHeader) +
                                     "c2 1.000000 2.000000 10 0 \"3.000000 , 3.000000\r\n"
                                     "lc10 255\r\n"
                                     "sc 1.000000 2.000000 0.001 1 0 0 6.28318530717959 100\r\n");
}

TEST(RunConversion, GivesEachPointTheDefaultColourWhenItHasNoneOfItsOwn) {
  Conversion conversion("1 2 3\r\n");
  conversion.Run(1, 1, 0x00FF00);
  EXPECT_NE(conversion.Output().find("lc10 65280\r\n"), std::string::npos);
}

TEST(RunConversion, FailsOnOverflowAndLeavesNoOutput) {
  struct Case {
    std::string input;
    double scale;
    std::string status;
  };
  const std::vector<Case> cases = {
      {"1 2 3\r\n4 5 6\r\n1e400 0 0\r\n7 8 9\r\n", 1, "失敗 (3)：浮動小数点数のオーバーフロー"},
      {"1 2 3\r\n0 0 1e300\r\n", 1e10, "失敗 (2)：浮動小数点数のオーバーフロー"},
      {"0 -1e308 0\r\n", 10, "失敗 (1)：浮動小数点数のオーバーフロー"},
      {"0 0\r\n1e400\r\n", 1, "完了 (2)"},  // skipped lines are never read as numbers
  };
  for (const Case& c : cases) {
    Conversion conversion(c.input);
    conversion.Run(1, c.scale);
    EXPECT_EQ(conversion.observer.statuses.back(), c.status) << c.input;
    EXPECT_EQ(conversion.HasOutput(), c.status.starts_with("完了")) << c.input;
    EXPECT_EQ(conversion.files.files.at("in.txt"), c.input);
  }
}

TEST(RunConversion, CleansUpAfterEveryKindOfFileFailure) {
  std::string input;
  constexpr int kLines = 50'000;  // an output of several blocks
  for (int i = 0; i < kLines; ++i) input += "12345.678,23456.789,123.456\r\n";
  struct Case {
    std::string what;
    std::function<void(testing::Faults&)> inject;
    std::string status;  // "n" stands for a line count within the file
    bool output_left;
  };
  const std::vector<Case> cases = {
      {"read fails", [](auto& f) { f.read_chunk = 1000, f.fail_read_after = 50'000; },
       "失敗 (1724)：入力ファイルの読込みに失敗しました", false},
      {"write fails", [](auto& f) { f.fail_write_after = 1'500'000; }, "失敗 (n)：出力ファイルの書込みに失敗しました", false},
      {"output close fails", [](auto& f) { f.fail_close_output = true; }, "失敗 (50000)：出力ファイルの書込みに失敗しました", false},
      {"input close fails", [](auto& f) { f.fail_close_input = true; }, "失敗 (50000)：入力ファイルの読込みに失敗しました", false},
      {"create refused", [](auto& f) { f.refuse_create = true; }, "失敗 (0)：出力ファイルを作成できません", false},
      {"delete fails", [](auto& f) { f.fail_write_after = 1'500'000, f.fail_delete = true; },
       "失敗 (n)：出力ファイルの書込みに失敗しました", true},
  };
  for (const Case& c : cases) {
    Conversion conversion(input);
    c.inject(conversion.files.faults);
    conversion.Run();
    std::string status = c.status;
    if (const auto n = status.find("(n)"); n != std::string::npos) {
      EXPECT_GT(conversion.outcome.lines, 0u) << c.what;
      EXPECT_LT(conversion.outcome.lines, static_cast<std::uint64_t>(kLines)) << c.what;
      status.replace(n + 1, 1, std::to_string(conversion.outcome.lines));
    }
    EXPECT_EQ(conversion.observer.statuses.back(), status) << c.what;
    EXPECT_EQ(conversion.HasOutput(), c.output_left) << c.what;
    EXPECT_EQ(conversion.files.open_inputs, 0) << c.what;
    EXPECT_EQ(conversion.files.open_outputs, 0) << c.what;
    EXPECT_EQ(conversion.files.files.at("in.txt"), input) << c.what;
  }
}

TEST(RunConversion, FailsWithoutTouchingAnythingWhenTheInputCannotBeOpened) {
  testing::MemoryFileSystem files;
  files.files["out.txt"] = "theirs";
  RecordingObserver observer;
  const RunOutcome outcome = RunConversion(files, {"missing.txt", "out.txt", 255, 1, 1}, observer);
  EXPECT_EQ(outcome.failure, RunFailure::kOpenInput);
  EXPECT_EQ(observer.statuses, std::vector<std::string>{"失敗 (0)：入力ファイルを開けません"});
  EXPECT_EQ(files.files.at("out.txt"), "theirs");
  EXPECT_TRUE(files.deleted.empty());
}

TEST(CompletionText, CountsBeyondThirtyTwoBits) {
  EXPECT_EQ(CompletionText({RunFailure::kNone, 4'294'967'297}), "完了 (4294967297)");
  EXPECT_EQ(ProgressText(2'147'484'000), "読込中：2147484000");
}

}  // namespace
}  // namespace ptconv
