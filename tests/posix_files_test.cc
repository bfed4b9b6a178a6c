/*
 * Exercises PosixFileSystem against a real temporary folder, either through whole conversions with
 * RunConversion or through direct calls to CreateWrite, OpenRead, Examine and OpenStandardInput. A
 * conversion is judged by the status string its observer keeps, where 完了 means done and 失敗 means
 * failed, and by what is left on disk. MidRun observers act on the folder while a run is under
 * way, which shows that a new output stays under a hidden temporary name until it is whole. The
 * last group needs root: it gives files to other users and runs conversions in a forked child as
 * another uid.
 */
#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <set>
#include <utility>

#include "allocation_failures.h"
#include "status_only.h"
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

using testing::StatusOnly;

// Each test starts with an input of one point, "1 2 3", in a folder of its own; every run here
// uses the options 255, 1, 1.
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
    // An empty sub names the folder itself; directory_iterator lists dot-files too, which is how
    // the hidden temporary outputs are seen.
    for (const auto& entry : std::filesystem::directory_iterator(folder_ / sub)) {
      names.insert(entry.path().filename().string());
    }
    return names;
  }

  testing::TempFolder folder_;
  // Declared after folder_ because members are initialised in declaration order, and this one
  // needs the folder.
  const std::string input_ = folder_ / "points.txt";
  PosixFileSystem files_;
};

TEST_F(PosixFiles, TakesARelativePathFromTheCurrentFolder) {
  std::filesystem::create_directory(folder_ / "sub");
  std::filesystem::create_symlink(folder_ / "sub", folder_ / "sub-link");
  const std::filesystem::path before = std::filesystem::current_path();
  std::filesystem::current_path(folder_ / "sub");
  // Three spellings of the same file from inside sub, one through the symlink and one with . and
  // .. parts; each must land in sub/out.txt.
  for (const std::string output : {"out.txt", "../sub-link/out.txt", "./../sub/./out.txt"}) {
    EXPECT_EQ(Convert(output), "完了 (1)") << output;
    // 135 bytes is the output for the single point that SetUp writes.
    EXPECT_EQ(ReadFile(folder_ / "sub/out.txt").size(), 135u) << output;
  }
  std::filesystem::current_path(folder_ / "sub-link");  // .. is the parent of the folder linked to
  EXPECT_EQ(Convert("../other.txt"), "完了 (1)");
  std::filesystem::current_path(before);
  // Neither folder may keep a temporary or stray name after the runs.
  EXPECT_EQ(Names("sub"), (std::set<std::string>{"out.txt"}));
  EXPECT_EQ(Names(), (std::set<std::string>{"other.txt", "points.txt", "sub", "sub-link"}));
}

TEST_F(PosixFiles, GoesBackToWhereStandardInputStoodNotToTheFilesStart) {
  WriteFile(input_, "header\n1 2 3\n");
  // The real standard input is saved and restored at the end, because dup2 replaces it for the
  // whole test process.
  const int saved = dup(STDIN_FILENO);
  const int fd = open(input_.c_str(), O_RDONLY);
  ASSERT_EQ(lseek(fd, 7, SEEK_SET), 7);  // read into by the program that started this one
  ASSERT_EQ(dup2(fd, STDIN_FILENO), STDIN_FILENO);
  // Closing fd keeps the file open: standard input now holds its own descriptor to the same open
  // file, sharing its offset of 7.
  close(fd);
  {
    Opened<InputFile> input = OpenStandardInput();
    ASSERT_TRUE(input.file);
    // Two passes: Rewind must go back to offset 7, where standard input stood when it was opened,
    // so the second read also skips "header\n".
    for (int pass = 0; pass < 2; ++pass) {
      char buffer[64];
      const std::ptrdiff_t count = input.file->Read(buffer);
      // A failed Read gives a negative count, which is clamped to 0 so the string is still built
      // from a valid length.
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
  // Five names for the input: itself, a symlink, a hard link, and two paths with . or .. parts;
  // each is refused and the input stays byte for byte.
  for (const std::string& output : {input_, folder_ / "symlink.txt", folder_ / "hardlink.txt",
                                    folder_ / "sub/../points.txt", folder_ / "./points.txt"}) {
    EXPECT_EQ(Convert(output), "失敗 (0)：出力ファイルを作成できません") << output;
    EXPECT_EQ(ReadFile(input_), "1 2 3\r\n") << output;
  }
  // The symlink must not be replaced by a file either.
  EXPECT_TRUE(std::filesystem::is_symlink(folder_ / "symlink.txt"));
  EXPECT_EQ(Names(), (std::set<std::string>{"hardlink.txt", "points.txt", "sub", "symlink.txt"}));
}

TEST_F(PosixFiles, LeavesAReadOnlyOutputAsItWasEvenForRoot) {
  const std::string output = folder_ / "readonly.txt";
  WriteFile(output, "keep");
  // 0444 leaves no write bit, yet root could still open the file for writing; the output must stay
  // "keep" all the same.
  chmod(output.c_str(), 0444);
  EXPECT_EQ(Convert(output), "失敗 (0)：出力ファイルを作成できません");
  EXPECT_EQ(ReadFile(output), "keep");
}

TEST_F(PosixFiles, LeavesAnOutputLockedByAnotherProgramAsItWas) {
  const std::string output = folder_ / "locked.txt";
  WriteFile(output, "keep");
  // Both lock kinds are tried, because flock locks and fcntl record locks are kept apart on Linux
  // and a check of one would not see the other.
  for (const bool record_lock : {false, true}) {
    const int fd = open(output.c_str(), O_RDWR);
    ASSERT_GE(fd, 0);
    struct flock range {};
    // A zeroed flock with l_len 0 covers the whole file, so a shared read lock on all of it is
    // enough to refuse the output.
    range.l_type = F_RDLCK;
    range.l_whence = SEEK_SET;
    ASSERT_EQ(record_lock ? fcntl(fd, F_SETLK, &range) : flock(fd, LOCK_SH), 0);
    EXPECT_EQ(Convert(output), "失敗 (0)：出力ファイルを作成できません") << record_lock;
    EXPECT_EQ(ReadFile(output), "keep") << record_lock;
    // Closing fd drops whichever lock it held, so the final run after the loop succeeds.
    close(fd);
  }
  EXPECT_EQ(Convert(output), "完了 (1)");
}

TEST_F(PosixFiles, CreatesNothingInAMissingFolder) {
  EXPECT_EQ(Convert(folder_ / "missing/out.txt"), "失敗 (0)：出力ファイルを作成できません");
  // The failed create must not make the missing folder on its way.
  EXPECT_FALSE(std::filesystem::exists(folder_ / "missing"));
}

TEST_F(PosixFiles, ReportsAFullDiskAsAFailedWrite) {
  // /dev/full opens but fails every write with ENOSPC, so the run fails on writing, with 1 in the
  // status.
  EXPECT_EQ(Convert("/dev/full"), "失敗 (1)：出力ファイルの書込みに失敗しました");
  EXPECT_TRUE(std::filesystem::exists("/dev/full"));  // never deletes what it did not make a file of
}

TEST_F(PosixFiles, SharesDevicesWithEveryone) {
  // Two writers to the same device both open, so nothing locks the second one out.
  auto first = files_.CreateWrite("/dev/null");
  auto second = files_.CreateWrite("/dev/null");
  EXPECT_TRUE(first.file && second.file);
  EXPECT_TRUE(first.file->Write("x") && first.file->Commit());
  // Discard on a device must leave the device in place.
  EXPECT_TRUE(second.file->Discard());
  EXPECT_TRUE(std::filesystem::exists("/dev/null"));
  EXPECT_TRUE(files_.OpenRead("/dev/zero").file);
}

TEST_F(PosixFiles, GivesTheSystemsReasonForARefusal) {
  const std::string output = folder_ / "readonly.txt";
  WriteFile(output, "keep");
  chmod(output.c_str(), 0444);
  // The input is kept open through OpenRead, and that hold is what makes CreateWrite on input_
  // fail with the wording of its own shown below.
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

// Examine follows links: a dangling link counts as nothing, and both a FIFO and a character device
// count as streams.
TEST_F(PosixFiles, TellsWhatAPathNamesFollowingLinks) {
  std::filesystem::create_symlink(folder_ / "nowhere", folder_ / "dangling");
  std::filesystem::create_symlink(input_, folder_ / "link");
  ASSERT_EQ(mkfifo((folder_ / "fifo").c_str(), 0600), 0);
  struct Case {
    std::string path;
    PathKind kind;
    std::string reason;
  };
  const std::vector<Case> cases = {
      {input_, PathKind::kRegularFile, ""},
      {folder_ / "link", PathKind::kRegularFile, ""},
      {folder_ / "nowhere", PathKind::kNothing, "No such file or directory"},
      {folder_ / "dangling", PathKind::kNothing, "No such file or directory"},
      {input_ + "/x", PathKind::kNothing, "Not a directory"},
      {folder_ / ".", PathKind::kFolder, ""},
      {folder_ / "fifo", PathKind::kStream, ""},
      {"/dev/null", PathKind::kStream, ""},
  };
  for (const Case& c : cases) {
    const PathLookup lookup = files_.Examine(c.path);
    EXPECT_EQ(lookup.kind, c.kind) << c.path;
    EXPECT_EQ(lookup.reason, c.reason) << c.path;
  }
}

TEST_F(PosixFiles, OpensNoFolderAndNoMissingFile) {
  EXPECT_EQ(files_.OpenRead(folder_ / ".").file, nullptr);
  EXPECT_EQ(files_.OpenRead(folder_ / "nowhere").file, nullptr);
}

TEST_F(PosixFiles, LetsOthersOnlyReadWhatARunHoldsOpen) {
  auto input = files_.OpenRead(input_);
  ASSERT_TRUE(input.file);
  const int fd = open(input_.c_str(), O_RDONLY);
  // While a run holds the input, others may still take a shared lock but not an exclusive one;
  // LOCK_NB makes flock fail at once instead of waiting.
  EXPECT_EQ(flock(fd, LOCK_SH | LOCK_NB), 0);
  EXPECT_NE(flock(fd, LOCK_EX | LOCK_NB), 0);
  close(fd);
  WriteFile(folder_ / "out.txt", "the last drawing");
  auto output = files_.CreateWrite(folder_ / "out.txt");
  ASSERT_TRUE(output.file);
  // The file already at the output path is held so that even a shared lock fails while the new
  // output is being made.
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
  // 3000 points make the run long enough for its input name to be removed mid-run; the run reads
  // on from the file it already has open, whether or not the name is reused.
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
  // Removing the output's folder mid-run takes the temporary file with it, so a later write fails;
  // the input stays untouched.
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
  // A mid-run snapshot: the old output must still read as before, and the only extra name must be
  // a hidden temporary.
  MidRun observer([&] {
    names_during_run = Names();
    held_during_run = ReadFile(output);
  });
  RunConversion(files_, {input_, output, 255, 1, 1}, observer);
  EXPECT_EQ(observer.status, "完了 (3000)");
  EXPECT_EQ(held_during_run, "the last drawing");
  // Three names: points.txt, out.txt and the temporary, which sorts first because '.' comes before
  // letters.
  ASSERT_EQ(names_during_run.size(), 3u);
  EXPECT_TRUE(names_during_run.begin()->starts_with(".out.txt.ptconv-")) << *names_during_run.begin();
  EXPECT_EQ(ReadFile(output).size(), RepeatedPointsOutputSize(3000));
  EXPECT_EQ(Names(), (std::set<std::string>{"out.txt", "points.txt"}));
}

TEST_F(PosixFiles, LeavesNothingAtThePathAfterAFailureButAFilePutThereMeanwhile) {
  const std::string output = folder_ / "out.txt";
  // Each 1e400 line overflows a double, which fails the run.
  WriteFile(input_, RepeatedPoints(3000, "1e400 0 0\r\n"));
  for (const bool replaced : {false, true}) {
    WriteFile(output, "the last drawing");
    MidRun observer([&] {
      // The comma operator puts both statements under the one if.
      if (replaced) std::filesystem::remove(output), WriteFile(output, "someone else's");
    });
    RunConversion(files_, {input_, output, 255, 1, 1}, observer);
    EXPECT_EQ(observer.status, "失敗 (3001)：浮動小数点数のオーバーフロー");
    if (replaced) {
      EXPECT_EQ(ReadFile(output), "someone else's");
      std::filesystem::remove(output);
    }
    // After a failure the old output is gone as well, unless another file was put at the path
    // meanwhile; that file is left alone, and the test removes it itself.
    EXPECT_EQ(Names(), (std::set<std::string>{"points.txt"})) << replaced;
  }
}

TEST_F(PosixFiles, GivesTheNewOutputThePermissionsOfTheOldOne) {
  const std::string output = folder_ / "out.txt";
  // The old output gets each mode in turn, and the new file must carry the same bits, group and
  // other read included.
  for (const mode_t mode : {0600, 0640, 0604, 0755}) {
    WriteFile(output, "the last drawing");
    chmod(output.c_str(), mode);
    EXPECT_EQ(Convert(output), "完了 (1)");
    struct stat status {};
    stat(output.c_str(), &status);
    EXPECT_EQ(status.st_mode & 07777, mode);
  }
}

TEST_F(PosixFiles, ReplacesTheTargetOfALinkAndPartsAFileFromItsOtherNames) {
  std::filesystem::create_directory(folder_ / "elsewhere");
  const std::string target = folder_ / "elsewhere/target.txt";
  WriteFile(target, "the last drawing");
  // A relative link resolves from the link's own folder: the target is replaced while the link
  // stays, and a dangling link gets its target created.
  std::filesystem::create_symlink("elsewhere/target.txt", folder_ / "link.txt");
  std::filesystem::create_symlink(folder_ / "elsewhere/new.txt", folder_ / "dangling.txt");
  EXPECT_EQ(Convert(folder_ / "link.txt"), "完了 (1)");
  EXPECT_EQ(Convert(folder_ / "dangling.txt"), "完了 (1)");
  EXPECT_TRUE(std::filesystem::is_symlink(folder_ / "link.txt"));
  EXPECT_EQ(ReadFile(target).size(), 135u);
  EXPECT_EQ(ReadFile(folder_ / "elsewhere/new.txt").size(), 135u);
  EXPECT_EQ(Names("elsewhere"), (std::set<std::string>{"new.txt", "target.txt"}));

  // The other names keep the old contents, whether the run succeeds or fails.
  const std::string named_twice = folder_ / "twice.txt";
  const std::string other_name = folder_ / "other-name.txt";
  WriteFile(named_twice, "the last drawing");
  // twice.txt and other-name.txt are now two names of one file.
  std::filesystem::create_hard_link(named_twice, other_name);
  EXPECT_EQ(Convert(named_twice), "完了 (1)");
  EXPECT_EQ(ReadFile(named_twice).size(), 135u);
  EXPECT_EQ(ReadFile(other_name), "the last drawing");
  // Replacing twice.txt gives it a new file, so other-name.txt is left as the only name of the old
  // one.
  EXPECT_EQ(std::filesystem::hard_link_count(other_name), 1u);
  std::filesystem::remove(named_twice);
  // Linked again for the failing run, which removes twice.txt but must not touch the contents
  // still reached through other-name.txt.
  std::filesystem::create_hard_link(other_name, named_twice);
  WriteFile(input_, RepeatedPoints(3000, "1e400 0 0\r\n"));
  EXPECT_EQ(Convert(named_twice), "失敗 (3001)：浮動小数点数のオーバーフロー");
  EXPECT_EQ(ReadFile(other_name), "the last drawing");
  EXPECT_EQ(Names(), (std::set<std::string>{"dangling.txt", "elsewhere", "link.txt", "other-name.txt", "points.txt"}));
}

TEST_F(PosixFiles, WritesIntoTheOpenFileThatADescriptorsNameStandsFor) {
  const std::string plain = folder_ / "plain.txt";
  ASSERT_EQ(Convert(plain), "完了 (1)");
  // The commands a plain output gets become the expected text for the descriptor outputs below.
  const std::string commands = ReadFile(plain);
  std::filesystem::remove(plain);
  const std::string log = folder_ / "log.txt";
  // Each prefix names an open descriptor; the output goes into that open file at its current
  // offset, after "earlier", and no file is swapped in by rename.
  for (const std::string name : {"/dev/fd/", "/proc/self/fd/", "/proc/thread-self/fd/"}) {
    WriteFile(log, "earlier\n");
    const int fd = open(log.c_str(), O_WRONLY);
    lseek(fd, 0, SEEK_END);
    EXPECT_EQ(Convert(name + std::to_string(fd)), "完了 (1)") << name;
    EXPECT_EQ(write(fd, "later\n", 6), 6);  // where the commands ended
    close(fd);
    EXPECT_EQ(ReadFile(log), "earlier\n" + commands + "later\n") << name;
  }
  int pipe_ends[2];
  ASSERT_EQ(pipe(pipe_ends), 0);
  // A pipe's write end, named the same way, takes the whole output; closing it afterwards lets
  // read see end of file.
  EXPECT_EQ(Convert("/dev/fd/" + std::to_string(pipe_ends[1])), "完了 (1)");
  close(pipe_ends[1]);
  std::string piped(1000, '\0');
  // A failed read returns -1, which is clamped to an empty string.
  piped.resize(static_cast<std::size_t>(std::max<ssize_t>(read(pipe_ends[0], piped.data(), piped.size()), 0)));
  close(pipe_ends[0]);
  EXPECT_EQ(piped, commands);
  EXPECT_EQ(Names(), (std::set<std::string>{"log.txt", "points.txt"}));
}

// A temporary name is a dot, up to 240 bytes of the output name, ".ptconv-" and six more bytes: 1
// + 240 + 8 + 6 = 255, so even a 255-byte name yields one that fits.
TEST_F(PosixFiles, WritesNamesOfUpTo255BytesWithATemporaryNameThatFits) {
  std::string kanji;  // 3 bytes each
  // 'c' plus 84 kanji of 3 bytes each makes a 253-byte name.
  for (int i = 0; i < 84; ++i) kanji += "図";
  struct Case {
    std::string name;
    std::size_t copied;  // bytes of the name in the temporary name
  };
  const std::vector<Case> cases = {
      {std::string(241, 'a'), 240},
      {std::string(255, 'b'), 240},
      {"c" + kanji, 238},  // 240 would end inside a character
  };
  WriteFile(input_, RepeatedPoints(1000));
  for (const Case& c : cases) {
    const std::string output = folder_ / c.name;
    WriteFile(output, "the last drawing");
    std::string temporary;
    MidRun observer([&] {
      for (const std::string& name : Names()) {
        // During the run the temporary is the only name in the folder that starts with a dot.
        if (name.starts_with(".")) temporary = name;
      }
    });
    RunConversion(files_, {input_, output, 255, 1, 1}, observer);
    EXPECT_EQ(observer.status, "完了 (1000)") << c.name.size();
    EXPECT_EQ(temporary.substr(0, 1 + c.copied + 8), "." + c.name.substr(0, c.copied) + ".ptconv-");
    EXPECT_EQ(temporary.size(), 1 + c.copied + 8 + 6);
    EXPECT_EQ(ReadFile(output).size(), RepeatedPointsOutputSize(1000)) << c.name.size();
    EXPECT_EQ(Names(), (std::set<std::string>{c.name, "points.txt"}));
    std::filesystem::remove(output);
  }
}

TEST_F(PosixFiles, PutsTheOutputIntoItsFolderThoughTheFolderIsRenamedDuringTheRun) {
  std::filesystem::create_directory(folder_ / "sub");
  WriteFile(folder_ / "sub/out.txt", "the last drawing");
  WriteFile(input_, RepeatedPoints(3000));
  MidRun moved([&] { std::filesystem::rename(folder_ / "sub", folder_ / "moved"); });
  RunConversion(files_, {input_, folder_ / "sub/out.txt", 255, 1, 1}, moved);
  EXPECT_EQ(moved.status, "完了 (3000)");
  EXPECT_EQ(Names("moved"), (std::set<std::string>{"out.txt"}));
  EXPECT_EQ(ReadFile(folder_ / "moved/out.txt").size(), RepeatedPointsOutputSize(3000));

  // A failure removes the temporary file and the old one from where they are.
  std::filesystem::rename(folder_ / "moved", folder_ / "sub");
  WriteFile(input_, RepeatedPoints(3000, "1e400 0 0\r\n"));
  MidRun moved_again([&] { std::filesystem::rename(folder_ / "sub", folder_ / "moved"); });
  RunConversion(files_, {input_, folder_ / "sub/out.txt", 255, 1, 1}, moved_again);
  EXPECT_EQ(moved_again.status, "失敗 (3001)：浮動小数点数のオーバーフロー");
  // Neither the temporary file nor the old out.txt may be left in the moved folder.
  EXPECT_EQ(Names("moved"), (std::set<std::string>{}));
}

TEST_F(PosixFiles, RemovesTheTemporaryFilesOfTheSameOutputThatNoRunHolds) {
  // Kept: a leftover still locked by its run, names of the wrong form or for another output, and a
  // symlink.
  const std::vector<std::string> kept = {
      ".out.txt.ptconv-HELD01",  // its run is still under way
      ".out.txt.ptconv-SHORT",   ".out.txt.ptconv-BAD-01", "out.txt.ptconv-NODOT1", ".other.txt.ptconv-OTHER1",
      ".out.txt.ptconv-LINK01",  // no file of a run's making
  };
  // Two unheld leftovers of the right form, one with content and one empty; LeftoversRemoved must
  // count exactly these two.
  WriteFile(folder_ / ".out.txt.ptconv-LEFT01", "a killed run's commands");
  WriteFile(folder_ / ".out.txt.ptconv-LEFT02", "");
  for (const std::string& name : kept) {
    if (name != ".out.txt.ptconv-LINK01") WriteFile(folder_ / name, "");
  }
  std::filesystem::create_symlink(input_, folder_ / ".out.txt.ptconv-LINK01");
  const int held = open((folder_ / ".out.txt.ptconv-HELD01").c_str(), O_RDONLY);
  // An exclusive lock on this leftover marks its run as still under way.
  ASSERT_EQ(flock(held, LOCK_EX | LOCK_NB), 0);

  Opened<OutputFile> output = files_.CreateWrite(folder_ / "out.txt");
  ASSERT_TRUE(output.file) << output.error;
  EXPECT_EQ(output.file->LeftoversRemoved(), 2u);
  std::set<std::string> expected(kept.begin(), kept.end());
  expected.insert("points.txt");
  std::set<std::string> during = Names();
  for (const std::string& name : expected) during.erase(name);
  ASSERT_EQ(during.size(), 1u);  // its own, held the same way
  const int own = open((folder_ / *during.begin()).c_str(), O_RDONLY);
  // The run's own temporary refuses even a shared lock.
  EXPECT_NE(flock(own, LOCK_SH | LOCK_NB), 0);
  close(own);
  EXPECT_TRUE(output.file->Commit());
  close(held);
  expected.insert("out.txt");
  EXPECT_EQ(Names(), expected);
  // Removing the symlinked leftover must not have touched the input it points to.
  EXPECT_EQ(ReadFile(input_), "1 2 3\r\n");
}

}  // namespace
}  // namespace ptconv

// What only root can set up: files of other users, and runs as one of them.
namespace ptconv {
namespace {

constexpr uid_t kStranger = 4242;  // runs the conversion, or put the link there
constexpr uid_t kOwner = 4343;     // owns the files and folders that others write
constexpr uid_t kReader = 4444;    // named in an access control list

// Runs `action` in a child process as the user kStranger, and hands back
// what it returns.
std::string AsStranger(const std::function<std::string()>& action) {
  int pipe_ends[2];
  if (pipe(pipe_ends) != 0) return "no pipe";
  const pid_t child = fork();
  if (child == 0) {
    close(pipe_ends[0]);
    const bool became = setgroups(0, nullptr) == 0 && setgid(kStranger) == 0 && setuid(kStranger) == 0;
    const std::string result = became ? action() : "could not become the stranger";
    const ssize_t written = write(pipe_ends[1], result.data(), result.size());
    // _exit leaves the child without running the test framework's exit handlers; the parent never
    // reads the exit code.
    _exit(written == static_cast<ssize_t>(result.size()) ? 0 : 1);
  }
  close(pipe_ends[1]);
  std::string result;
  char buffer[4096];
  // Reads until end of file, which comes once the child's write end closes at its exit; the parent
  // closed its own copy first, or read would wait for ever.
  for (ssize_t count; (count = read(pipe_ends[0], buffer, sizeof buffer)) > 0;) {
    result.append(buffer, static_cast<std::size_t>(count));
  }
  close(pipe_ends[0]);
  waitpid(child, nullptr, 0);
  return result;
}

std::string ExtendedAttribute(const std::string& path, const std::string& name) {
  std::string value(1000, '\0');
  // getxattr gives -1 for a missing attribute, and the size is clamped to 0 so a missing one reads
  // as empty.
  const ssize_t size = getxattr(path.c_str(), name.c_str(), value.data(), value.size());
  value.resize(static_cast<std::size_t>(std::max<ssize_t>(size, 0)));
  return value;
}

// An access control list as the system stores it: user::rwx,
// user:kReader:rw-, group::r-x, mask::rwx, other::r-x.
std::string AccessControlList() {
  struct Entry {
    std::uint16_t tag, permissions;
    std::uint32_t id;
  };
  constexpr std::uint32_t kNoId = 0xFFFFFFFF;
  const Entry entries[] = {{0x01, 7, kNoId}, {0x02, 6, kReader}, {0x04, 5, kNoId}, {0x10, 7, kNoId}, {0x20, 5, kNoId}};
  const std::uint32_t version = 2;
  // A 32-bit version word comes first, then each 8-byte Entry as it lies in memory, in host byte
  // order.
  std::string acl(reinterpret_cast<const char*>(&version), sizeof version);
  for (const Entry& entry : entries) acl.append(reinterpret_cast<const char*>(&entry), sizeof entry);
  return acl;
}

class OtherUsersFiles : public PosixFiles {
 protected:
  void SetUp() override {
    // Giving files to other users with chown needs root, so without it every test in this group is
    // skipped.
    if (geteuid() != 0) GTEST_SKIP() << "needs root to give files to other users";
    PosixFiles::SetUp();
  }

  mode_t ModeOf(const std::string& path) const {
    struct stat status {};
    stat(path.c_str(), &status);
    return status.st_mode & 07777;
  }
};

// In a sticky folder everyone may write, a link is not followed when it belongs to a user who is
// neither the folder's owner nor the one running, whether it names the file itself or a folder on
// the path; links of the owner or of root are followed.
TEST_F(OtherUsersFiles, FollowsNoLinkThatAnotherUserPutInAFolderEveryoneMayWrite) {
  const std::string shared = folder_ / "shared";
  std::filesystem::create_directory(shared);
  ASSERT_EQ(chown(shared.c_str(), kOwner, kOwner), 0);
  chmod(shared.c_str(), 01777);
  std::filesystem::create_directory(folder_ / "elsewhere");
  const std::string target = folder_ / "elsewhere/target.txt";
  struct Case {
    std::string link, link_target, output;
    uid_t link_owner;
    std::string status;
  };
  const std::string refused = "失敗 (0)：出力ファイルを作成できません";
  const std::vector<Case> cases = {
      {shared + "/stranger.txt", target, shared + "/stranger.txt", kStranger, refused},
      {shared + "/folder", folder_ / "elsewhere", shared + "/folder/target.txt", kStranger, refused},
      {shared + "/owners.txt", target, shared + "/owners.txt", kOwner, "完了 (1)"},
      {shared + "/mine.txt", target, shared + "/mine.txt", 0, "完了 (1)"},
  };
  for (const Case& c : cases) {
    WriteFile(target, "keep");
    std::filesystem::create_symlink(c.link_target, c.link);
    ASSERT_EQ(lchown(c.link.c_str(), c.link_owner, c.link_owner), 0);
    EXPECT_EQ(Convert(c.output), c.status) << c.link;
    // 4 bytes means "keep" was left untouched; 135 is the one-point output.
    EXPECT_EQ(ReadFile(target).size(), c.status == refused ? 4u : 135u) << c.link;
    EXPECT_TRUE(std::filesystem::is_symlink(c.link)) << c.link;
  }
  EXPECT_EQ(files_.CreateWrite(shared + "/stranger.txt").error,
            "a symbolic link that another user put in a folder everyone may write: not followed");
  EXPECT_EQ(Names("elsewhere"), (std::set<std::string>{"target.txt"}));
}

// A replaced output keeps the old owner, group, full mode with set-id bits, and its extended
// attributes.
TEST_F(OtherUsersFiles, KeepsTheOwnerTheWholeModeAndTheExtendedAttributes) {
  const std::string output = folder_ / "out.txt";
  WriteFile(output, "the last drawing");
  ASSERT_EQ(chown(output.c_str(), kStranger, kOwner), 0);
  const std::string acl = AccessControlList();
  if (setxattr(output.c_str(), "user.origin", "survey 12", 9, 0) != 0 ||
      setxattr(output.c_str(), "system.posix_acl_access", acl.data(), acl.size(), 0) != 0) {
    GTEST_SKIP() << "the file system takes no extended attributes or access control lists";
  }
  chmod(output.c_str(), 06775);
  WriteFile(input_, RepeatedPoints(1000));
  mode_t mode_during_run = 0;
  MidRun observer([&] {
    for (const std::string& name : Names()) {
      if (name.starts_with(".out.txt.ptconv-")) mode_during_run = ModeOf(folder_ / name);
    }
  });
  RunConversion(files_, {input_, output, 255, 1, 1}, observer);
  EXPECT_EQ(observer.status, "完了 (1000)");
  EXPECT_EQ(mode_during_run, 0600u);  // its owner's alone until it is whole
  struct stat status {};
  ASSERT_EQ(stat(output.c_str(), &status), 0);
  EXPECT_EQ(status.st_uid, kStranger);
  EXPECT_EQ(status.st_gid, kOwner);
  EXPECT_EQ(status.st_mode & 07777, 06775u);
  EXPECT_EQ(ExtendedAttribute(output, "user.origin"), "survey 12");
  EXPECT_EQ(ExtendedAttribute(output, "system.posix_acl_access"), acl);  // the group gained no write
  EXPECT_EQ(ReadFile(output).size(), RepeatedPointsOutputSize(1000));
}

TEST_F(OtherUsersFiles, KeepsTheSetIdBitsOnlyWhereTheOwnerAndGroupWereKept) {
  const std::string shared = folder_ / "shared";
  std::filesystem::create_directory(shared);
  // Without the sticky bit, the stranger may replace a file it does not own.
  chmod(shared.c_str(), 0777);
  const std::string output = shared + "/out.txt";
  // Run as the stranger, the new file is the stranger's either way; the set-id bits stay only when
  // the old file already belonged to the stranger.
  for (const uid_t owner : {kOwner, kStranger}) {
    WriteFile(output, "the last drawing");
    ASSERT_EQ(chown(output.c_str(), owner, owner), 0);
    chmod(output.c_str(), 06777);
    EXPECT_EQ(AsStranger([&] { return Convert(output); }), "完了 (1)") << owner;
    struct stat status {};
    ASSERT_EQ(stat(output.c_str(), &status), 0);
    EXPECT_EQ(status.st_uid, kStranger) << owner;
    EXPECT_EQ(status.st_gid, kStranger) << owner;
    EXPECT_EQ(status.st_mode & 07777, owner == kStranger ? 06777u : 0777u) << owner;
  }
}

TEST_F(OtherUsersFiles, WritesInPlaceWhereTheFolderTakesNoNewFileAndEmptiesItOnFailure) {
  const std::string locked = folder_ / "locked";
  std::filesystem::create_directory(locked);
  // The folder belongs to root with mode 0755, so the stranger cannot create a temporary there and
  // its own file is rewritten in place, keeping its inode.
  chmod(locked.c_str(), 0755);
  const std::string output = locked + "/out.txt";
  WriteFile(output, "the last drawing");
  ASSERT_EQ(chown(output.c_str(), kStranger, kStranger), 0);
  const auto inode = [&] {
    struct stat status {};
    stat(output.c_str(), &status);
    return status.st_ino;
  };
  const ino_t before = inode();
  EXPECT_EQ(AsStranger([&] { return Convert(output); }), "完了 (1)");
  EXPECT_EQ(ReadFile(output).size(), 135u);
  EXPECT_EQ(inode(), before);

  // A write that fails (beyond the file size limit) leaves it empty.
  WriteFile(input_, RepeatedPoints(10));
  EXPECT_EQ(AsStranger([&] {
              // Ignoring SIGXFSZ makes a write beyond the limit fail with EFBIG instead of killing
              // the child.
              signal(SIGXFSZ, SIG_IGN);
              // A 100-byte limit is smaller than the one-point output of 135 bytes, so the
              // ten-point output must fail partway.
              const struct rlimit limit = {100, 100};
              setrlimit(RLIMIT_FSIZE, &limit);
              StatusOnly observer;
              const RunOutcome outcome = RunConversion(files_, {input_, output, 255, 1, 1}, observer);
              return observer.status + "\n" + outcome.detail;
            }),
            "失敗 (10)：出力ファイルの書込みに失敗しました\n" + output + ": File too large (written in place: " + locked +
                " takes no new file)");
  // An in-place failure empties the file rather than leaving part of an output.
  EXPECT_EQ(ReadFile(output), "");
  EXPECT_EQ(inode(), before);
  EXPECT_EQ(Names("locked"), (std::set<std::string>{"out.txt"}));

  // With no file at the path there is nothing to write in place, so creating it fails with the
  // folder's reason.
  EXPECT_EQ(AsStranger([&] { return files_.CreateWrite(locked + "/new.txt").error; }),
            "no new file can be created in " + locked + ": Permission denied");
}

}  // namespace
}  // namespace ptconv
