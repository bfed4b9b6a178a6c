// The contract of a FileSystem, held by the system's own on this platform and
// by the one in memory that the run's tests stand on, so that what those
// tests show holds for real files too.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <set>
#include <string>

#include "allocation_failures.h"
#include "convert/run.h"
#include "memory_files.h"
#include "mid_run.h"
#include "no_such_file.h"
#include "status_only.h"
#include "temp_folder.h"

namespace ptconv {
namespace {

// The files of the system, in a folder of the test's own.
class SystemFiles {
 public:
  // Tests hand this FileSystem to the code under test, while Put, Held, Remove and Names work on
  // the folder directly, so the checks see what really reached the disk.
  FileSystem& Files() { return *files_; }
  // Paths lie inside the test's own temporary folder, whereas MemoryFiles keeps bare names; Names
  // yields bare file names for both, so one expected set serves either implementation.
  std::string PathOf(const std::string& name) const { return folder_ / name; }
  void Put(const std::string& path, const std::string& contents) { testing::WriteFile(path, contents); }
  std::optional<std::string> Held(const std::string& path) const {
    // A missing file gives nullopt rather than an empty string, so a test can tell a file
    // committed empty from one never created.
    if (!std::filesystem::exists(testing::PathOf(path))) return std::nullopt;
    return testing::ReadFile(path);
  }
  void Remove(const std::string& path) { std::filesystem::remove(testing::PathOf(path)); }
  // Every name in the folder, hidden ones and files written aside included.
  std::set<std::string> Names() const {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(testing::PathOf(folder_.Path()))) {
      // The platform path name is turned into UTF-8 text so that it compares with the plain
      // std::string names the tests expect.
      names.insert(testing::Utf8(entry.path().filename()));
    }
    return names;
  }

 private:
  testing::TempFolder folder_;
  std::unique_ptr<FileSystem> files_ = MakeSystemFileSystem();
};

class MemoryFiles {
 public:
  FileSystem& Files() { return files_; }
  std::string PathOf(const std::string& name) const { return name; }
  // Writing into the map bypasses the FileSystem interface, so the file counts as present before
  // the call under test.
  void Put(const std::string& path, const std::string& contents) { files_.files[path] = contents; }
  std::optional<std::string> Held(const std::string& path) const {
    const auto file = files_.files.find(path);
    if (file == files_.files.end()) return std::nullopt;
    return file->second;
  }
  void Remove(const std::string& path) { files_.files.erase(path); }
  std::set<std::string> Names() const {
    std::set<std::string> names;
    for (const auto& [path, contents] : files_.files) names.insert(path);
    // A file still being written is listed under a prefixed name, so it spoils an expected set
    // just as a leftover temporary file does for SystemFiles.
    for (const auto& [path, contents] : files_.unfinished) names.insert("unfinished " + path);
    return names;
  }

 private:
  testing::MemoryFileSystem files_;
};

// input_ and output_ are declared after files_, so they are initialised after it and may call its
// PathOf.
template <typename Files>
class FileSystemContract : public ::testing::Test {
 protected:
  Files files_;
  const std::string input_ = files_.PathOf("points.txt");
  const std::string output_ = files_.PathOf("out.txt");
};

using Implementations = ::testing::Types<SystemFiles, MemoryFiles>;
TYPED_TEST_SUITE(FileSystemContract, Implementations);

TYPED_TEST(FileSystemContract, LeavesNoHiddenFileWhereverMemoryRunsOut) {
  auto& files = this->files_;
  files.Put(this->input_, "1 2 3\r\n");
  const RunSettings settings{this->input_, this->output_, 255, 1, 1};
  // Each allocation of the run fails in turn, the last on the list being
  // the first that the run does not reach.
  for (std::size_t granted = 0;; ++granted) {
    testing::StatusOnly observer;
    bool failed = false;
    {
      // The guard is scoped to the run alone, so the checks below allocate normally.
      const testing::AllocationFailsOnce once(granted);
      RunConversion(files.Files(), settings, observer);
      // When the planned failure never happened, the run finished without reaching that
      // allocation; that pass is still checked, and then the loop ends.
      failed = once.Failed();
    }
    if (observer.status == "完了 (1)") {
      EXPECT_EQ(files.Names(), (std::set<std::string>{"out.txt", "points.txt"})) << granted;
      // Removing the output lets the next pass start again from the input alone.
      files.Remove(this->output_);
    } else {
      // The failure may come before or after the one input line is counted, so either count is
      // accepted.
      EXPECT_TRUE(observer.status == "失敗 (0)：メモリが足りません" || observer.status == "失敗 (1)：メモリが足りません")
          << granted << ": " << observer.status;
      // Whichever allocation fails, only the input remains, with no output and no unfinished or
      // hidden file.
      EXPECT_EQ(files.Names(), std::set<std::string>{"points.txt"}) << granted;
    }
    if (!failed) break;
  }
}

TYPED_TEST(FileSystemContract, PutsTheOutputAtItsPathWholeOnCommitAndNotBefore) {
  auto& files = this->files_;
  files.Put(this->output_, "the last drawing");
  Opened<OutputFile> output = files.Files().CreateWrite(this->output_);
  ASSERT_TRUE(output.file) << output.error;
  EXPECT_TRUE(output.file->Write(std::string_view("the new ")));
  EXPECT_TRUE(output.file->Write(std::string_view("drawing")));
  // Until Commit, the old contents stay visible at the path even though new bytes were written.
  EXPECT_EQ(files.Held(this->output_), "the last drawing");
  EXPECT_TRUE(output.file->Commit()) << output.file->Error();
  EXPECT_EQ(files.Held(this->output_), "the new drawing");
  output.file.reset();
  // Releasing a committed file leaves exactly the one file, with nothing written beside it.
  EXPECT_EQ(files.Names(), std::set<std::string>{"out.txt"});

  Opened<OutputFile> created = files.Files().CreateWrite(files.PathOf("new.txt"));
  ASSERT_TRUE(created.file) << created.error;
  // A created but uncommitted file is absent (nullopt), while a Commit with nothing written yields
  // an empty file.
  EXPECT_EQ(files.Held(files.PathOf("new.txt")), std::nullopt);
  EXPECT_TRUE(created.file->Commit());
  EXPECT_EQ(files.Held(files.PathOf("new.txt")), "");
}

TYPED_TEST(FileSystemContract, LeavesNothingAtThePathWithoutACommit) {
  auto& files = this->files_;
  for (const bool discard : {true, false}) {
    files.Put(this->output_, "the last drawing");
    Opened<OutputFile> output = files.Files().CreateWrite(this->output_);
    ASSERT_TRUE(output.file) << output.error;
    EXPECT_TRUE(output.file->Write(std::string_view("half a drawing")));
    if (discard) {
      EXPECT_TRUE(output.file->Discard()) << output.file->Error();
    }
    output.file.reset();  // without a Commit, the same as Discard
    // In both passes the set is empty, so even the previous out.txt is gone from the path and not
    // only the new bytes.
    EXPECT_EQ(files.Names(), std::set<std::string>{}) << discard;
  }
}

TYPED_TEST(FileSystemContract, ReadsAFileToItsEndAndOnceMoreFromItsStart) {
  auto& files = this->files_;
  files.Put(this->input_, "1 2 3\r\n4 5 6\r\n");
  Opened<InputFile> input = files.Files().OpenRead(this->input_);
  ASSERT_TRUE(input.file) << input.error;
  for (int pass = 0; pass < 2; ++pass) {
    std::string read;
    char buffer[5];
    // The 14 bytes come in reads of 5, 5 and 4, then 0 ends the loop, so lines are split across
    // reads.
    for (std::ptrdiff_t count; (count = input.file->Read(buffer)) > 0;) read.append(buffer, count);
    EXPECT_EQ(read, "1 2 3\r\n4 5 6\r\n") << pass;
    // After reaching the end, Rewind must restart from byte 0, so the second pass sees the same 14
    // bytes.
    EXPECT_TRUE(input.file->Rewind()) << pass;
  }
  EXPECT_TRUE(input.file->Close());
}

TYPED_TEST(FileSystemContract, TellsWhyAMissingFileCannotBeRead) {
  auto& files = this->files_;
  files.Put(this->input_, "1 2 3\r\n");
  EXPECT_EQ(files.Files().Examine(this->input_).kind, PathKind::kRegularFile);
  const std::string missing = files.PathOf("missing.txt");
  const PathLookup nothing = files.Files().Examine(missing);
  EXPECT_EQ(nothing.kind, PathKind::kNothing);
  // Both implementations must give the same reason for a missing path, from Examine and from
  // OpenRead alike.
  EXPECT_EQ(nothing.reason, testing::NoSuchFileReason());
  const Opened<InputFile> input = files.Files().OpenRead(missing);
  EXPECT_EQ(input.file, nullptr);
  EXPECT_EQ(input.error, testing::NoSuchFileReason());
}

TYPED_TEST(FileSystemContract, RefusesAnOutputThatIsOpenForReading) {
  auto& files = this->files_;
  files.Put(this->input_, "1 2 3\r\n");
  {
    const Opened<InputFile> input = files.Files().OpenRead(this->input_);
    ASSERT_TRUE(input.file) << input.error;
    const Opened<OutputFile> output = files.Files().CreateWrite(this->input_);
    EXPECT_EQ(output.file, nullptr);
    EXPECT_EQ(output.error, "in use by another program, or it is the input file");
  }
  EXPECT_EQ(files.Held(this->input_), "1 2 3\r\n");
  EXPECT_NE(files.Files().CreateWrite(this->input_).file, nullptr);  // once it is closed
}

TYPED_TEST(FileSystemContract, ConvertsAndReplacesAWritableOutput) {
  auto& files = this->files_;
  files.Put(this->input_, "1 2 3\r\n");
  // The old output of 10,000 bytes is longer than the new one of 135, so the size check shows it
  // was replaced rather than overwritten in place with its tail left behind.
  files.Put(this->output_, std::string(10'000, 'x'));
  testing::MidRun observer;
  RunConversion(files.Files(), {this->input_, this->output_, 255, 1, 1}, observer);
  EXPECT_EQ(observer.status, "完了 (1)");
  // 22 bytes is the two header lines: 17 for the first and 5 for cc0, each with its CR LF.
  EXPECT_EQ(files.Held(this->output_)->substr(0, 22), "cn0 2.5 2.5 0 5\r\ncc0\r\n");
  EXPECT_EQ(files.Held(this->output_)->size(), 135u);
  EXPECT_EQ(files.Names(), (std::set<std::string>{"out.txt", "points.txt"}));
}

}  // namespace
}  // namespace ptconv
