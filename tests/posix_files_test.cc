#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <set>
#include <utility>

#include "convert/run.h"
#include "system/posix/files.h"
#include "mid_run.h"
#include "repeated_points.h"
#include "temp_folder.h"

namespace ptconv {
namespace {

using testing::ReadFile;
using testing::RepeatedPoints;
using testing::RepeatedPointsOutputSize;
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

  // The names in the test's folder (or in `sub`), hidden ones included.
  std::set<std::string> Names(const std::string& sub = "") const {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder_ / sub)) {
      names.insert(entry.path().filename().string());
    }
    return names;
  }

  testing::TempFolder folder_;
  const std::string input_ = folder_ / "points.txt";
  PosixFileSystem files_;
};

TEST_F(PosixFiles, GoesBackToWhereStandardInputStoodNotToTheFilesStart) {
  WriteFile(input_, "header\n1 2 3\n");
  const int saved = dup(STDIN_FILENO);
  const int fd = open(input_.c_str(), O_RDONLY);
  ASSERT_EQ(lseek(fd, 7, SEEK_SET), 7);  // read into by the program that started this one
  ASSERT_EQ(dup2(fd, STDIN_FILENO), STDIN_FILENO);
  close(fd);
  {
    Opened<InputFile> input = OpenStandardInput();
    ASSERT_TRUE(input.file);
    for (int pass = 0; pass < 2; ++pass) {
      char buffer[64];
      const std::ptrdiff_t count = input.file->Read(buffer);
      EXPECT_EQ(std::string(buffer, static_cast<std::size_t>(std::max<std::ptrdiff_t>(count, 0))), "1 2 3\n") << pass;
      EXPECT_TRUE(input.file->Rewind());
    }
  }
  dup2(saved, STDIN_FILENO);
  close(saved);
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
  EXPECT_EQ(Names(), (std::set<std::string>{"hardlink.txt", "points.txt", "sub", "symlink.txt"}));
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
  EXPECT_TRUE(first.file && second.file);
  EXPECT_TRUE(first.file->Write("x") && first.file->Commit());
  EXPECT_TRUE(second.file->Discard());
  EXPECT_TRUE(std::filesystem::exists("/dev/null"));
  EXPECT_TRUE(files_.OpenRead("/dev/zero").file);
}

TEST_F(PosixFiles, GivesTheSystemsReasonForARefusal) {
  const std::string output = folder_ / "readonly.txt";
  WriteFile(output, "keep");
  chmod(output.c_str(), 0444);
  auto locked = files_.OpenRead(input_);
  struct Case {
    std::string path, reason;
  };
  const std::vector<Case> cases = {
      {folder_ / "missing/out.txt", "No such file or directory"},
      {folder_ / "", "Is a directory"},
      {output, "Permission denied"},
      {input_, "in use by another program, or it is the input file"},
  };
  for (const Case& c : cases) {
    const Opened<OutputFile> opened = files_.CreateWrite(c.path);
    EXPECT_EQ(opened.file, nullptr) << c.path;
    EXPECT_EQ(opened.error, c.reason) << c.path;
  }
  EXPECT_EQ(files_.OpenRead(folder_ / "nowhere").error, "No such file or directory");
  EXPECT_EQ(files_.OpenRead(folder_ / "").error, "Is a directory");
}

TEST_F(PosixFiles, ReadsOnlyExistingFilesThatAreNoFolders) {
  std::filesystem::create_symlink(folder_ / "nowhere", folder_ / "dangling");
  EXPECT_TRUE(files_.Exists(input_));
  EXPECT_FALSE(files_.Exists(folder_ / "nowhere"));
  EXPECT_FALSE(files_.Exists(folder_ / "dangling"));
  EXPECT_FALSE(files_.Exists(folder_ / "."));
  EXPECT_EQ(files_.OpenRead(folder_ / ".").file, nullptr);
  EXPECT_EQ(files_.OpenRead(folder_ / "nowhere").file, nullptr);
}

TEST_F(PosixFiles, LetsOthersOnlyReadWhatARunHoldsOpen) {
  auto input = files_.OpenRead(input_);
  ASSERT_TRUE(input.file);
  const int fd = open(input_.c_str(), O_RDONLY);
  EXPECT_EQ(flock(fd, LOCK_SH | LOCK_NB), 0);
  EXPECT_NE(flock(fd, LOCK_EX | LOCK_NB), 0);
  close(fd);
  WriteFile(folder_ / "out.txt", "the last drawing");
  auto output = files_.CreateWrite(folder_ / "out.txt");
  ASSERT_TRUE(output.file);
  const int out_fd = open((folder_ / "out.txt").c_str(), O_RDONLY);
  EXPECT_NE(flock(out_fd, LOCK_SH | LOCK_NB), 0);
  close(out_fd);
}

}  // namespace
}  // namespace ptconv

namespace ptconv {
namespace {

using testing::MidRun;

TEST_F(PosixFiles, ReadsOnWhenTheInputIsRemovedOrReplacedDuringTheRun) {
  const std::string points = RepeatedPoints(3000);
  for (const bool replace : {false, true}) {
    WriteFile(input_, points);
    MidRun observer([&] {
      std::filesystem::remove(input_);
      if (replace) WriteFile(input_, "4 5 6\r\n");
    });
    RunConversion(files_, {input_, folder_ / "out.txt", 255, 1, 1}, observer);
    EXPECT_EQ(observer.status, "完了 (3000)") << replace;
    EXPECT_EQ(ReadFile(folder_ / "out.txt").size(), RepeatedPointsOutputSize(3000)) << replace;
  }
}

TEST_F(PosixFiles, FailsWhenTheOutputFolderIsRemovedDuringTheRun) {
  const std::string points = RepeatedPoints(3000);
  WriteFile(input_, points);
  std::filesystem::create_directory(folder_ / "sub");
  MidRun observer([&] { std::filesystem::remove_all(folder_ / "sub"); });
  RunConversion(files_, {input_, folder_ / "sub/out.txt", 255, 1, 1}, observer);
  EXPECT_EQ(observer.status, "失敗 (3000)：出力ファイルの書込みに失敗しました");
  EXPECT_EQ(ReadFile(input_), points);
}

TEST_F(PosixFiles, KeepsWhatThePathHeldUntilTheOutputIsWhole) {
  const std::string output = folder_ / "out.txt";
  WriteFile(output, "the last drawing");
  WriteFile(input_, RepeatedPoints(3000));
  std::set<std::string> names_during_run;
  std::string held_during_run;
  MidRun observer([&] {
    names_during_run = Names();
    held_during_run = ReadFile(output);
  });
  RunConversion(files_, {input_, output, 255, 1, 1}, observer);
  EXPECT_EQ(observer.status, "完了 (3000)");
  EXPECT_EQ(held_during_run, "the last drawing");
  ASSERT_EQ(names_during_run.size(), 3u);
  EXPECT_TRUE(names_during_run.begin()->starts_with(".out.txt.ptconv-")) << *names_during_run.begin();
  EXPECT_EQ(ReadFile(output).size(), RepeatedPointsOutputSize(3000));
  EXPECT_EQ(Names(), (std::set<std::string>{"out.txt", "points.txt"}));
}

TEST_F(PosixFiles, LeavesNothingAtThePathAfterAFailureButAFilePutThereMeanwhile) {
  const std::string output = folder_ / "out.txt";
  WriteFile(input_, RepeatedPoints(3000, "1e400 0 0\r\n"));
  for (const bool replaced : {false, true}) {
    WriteFile(output, "the last drawing");
    MidRun observer([&] {
      if (replaced) std::filesystem::remove(output), WriteFile(output, "someone else's");
    });
    RunConversion(files_, {input_, output, 255, 1, 1}, observer);
    EXPECT_EQ(observer.status, "失敗 (3001)：浮動小数点数のオーバーフロー");
    if (replaced) {
      EXPECT_EQ(ReadFile(output), "someone else's");
      std::filesystem::remove(output);
    }
    EXPECT_EQ(Names(), (std::set<std::string>{"points.txt"})) << replaced;
  }
}

TEST_F(PosixFiles, GivesTheNewOutputThePermissionsOfTheOldOne) {
  const std::string output = folder_ / "out.txt";
  for (const mode_t mode : {0600, 0640, 0604, 0755}) {
    WriteFile(output, "the last drawing");
    chmod(output.c_str(), mode);
    EXPECT_EQ(Convert(output), "完了 (1)");
    struct stat status {};
    stat(output.c_str(), &status);
    EXPECT_EQ(status.st_mode & 07777, mode);
  }
}

TEST_F(PosixFiles, ReplacesTheTargetOfALinkAndWritesAFileOfSeveralNamesInPlace) {
  std::filesystem::create_directory(folder_ / "elsewhere");
  const std::string target = folder_ / "elsewhere/target.txt";
  WriteFile(target, "the last drawing");
  std::filesystem::create_symlink("elsewhere/target.txt", folder_ / "link.txt");
  std::filesystem::create_symlink(folder_ / "elsewhere/new.txt", folder_ / "dangling.txt");
  EXPECT_EQ(Convert(folder_ / "link.txt"), "完了 (1)");
  EXPECT_EQ(Convert(folder_ / "dangling.txt"), "完了 (1)");
  EXPECT_TRUE(std::filesystem::is_symlink(folder_ / "link.txt"));
  EXPECT_EQ(ReadFile(target).size(), 135u);
  EXPECT_EQ(ReadFile(folder_ / "elsewhere/new.txt").size(), 135u);
  EXPECT_EQ(Names("elsewhere"), (std::set<std::string>{"new.txt", "target.txt"}));

  const std::string named_twice = folder_ / "twice.txt";
  WriteFile(named_twice, "the last drawing");
  std::filesystem::create_hard_link(named_twice, folder_ / "other-name.txt");
  EXPECT_EQ(Convert(named_twice), "完了 (1)");
  EXPECT_EQ(ReadFile(folder_ / "other-name.txt"), ReadFile(named_twice));
  EXPECT_EQ(std::filesystem::hard_link_count(named_twice), 2u);
  EXPECT_EQ(Names(), (std::set<std::string>{"dangling.txt", "elsewhere", "link.txt", "other-name.txt", "points.txt",
                                            "twice.txt"}));
}

}  // namespace
}  // namespace ptconv
