// The files of a conversion on Windows: share modes, the read-only
// attribute, every spelling of an output that is the input, names in any
// script and of any length, and the output that appears whole or not at all.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "convert/run.h"
#include "system/win32/files.h"
#include "system/win32/text.h"
#include "mid_run.h"
#include "repeated_points.h"
#include "temp_folder.h"

namespace ptconv {
namespace {

using testing::PathOf;
using testing::ReadFile;
using testing::RepeatedPoints;
using testing::RepeatedPointsOutputSize;
using testing::WriteFile;

using testing::MidRun;

// Each test gets its own temporary folder holding the input, a Win32FileSystem to run conversions
// through, and the folder listed by Names to check which files a run leaves behind.
class Win32Files : public ::testing::Test {
 protected:
  // One point, so a plain Convert ends with "完了 (1)" and a 135-byte output; tests that need a
  // longer run overwrite the input first.
  void SetUp() override { WriteFile(input_, "1 2 3\r\n"); }

  // The observer is taken as an rvalue so a test can pass a MidRun built in place; its status
  // after the run is what the tests compare.
  std::string Convert(const std::string& output, MidRun&& observer = MidRun()) {
    RunConversion(files_, {input_, output, 255, 1, 1}, observer);
    return observer.status;
  }

  // Listed by the system, which takes paths of any length.
  std::set<std::string> Names(const std::string& folder) const {
    // A std::set keeps the names sorted, so a test can compare whole listings, and
    // names_during_run.begin() is the first name in byte order.
    std::set<std::string> names;
    WIN32_FIND_DATAW found{};
    const HANDLE search = FindFirstFileW((win32::SystemPath(folder) + L"\\*").c_str(), &found);
    // A folder that cannot be listed gives an empty set rather than an error.
    if (search == INVALID_HANDLE_VALUE) return names;
    do {
      const std::wstring_view name = found.cFileName;
      // The entries "." and ".." are left out so a listing holds only the files and folders
      // themselves.
      if (name != L"." && name != L"..") names.insert(win32::Utf8(found.cFileName));
    } while (FindNextFileW(search, &found));
    FindClose(search);
    return names;
  }

  // folder_ is declared before input_ because members are built in declaration order and input_ is
  // made from folder_.
  testing::TempFolder folder_;
  const std::string input_ = folder_ / "coordinates-input.txt";
  Win32FileSystem files_;
};

TEST_F(Win32Files, RefusesAnOutputThatIsTheInputHoweverItIsSpelt) {
  std::string slashes = input_;
  std::replace(slashes.begin(), slashes.end(), '\\', '/');
  std::string upper = input_;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  // GetShortPathNameW returns the length it wrote, so the string is cut to that length.
  std::wstring short_name(MAX_PATH, L'\0');
  short_name.resize(GetShortPathNameW(win32::Wide(input_).c_str(), short_name.data(), MAX_PATH));
  // The working directory is moved into the folder so the bare name and the ".\sub\.." spelling
  // point at the input; it is put back before the folder is listed.
  const std::filesystem::path before = std::filesystem::current_path();
  std::filesystem::current_path(PathOf(folder_.Path()));
  for (const std::string& output :
       {input_, slashes, upper, std::string("coordinates-input.txt"), std::string(".\\sub\\..\\coordinates-input.txt"),
        win32::Utf8(short_name)}) {
    EXPECT_EQ(Convert(output), "失敗 (0)：出力ファイルを作成できません") << output;
    EXPECT_EQ(ReadFile(input_), "1 2 3\r\n") << output;
  }
  std::filesystem::current_path(before);
  // The failed runs left no temporary file and no output beside the input.
  EXPECT_EQ(Names(folder_.Path()), (std::set<std::string>{"coordinates-input.txt"}));
}

TEST_F(Win32Files, LeavesAReadOnlyOrLockedOutputAsItWas) {
  const std::string read_only = folder_ / "readonly.txt";
  WriteFile(read_only, "keep");
  SetFileAttributesW(win32::Wide(read_only).c_str(), FILE_ATTRIBUTE_READONLY);
  EXPECT_EQ(Convert(read_only), "失敗 (0)：出力ファイルを作成できません");
  EXPECT_EQ(ReadFile(read_only), "keep");
  // The attribute is cleared so the file can be written and removed again.
  SetFileAttributesW(win32::Wide(read_only).c_str(), FILE_ATTRIBUTE_NORMAL);

  const std::string locked = folder_ / "locked.txt";
  WriteFile(locked, "keep");
  // The other handle shares reading only, so any open for writing is refused with a sharing
  // violation until it is closed.
  const HANDLE other = CreateFileW(win32::Wide(locked).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                   OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(other, INVALID_HANDLE_VALUE);
  const Opened<OutputFile> refused = files_.CreateWrite(locked);
  EXPECT_EQ(refused.file, nullptr);
  EXPECT_EQ(refused.error, "in use by another program, or it is the input file");
  CloseHandle(other);
  EXPECT_EQ(ReadFile(locked), "keep");
  // Once the other handle is closed, the same path takes the output.
  EXPECT_EQ(Convert(locked), "完了 (1)");
}

TEST_F(Win32Files, CreatesNothingInAMissingFolder) {
  EXPECT_EQ(Convert(folder_ / "missing\\out.txt"), "失敗 (0)：出力ファイルを作成できません");
  // The failed run created no folder on the way to the output.
  EXPECT_FALSE(std::filesystem::exists(PathOf(folder_ / "missing")));
  EXPECT_FALSE(files_.CreateWrite(folder_ / "missing\\out.txt").error.empty());
}

TEST_F(Win32Files, KeepsWhatThePathHeldUntilTheOutputIsWhole) {
  const std::string output = folder_ / "out.txt";
  WriteFile(output, "the last drawing");
  WriteFile(input_, RepeatedPoints(3000));
  std::set<std::string> names_during_run;
  std::string held_during_run;
  // The callback runs while the conversion is under way, so the path still holds the old text and
  // the output is being written elsewhere.
  EXPECT_EQ(Convert(output, MidRun([&] {
                      names_during_run = Names(folder_.Path());
                      held_during_run = ReadFile(output);  // others may read it meanwhile
                    })),
            "完了 (3000)");
  EXPECT_EQ(held_during_run, "the last drawing");
  ASSERT_EQ(names_during_run.size(), 3u);
  // Three names: the input, out.txt and the temporary file; the temporary sorts first because '.'
  // comes before 'c' and 'o'.
  EXPECT_TRUE(names_during_run.begin()->starts_with(".out.txt.ptconv-")) << *names_during_run.begin();
  EXPECT_EQ(ReadFile(output).size(), RepeatedPointsOutputSize(3000));
  EXPECT_EQ(Names(folder_.Path()), (std::set<std::string>{"coordinates-input.txt", "out.txt"}));
}

TEST_F(Win32Files, LeavesNothingAfterAFailureButAFilePutThereMeanwhile) {
  const std::string output = folder_ / "out.txt";
  WriteFile(input_, RepeatedPoints(3000, "1e400 0 0\r\n"));
  WriteFile(output, "the last drawing");
  EXPECT_EQ(Convert(output), "失敗 (3001)：浮動小数点数のオーバーフロー");
  // The failed run removed the old out.txt as well as its temporary file.
  EXPECT_EQ(Names(folder_.Path()), (std::set<std::string>{"coordinates-input.txt"}));

  // A file written to the path during the run is not removed when the run fails.
  EXPECT_EQ(Convert(output, MidRun([&] { WriteFile(output, "someone else's"); })),
            "失敗 (3001)：浮動小数点数のオーバーフロー");
  EXPECT_EQ(ReadFile(output), "someone else's");
  EXPECT_EQ(Names(folder_.Path()), (std::set<std::string>{"coordinates-input.txt", "out.txt"}));
}

// The file the path holds when the run ends is replaced as Windows replaces
// files: one made read-only meanwhile is not (the system's replacement
// refuses it, as its move would), and where the old one went meanwhile the
// new file takes the free name.
TEST_F(Win32Files, ReplacesWhatThePathHoldsAtTheEndAsWindowsDoes) {
  const std::string output = folder_ / "out.txt";
  const std::wstring path = win32::Wide(output);
  WriteFile(input_, RepeatedPoints(3000));
  struct Case {
    std::string what;
    std::function<void()> meanwhile;
    std::string status, detail;
    std::size_t size;  // of what the path holds then
    DWORD read_only;
  };
  const std::vector<Case> cases = {
      {"made read-only", [&] { SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_READONLY); },
       "失敗 (3000)：出力ファイルの書込みに失敗しました", output + ": " + win32::SystemMessage(ERROR_ACCESS_DENIED),
       std::string("the last drawing").size(), FILE_ATTRIBUTE_READONLY},
      {"removed", [&] { DeleteFileW(path.c_str()); }, "完了 (3000)", "", RepeatedPointsOutputSize(3000), 0},
  };
  for (const Case& c : cases) {
    WriteFile(output, "the last drawing");
    MidRun observer(c.meanwhile);
    // The detail names the path and the system's message when the final replacement fails, and is
    // empty when the run succeeds.
    EXPECT_EQ(RunConversion(files_, {input_, output, 255, 1, 1}, observer).detail, c.detail) << c.what;
    EXPECT_EQ(observer.status, c.status) << c.what;
    EXPECT_EQ(ReadFile(output).size(), c.size) << c.what;
    // Hidden is in the mask too, so the check also shows that the result is not left hidden.
    EXPECT_EQ(GetFileAttributesW(path.c_str()) & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN), c.read_only)
        << c.what;
    EXPECT_EQ(Names(folder_.Path()), (std::set<std::string>{"coordinates-input.txt", "out.txt"})) << c.what;
    // Attributes are reset so the next case's WriteFile can write the file again.
    SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
  }
}

TEST_F(Win32Files, TakesNamesInAnyScriptAndOfAnyLength) {
  const std::string japanese = folder_ / "座標データ";
  std::filesystem::create_directory(PathOf(japanese));
  const std::string input = japanese + "\\点群.txt";
  WriteFile(input, "1 2 3\r\n");
  MidRun observer;
  RunConversion(files_, {input, japanese + "\\図面.TXT", 255, 1, 1}, observer);
  EXPECT_EQ(observer.status, "完了 (1)");
  EXPECT_EQ(ReadFile(japanese + "\\図面.TXT").size(), 135u);

  std::string deep = folder_.Path();
  // 40-character folders are added until the path is at least 300 characters, so the output path
  // is longer than MAX_PATH (260).
  while (deep.size() < 300) {
    deep += "\\" + std::string(40, 'f');
    std::filesystem::create_directory(PathOf(deep));
  }
  const std::string output = deep + "\\out.txt";
  EXPECT_GT(output.size(), 260u);
  // The second run replaces the file the first made, so both creating and replacing are tried at
  // that depth.
  for (const std::string run : {"new", "replacing"}) {
    EXPECT_EQ(Convert(output), "完了 (1)") << run;
    EXPECT_EQ(files_.Examine(output).kind, PathKind::kRegularFile) << run;
    EXPECT_EQ(ReadFile(output).size(), 135u) << run;
    // Only out.txt is left in the deep folder, so no temporary file outlives either run.
    EXPECT_EQ(Names(deep), std::set<std::string>{"out.txt"}) << run;
  }
}

TEST_F(Win32Files, SharesDevicesAndTellsFilesFromFolders) {
  // NUL is a device, so it is opened twice at once; one handle commits and the other discards, and
  // both succeed.
  auto first = files_.CreateWrite("NUL");
  auto second = files_.CreateWrite("NUL");
  ASSERT_TRUE(first.file && second.file) << first.error;
  EXPECT_TRUE(first.file->Write("x") && first.file->Commit());
  EXPECT_TRUE(second.file->Discard());
  EXPECT_EQ(files_.Examine(input_).kind, PathKind::kRegularFile);
  EXPECT_EQ(files_.Examine(folder_.Path()).kind, PathKind::kFolder);
  EXPECT_EQ(files_.Examine("NUL").kind, PathKind::kStream);
  const PathLookup nowhere = files_.Examine(folder_ / "nowhere.txt");
  EXPECT_EQ(nowhere.kind, PathKind::kNothing);
  // A missing path is reported as kNothing with the system's message for a missing file.
  EXPECT_EQ(nowhere.reason, win32::SystemMessage(ERROR_FILE_NOT_FOUND));
  EXPECT_EQ(files_.OpenRead(folder_.Path()).file, nullptr);
  EXPECT_FALSE(files_.OpenRead(folder_ / "nowhere.txt").error.empty());
}

TEST_F(Win32Files, PartsAFileFromItsOtherNamesWhichKeepTheOldContents) {
  const std::string output = folder_ / "twice.txt";
  const std::string other_name = folder_ / "other-name.txt";
  WriteFile(output, "the last drawing");
  // Both names point at the same file contents, and output starts with the old text.
  ASSERT_TRUE(CreateHardLinkW(win32::Wide(other_name).c_str(), win32::Wide(output).c_str(), nullptr));
  EXPECT_EQ(Convert(output), "完了 (1)");
  EXPECT_EQ(ReadFile(output).size(), 135u);
  // The other name keeps the old text, so the output was replaced by a new file rather than
  // written into the old one.
  EXPECT_EQ(ReadFile(other_name), "the last drawing");

  std::filesystem::remove(PathOf(output));
  // The link is made again, with the names the other way round, for the failing run.
  ASSERT_TRUE(CreateHardLinkW(win32::Wide(output).c_str(), win32::Wide(other_name).c_str(), nullptr));
  WriteFile(input_, RepeatedPoints(3000, "1e400 0 0\r\n"));
  EXPECT_EQ(Convert(output), "失敗 (3001)：浮動小数点数のオーバーフロー");
  EXPECT_EQ(ReadFile(other_name), "the last drawing");
  // The failed run removes the output name, while the other name keeps the file and its contents.
  EXPECT_EQ(Names(folder_.Path()), (std::set<std::string>{"coordinates-input.txt", "other-name.txt"}));
}

TEST_F(Win32Files, WritesNamesOfUpTo255CharactersWithATemporaryNameThatFits) {
  WriteFile(input_, RepeatedPoints(1000));
  for (const std::size_t length : {241u, 255u}) {
    const std::string name(length, 'n');
    const std::string output = folder_ / name;
    WriteFile(output, "the last drawing");
    std::string temporary;
    EXPECT_EQ(Convert(output, MidRun([&] {
                        for (const std::string& entry : Names(folder_.Path())) {
                          // The run's temporary file is the only entry starting with '.'.
                          if (entry.starts_with(".")) temporary = entry;
                        }
                      })),
              "完了 (1000)")
        << length;
    // The temporary is "." plus at most 240 characters of the name plus ".ptconv-": 1 + 240 + 8 =
    // 249 characters, then 6 more, for 255. A 241-character name is cut to 240, so the temporary
    // never exceeds the 255-character limit on a name.
    EXPECT_EQ(temporary.substr(0, 249), "." + name.substr(0, 240) + ".ptconv-") << length;
    EXPECT_EQ(temporary.size(), 255u) << length;
    EXPECT_EQ(ReadFile(output).size(), RepeatedPointsOutputSize(1000)) << length;
    std::filesystem::remove(PathOf(output));
  }
}

TEST_F(Win32Files, HidesTheTemporaryFileAndSharesItWithNoOne) {
  const std::string output = folder_ / "out.txt";
  const std::string hidden_output = folder_ / "hidden.txt";
  WriteFile(hidden_output, "the last drawing");
  SetFileAttributesW(win32::Wide(hidden_output).c_str(), FILE_ATTRIBUTE_HIDDEN);
  WriteFile(input_, RepeatedPoints(1000));
  DWORD attributes_during_run = 0;
  DWORD opening_error = ERROR_SUCCESS;
  EXPECT_EQ(Convert(output, MidRun([&] {
                      for (const std::string& entry : Names(folder_.Path())) {
                        if (!entry.starts_with(".out.txt.ptconv-")) continue;
                        const std::wstring temporary = win32::Wide(folder_ / entry);
                        attributes_during_run = GetFileAttributesW(temporary.c_str());
                        const HANDLE reader = CreateFileW(temporary.c_str(), GENERIC_READ,
                                                          FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                                          nullptr, OPEN_EXISTING, 0, nullptr);
                        opening_error = reader == INVALID_HANDLE_VALUE ? GetLastError() : ERROR_SUCCESS;
                        if (reader != INVALID_HANDLE_VALUE) CloseHandle(reader);
                      }
                    })),
            "完了 (1000)");
  EXPECT_NE(attributes_during_run & FILE_ATTRIBUTE_HIDDEN, 0u);
  // Even an open that shares reading, writing and deleting is refused, so the run holds its
  // temporary file with no sharing at all.
  EXPECT_EQ(opening_error, static_cast<DWORD>(ERROR_SHARING_VIOLATION));
  EXPECT_EQ(GetFileAttributesW(win32::Wide(output).c_str()) & FILE_ATTRIBUTE_HIDDEN, 0u);
  // Replacing a hidden file leaves the result hidden, while a new output is not hidden.
  EXPECT_EQ(Convert(hidden_output), "完了 (1000)");
  EXPECT_NE(GetFileAttributesW(win32::Wide(hidden_output).c_str()) & FILE_ATTRIBUTE_HIDDEN, 0u);
}

TEST_F(Win32Files, RemovesTheTemporaryFilesOfTheSameOutputThatNoRunHolds) {
  const std::vector<std::string> kept = {
      ".out.txt.ptconv-HELD01",  // its run is still under way
      ".out.txt.ptconv-SHORT", ".out.txt.ptconv-BAD-01", "out.txt.ptconv-NODOT1", ".other.txt.ptconv-OTHER1",
  };
  // Two leftovers of the same output that no handle holds: these are the 2 that LeftoversRemoved
  // counts.
  WriteFile(folder_ / ".out.txt.ptconv-LEFT01", "a killed run's commands");
  WriteFile(folder_ / ".out.txt.ptconv-LEFT02", "");
  for (const std::string& name : kept) WriteFile(folder_ / name, "");
  // Opened with no sharing, so this leftover cannot be removed while the handle is open.
  const HANDLE held = CreateFileW(win32::Wide(folder_ / ".out.txt.ptconv-HELD01").c_str(), GENERIC_WRITE, 0, nullptr,
                                  OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  Opened<OutputFile> output = files_.CreateWrite(folder_ / "out.txt");
  ASSERT_TRUE(output.file) << output.error;
  // Of the names made above, only LEFT01 and LEFT02 are removed; the names in kept differ from
  // them by a held handle, a shorter suffix, a hyphen, a missing leading dot or another output's
  // name.
  EXPECT_EQ(output.file->LeftoversRemoved(), 2u);
  EXPECT_TRUE(output.file->Commit());
  CloseHandle(held);
  std::set<std::string> expected(kept.begin(), kept.end());
  expected.insert({"coordinates-input.txt", "out.txt"});
  // After Commit, the folder holds every name in kept, the input and out.txt, and neither removed
  // leftover.
  EXPECT_EQ(Names(folder_.Path()), expected);
}

}  // namespace
}  // namespace ptconv
