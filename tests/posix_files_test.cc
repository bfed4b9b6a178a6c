#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <utility>

#include "convert/run.h"
#include "platform/files.h"
#include "temp_folder.h"

namespace ptconv {
namespace {

using testing::ReadFile;
using testing::WriteFile;

class StatusOnly final : public RunObserver {
 public:
  std::string status;
  void SetStatus(std::string_view text) override { status = text; }
  void ProcessMessages() override {}
};

class PosixFiles : public ::testing::Test {
 protected:
  void SetUp() override { WriteFile(input_, "1 2 3\r\n"); }

  // Runs a conversion from the input to `output` and returns its final status.
  std::string Convert(const std::string& output) {
    StatusOnly observer;
    RunConversion(files_, {input_, output, 255, 1, 1}, observer);
    return observer.status;
  }

  testing::TempFolder folder_;
  const std::string input_ = folder_ / "points.txt";
  PosixFileSystem files_;
};

TEST_F(PosixFiles, ConvertsAndReplacesAWritableOutput) {
  WriteFile(folder_ / "out.txt", std::string(10'000, 'x'));
  EXPECT_EQ(Convert(folder_ / "out.txt"), "完了 (1)");
  EXPECT_EQ(ReadFile(folder_ / "out.txt").substr(0, 22), "cn0 2.5 2.5 0 5\r\ncc0\r\n");
  EXPECT_EQ(ReadFile(folder_ / "out.txt").size(), 135u);
}

TEST_F(PosixFiles, RefusesAnOutputThatIsTheInputHoweverItIsNamed) {
  std::filesystem::create_symlink(input_, folder_ / "symlink.txt");
  std::filesystem::create_hard_link(input_, folder_ / "hardlink.txt");
  std::filesystem::create_directory(folder_ / "sub");
  for (const std::string& output : {input_, folder_ / "symlink.txt", folder_ / "hardlink.txt",
                                    folder_ / "sub/../points.txt", folder_ / "./points.txt"}) {
    EXPECT_EQ(Convert(output), "失敗 (0)：出力ファイルを作成できません") << output;
    EXPECT_EQ(ReadFile(input_), "1 2 3\r\n") << output;
  }
  EXPECT_TRUE(std::filesystem::is_symlink(folder_ / "symlink.txt"));
}

TEST_F(PosixFiles, LeavesAReadOnlyOutputAsItWasEvenForRoot) {
  const std::string output = folder_ / "readonly.txt";
  WriteFile(output, "keep");
  chmod(output.c_str(), 0444);
  EXPECT_EQ(Convert(output), "失敗 (0)：出力ファイルを作成できません");
  EXPECT_EQ(ReadFile(output), "keep");
}

TEST_F(PosixFiles, LeavesAnOutputLockedByAnotherProgramAsItWas) {
  const std::string output = folder_ / "locked.txt";
  WriteFile(output, "keep");
  for (const bool record_lock : {false, true}) {
    const int fd = open(output.c_str(), O_RDWR);
    ASSERT_GE(fd, 0);
    struct flock range {};
    range.l_type = F_RDLCK;
    range.l_whence = SEEK_SET;
    ASSERT_EQ(record_lock ? fcntl(fd, F_SETLK, &range) : flock(fd, LOCK_SH), 0);
    EXPECT_EQ(Convert(output), "失敗 (0)：出力ファイルを作成できません") << record_lock;
    EXPECT_EQ(ReadFile(output), "keep") << record_lock;
    close(fd);
  }
  EXPECT_EQ(Convert(output), "完了 (1)");
}

TEST_F(PosixFiles, CreatesNothingInAMissingFolder) {
  EXPECT_EQ(Convert(folder_ / "missing/out.txt"), "失敗 (0)：出力ファイルを作成できません");
  EXPECT_FALSE(std::filesystem::exists(folder_ / "missing"));
}

TEST_F(PosixFiles, ReportsAFullDiskAsAFailedWrite) {
  EXPECT_EQ(Convert("/dev/full"), "失敗 (1)：出力ファイルの書込みに失敗しました");
  EXPECT_TRUE(std::filesystem::exists("/dev/full"));  // never deletes what it did not make a file of
}

TEST_F(PosixFiles, SharesDevicesWithEveryone) {
  auto first = files_.CreateWrite("/dev/null");
  auto second = files_.CreateWrite("/dev/null");
  EXPECT_TRUE(first && second);
  auto input = files_.OpenRead("/dev/zero");
  EXPECT_TRUE(input);
}

TEST_F(PosixFiles, DeletesTheOutputOfAFailedRunButNotAFilePutInItsPlace) {
  const std::string output = folder_ / "out.txt";
  auto file = files_.CreateWrite(output);
  ASSERT_TRUE(file);
  const FileId id = file->Id();
  file->Close();
  std::filesystem::rename(output, folder_ / "moved.txt");
  WriteFile(output, "someone else's");
  EXPECT_FALSE(files_.Delete(output, id));
  EXPECT_EQ(ReadFile(output), "someone else's");
  std::filesystem::rename(folder_ / "moved.txt", output);
  EXPECT_TRUE(files_.Delete(output, id));
  EXPECT_FALSE(std::filesystem::exists(output));
}

TEST_F(PosixFiles, ReadsOnlyExistingFilesThatAreNoFolders) {
  std::filesystem::create_symlink(folder_ / "nowhere", folder_ / "dangling");
  EXPECT_TRUE(files_.Exists(input_));
  EXPECT_FALSE(files_.Exists(folder_ / "nowhere"));
  EXPECT_FALSE(files_.Exists(folder_ / "dangling"));
  EXPECT_FALSE(files_.Exists(folder_ / "."));
  EXPECT_EQ(files_.OpenRead(folder_ / "."), nullptr);
  EXPECT_EQ(files_.OpenRead(folder_ / "nowhere"), nullptr);
}

TEST_F(PosixFiles, LetsOthersOnlyReadWhatARunHoldsOpen) {
  auto input = files_.OpenRead(input_);
  ASSERT_TRUE(input);
  const int fd = open(input_.c_str(), O_RDONLY);
  EXPECT_EQ(flock(fd, LOCK_SH | LOCK_NB), 0);
  EXPECT_NE(flock(fd, LOCK_EX | LOCK_NB), 0);
  close(fd);
  auto output = files_.CreateWrite(folder_ / "out.txt");
  ASSERT_TRUE(output);
  const int out_fd = open((folder_ / "out.txt").c_str(), O_RDONLY);
  EXPECT_NE(flock(out_fd, LOCK_SH | LOCK_NB), 0);
  close(out_fd);
}

}  // namespace
}  // namespace ptconv

namespace ptconv {
namespace {

// Lets the test change the files while a run is under way.
class MidRun final : public RunObserver {
 public:
  explicit MidRun(std::function<void()> action) : action_(std::move(action)) {}
  std::string status;
  void SetStatus(std::string_view text) override { status = text; }
  void ProcessMessages() override {
    if (action_) std::exchange(action_, nullptr)();
  }

 private:
  std::function<void()> action_;
};

TEST_F(PosixFiles, ReadsOnWhenTheInputIsRemovedOrReplacedDuringTheRun) {
  std::string points;
  for (int i = 0; i < 3000; ++i) points += "1 2 3\r\n";
  for (const bool replace : {false, true}) {
    WriteFile(input_, points);
    MidRun observer([&] {
      std::filesystem::remove(input_);
      if (replace) WriteFile(input_, "4 5 6\r\n");
    });
    RunConversion(files_, {input_, folder_ / "out.txt", 255, 1, 1}, observer);
    EXPECT_EQ(observer.status, "完了 (3000)") << replace;
    EXPECT_EQ(ReadFile(folder_ / "out.txt").size(), 22 + 48 + 10 + 55 + 2999 * (48 + 55)) << replace;
  }
}

TEST_F(PosixFiles, FailsWhenTheOutputFolderIsRemovedDuringTheRun) {
  std::string points;
  for (int i = 0; i < 3000; ++i) points += "1 2 3\r\n";
  WriteFile(input_, points);
  std::filesystem::create_directory(folder_ / "sub");
  MidRun observer([&] { std::filesystem::remove_all(folder_ / "sub"); });
  RunConversion(files_, {input_, folder_ / "sub/out.txt", 255, 1, 1}, observer);
  EXPECT_EQ(observer.status, "失敗 (3000)：出力ファイルの書込みに失敗しました");
  EXPECT_EQ(ReadFile(input_), points);
}

}  // namespace
}  // namespace ptconv
