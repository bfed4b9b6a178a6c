// The batch converter as a user runs it on Windows, its output redirected:
// exit codes, messages in UTF-8, UTF-16 arguments, standard output in binary.
#include <windows.h>
#include <winternl.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "system/win32/text.h"
#include "eventually.h"
#include "temp_folder.h"

namespace ptconv {
namespace {

using testing::Eventually;
using testing::ReadFile;
using testing::WriteFile;

struct Result {
  DWORD status;
  std::string out, err;
};

// ptconv-cli.exe beside the folder of this test program.
std::wstring ConverterPath() {
  std::wstring path(MAX_PATH, L'\0');
  path.resize(GetModuleFileNameW(nullptr, path.data(), MAX_PATH));
  path.resize(path.find_last_of(L'\\'));
  return path.substr(0, path.find_last_of(L'\\')) + L"\\ptconv-cli.exe";
}

HANDLE Inheritable(const std::string& path, DWORD access, DWORD disposition) {
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  return CreateFileW(win32::Wide(path).c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, disposition,
                     FILE_ATTRIBUTE_NORMAL, nullptr);
}

// Starts the converter with `arguments` (UTF-8, quoted as needed) and the
// three standard handles; returns false when it could not start.
bool StartConverter(const std::string& arguments, HANDLE in, HANDLE out, HANDLE err, DWORD flags,
                    PROCESS_INFORMATION& process) {
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = in;
  startup.hStdOutput = out;
  startup.hStdError = err;
  std::wstring command = L"\"" + ConverterPath() + L"\" " + win32::Wide(arguments);
  return CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, flags, nullptr, nullptr, &startup, &process);
}

// Whether a read waits on the pipe of the ends `reading` and `writing`: the
// pipe holds nothing, and the system takes the size of a read that waits
// off the room it tells the writer of.
bool ReadWaits(HANDLE reading, HANDLE writing) {
  DWORD held = 0;
  if (!PeekNamedPipe(reading, nullptr, 0, nullptr, &held, nullptr) || held != 0) return false;
  IO_STATUS_BLOCK io{};
  FILE_PIPE_LOCAL_INFORMATION pipe{};
  return NtQueryInformationFile(writing, &io, &pipe, sizeof pipe, FilePipeLocalInformation) == 0 &&
         pipe.WriteQuotaAvailable < pipe.InboundQuota;
}

class Win32BatchConverter : public ::testing::Test {
 protected:
  // Runs the converter with `arguments` (UTF-8, quoted as needed),
  // standard input from `standard_input` when given, and standard output
  // into the same open file when `output_into_input`, else into a file
  // opened with `output_access`.
  Result Run(const std::string& arguments, const std::string& standard_input = "", bool output_into_input = false,
             DWORD output_access = GENERIC_WRITE) {
    const std::string out = folder_ / "stdout", err = folder_ / "stderr";
    const DWORD input_access = output_into_input ? GENERIC_READ | GENERIC_WRITE : GENERIC_READ;
    const HANDLE in_handle = standard_input.empty() ? INVALID_HANDLE_VALUE
                                                    : Inheritable(standard_input, input_access, OPEN_EXISTING);
    const HANDLE out_handle = output_into_input ? in_handle : Inheritable(out, output_access, CREATE_ALWAYS);
    const HANDLE err_handle = Inheritable(err, GENERIC_WRITE, CREATE_ALWAYS);
    PROCESS_INFORMATION process{};
    DWORD status = 9999;
    if (StartConverter(arguments, in_handle, out_handle, err_handle, CREATE_NO_WINDOW, process)) {
      WaitForSingleObject(process.hProcess, INFINITE);
      GetExitCodeProcess(process.hProcess, &status);
      CloseHandle(process.hProcess);
      CloseHandle(process.hThread);
    }
    for (const HANDLE handle : {in_handle, output_into_input ? INVALID_HANDLE_VALUE : out_handle, err_handle}) {
      if (handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
    }
    return {status, ReadFile(out), ReadFile(err)};
  }

  std::string Quoted(const std::string& path) { return "\"" + path + "\""; }

  testing::TempFolder folder_;
  const std::string input_ = folder_ / "入力.txt";
};

TEST_F(Win32BatchConverter, ConvertsToAFileOrStandardOutputInBinary) {
  WriteFile(input_, "1.5,2,3\r\n4 5 6 0 0 255\r\n");
  const std::string expected = ReadFile(std::string(PTCONV_FIXTURES) + "/sample.expected");
  const std::string output = folder_ / "出力.TXT";
  const Result to_file = Run("--radius 0.5 --scale=2 " + Quoted(input_) + " " + Quoted(output));
  EXPECT_EQ(to_file.status, 0u);
  EXPECT_EQ(to_file.err, "");
  EXPECT_EQ(ReadFile(output), expected);

  const Result to_stdout = Run("--verbose --color 255,0,0 --radius 0.5 --scale 2 - -", input_);
  EXPECT_EQ(to_stdout.status, 0u);
  EXPECT_EQ(to_stdout.out, expected);  // CR LF stays CR LF
  EXPECT_TRUE(to_stdout.err.starts_with("ptconv-cli: 完了 (2)\nptconv-cli: 2 points written, 2 colour lines\n"))
      << to_stdout.err;
}

TEST_F(Win32BatchConverter, WritesDxfToAFileOfAJapaneseNameOrStandardOutputInBinary) {
  WriteFile(input_, "1.5,2,3\r\n4 5 6 0 0 255\r\n");
  const std::string output = folder_ / "図面.DXF";
  const Result to_file = Run("--radius 0.5 --scale 2 " + Quoted(input_) + " " + Quoted(output));
  EXPECT_EQ(to_file.status, 0u);
  EXPECT_EQ(to_file.err, "");
  const std::string dxf = ReadFile(output);
  // The layer 標高 in Shift_JIS.
  EXPECT_NE(dxf.find("\r\n0\r\nTEXT\r\n8\r\n\x95\x57\x8D\x82\r\n62\r\n1\r\n"), std::string::npos);
  EXPECT_TRUE(dxf.ends_with("0\r\nEOF\r\n"));

  const Result to_stdout = Run("--verbose --format dxf --radius 0.5 --scale 2 - -", input_);
  EXPECT_EQ(to_stdout.status, 0u);
  EXPECT_EQ(to_stdout.out, dxf);  // CR LF stays CR LF
  EXPECT_TRUE(to_stdout.err.starts_with("ptconv-cli: 完了 (2)：DXF R12\nptconv-cli: 2 points written as DXF R12\n"))
      << to_stdout.err;
}

TEST_F(Win32BatchConverter, ExitsWithTwoForAWrongEntryAndOneForAFailedRun) {
  WriteFile(input_, "1 2 3\r\n1e400 0 0\r\n");
  const Result missing = Run(Quoted(folder_ / "missing.txt") + " out.txt");
  EXPECT_EQ(missing.status, 2u);
  EXPECT_EQ(missing.err, "ptconv-cli: 入力ファイルが存在しません　指示して下さい\nptconv-cli: " + folder_ / "missing.txt" +
                            ": " + win32::SystemMessage(ERROR_FILE_NOT_FOUND) + "\n");
  const Result folder = Run(Quoted(folder_.Path()) + " out.txt");
  EXPECT_EQ(folder.err, "ptconv-cli: 入力ファイルが存在しません　指示して下さい\nptconv-cli: " + folder_.Path() +
                           ": a folder, not a file\n");
  const Result wrong = Run("--size 1 a b");
  EXPECT_EQ(wrong.status, 2u);
  EXPECT_EQ(wrong.err, "ptconv-cli: unknown option '--size'\nTry 'ptconv-cli --help' for more information.\n");

  const std::string output = folder_ / "out.txt";
  const Result overflow = Run(Quoted(input_) + " " + Quoted(output));
  EXPECT_EQ(overflow.status, 1u);
  EXPECT_EQ(overflow.err, "ptconv-cli: 失敗 (2)：浮動小数点数のオーバーフロー\n");
  EXPECT_FALSE(std::filesystem::exists(testing::PathOf(output)));

  const Result into_itself = Run(Quoted(input_) + " " + Quoted(input_));
  EXPECT_EQ(into_itself.status, 1u);
  EXPECT_EQ(into_itself.err, "ptconv-cli: 失敗 (0)：出力ファイルを作成できません\nptconv-cli: " + input_ +
                                 ": in use by another program, or it is the input file\n");
  EXPECT_EQ(ReadFile(input_), "1 2 3\r\n1e400 0 0\r\n");
}

TEST_F(Win32BatchConverter, RefusesStandardOutputThatIsTheFileItReads) {
  WriteFile(input_, "1 2 3\r\n");
  const Result result = Run("- -", input_, true);
  EXPECT_EQ(result.status, 1u);
  EXPECT_EQ(result.err, "ptconv-cli: 失敗 (0)：出力ファイルを作成できません\n"
                        "ptconv-cli: -: in use by another program, or it is the input file\n");
  EXPECT_EQ(ReadFile(input_), "1 2 3\r\n");
}

TEST_F(Win32BatchConverter, PrintsHelpAndVersion) {
  const Result help = Run("-h");
  EXPECT_EQ(help.status, 0u);
  EXPECT_TRUE(help.out.starts_with("Usage: ptconv-cli [OPTION]... INPUT OUTPUT\n"));
  const Result version = Run("-V");
  EXPECT_TRUE(version.out.starts_with("ptconv-cli ")) << version.out;
  // Into a standard output that takes nothing they fail like any write.
  for (const std::string option : {"-h", "-V"}) {
    const Result refused = Run(option, "", false, GENERIC_READ);
    EXPECT_EQ(refused.status, 1u) << option;
    EXPECT_EQ(refused.err, "ptconv-cli: standard output: " + win32::SystemMessage(ERROR_ACCESS_DENIED) + "\n") << option;
  }
}

TEST_F(Win32BatchConverter, StoppedByTheConsoleWhileItWaitsForInputCleansUpAndExitsWithTheStatus) {
  // A console to share: the control events go to the programs attached to one.
  if (GetConsoleWindow() == nullptr) AllocConsole();
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  HANDLE silent = INVALID_HANDLE_VALUE, typing = INVALID_HANDLE_VALUE;
  ASSERT_TRUE(CreatePipe(&silent, &typing, &inherit, 0));
  SetHandleInformation(typing, HANDLE_FLAG_INHERIT, 0);
  const std::string err = folder_ / "stderr", output = folder_ / "out.txt";
  const HANDLE err_handle = Inheritable(err, GENERIC_WRITE, CREATE_ALWAYS);
  PROCESS_INFORMATION process{};
  ASSERT_TRUE(StartConverter("- " + Quoted(output), silent, err_handle, err_handle, CREATE_NEW_PROCESS_GROUP, process));
  // Once it has read what came, it waits for more, its handler set.
  DWORD written = 0;
  ::WriteFile(typing, "1 2 3\r\n", 7, &written, nullptr);
  EXPECT_TRUE(Eventually([&] { return ReadWaits(silent, typing); })) << "it never came to wait";
  const bool sent = GenerateConsoleCtrlEvent(CTRL_BREAK_EVENT, process.dwProcessId);
  const bool ended = sent && WaitForSingleObject(process.hProcess, 30'000) == WAIT_OBJECT_0;
  if (!ended) TerminateProcess(process.hProcess, 9999);
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD status = 0;
  GetExitCodeProcess(process.hProcess, &status);
  for (const HANDLE handle : {process.hProcess, process.hThread, silent, typing, err_handle}) CloseHandle(handle);
  // Wine (8.0) sends no console control events.
  if (!sent) GTEST_SKIP() << "no console control events here: error " << GetLastError();
  EXPECT_TRUE(ended) << "still waiting";
  EXPECT_EQ(status, 128u + 21);  // as SIGBREAK
  EXPECT_EQ(ReadFile(err), "ptconv-cli: 失敗 (0)：中断されました\n");
  EXPECT_FALSE(std::filesystem::exists(testing::PathOf(output)));
}

}  // namespace
}  // namespace ptconv
