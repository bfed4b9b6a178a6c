// ptconv-cli: converts a coordinate file into a drawing-command file, for
// scripts and batch files.
#include <unistd.h>

#include <charconv>
#include <chrono>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/command_line.h"
#include "convert/run.h"
#include "convert/start_checks.h"
#include "platform/files.h"

namespace {

using ptconv::cli::CommandLine;

constexpr std::string_view kUsage =
    "Usage: ptconv-cli [OPTION]... INPUT OUTPUT\n"
    "Converts the coordinate file INPUT (one point a line: X, Y, Z, optionally red,\n"
    "green and blue, separated by commas, blanks or tabs) into the drawing-command\n"
    "file OUTPUT. An OUTPUT of - writes to standard output.\n"
    "\n"
    "  --colour #RRGGBB, --colour R,G,B\n"
    "                     colour of points without their own (default #FF0000)\n"
    "  --radius R         circle radius, at least 0.001 (default 1)\n"
    "  --scale S          factor for X, Y and Z, more than 0.000001 (default 1)\n"
    "  --verbose          print the final status on standard error\n"
    "  --help             print this help\n"
    "  --version          print the version\n"
    "\n"
    "Exit status: 0 when converted, 1 when the conversion failed (nothing is left\n"
    "at OUTPUT), 2 for a wrong command line or entry.\n";

void PrintError(std::string_view message) {
  std::fprintf(stderr, "ptconv-cli: %.*s\nTry 'ptconv-cli --help' for more information.\n",
               static_cast<int>(message.size()), message.data());
}

// Standard output stands for the output path "-".
class CommandLineFiles final : public ptconv::FileSystem {
 public:
  std::unique_ptr<ptconv::InputFile> OpenRead(const std::string& path) override { return files_.OpenRead(path); }
  std::unique_ptr<ptconv::OutputFile> CreateWrite(const std::string& path) override {
    return path == "-" ? ptconv::OpenStandardOutput() : files_.CreateWrite(path);
  }
  bool Delete(const std::string& path, ptconv::FileId id) override {
    return path != "-" && files_.Delete(path, id);
  }
  bool Exists(const std::string& path) override { return files_.Exists(path); }
  bool Names(const std::string& path, ptconv::FileId id) override { return path == "-" || files_.Names(path, id); }

 private:
  ptconv::PosixFileSystem files_;
};

// Shows the line count on a terminal, a few times a second at most.
class ProgressOnTerminal final : public ptconv::RunObserver {
 public:
  ProgressOnTerminal() : shown_(isatty(STDERR_FILENO) == 1) {}
  ~ProgressOnTerminal() override {
    if (printed_) std::fputs("\r\033[K", stderr);
  }

  void SetStatus(std::string_view text) override {
    if (!shown_) return;
    const auto now = std::chrono::steady_clock::now();
    if (printed_ && now - last_print_ < std::chrono::milliseconds(250)) return;
    last_print_ = now;
    printed_ = true;
    std::fprintf(stderr, "\r%.*s", static_cast<int>(text.size()), text.data());
  }
  void ProcessMessages() override {}

 private:
  bool shown_;
  bool printed_ = false;
  std::chrono::steady_clock::time_point last_print_;
};

}  // namespace

int main(int argc, char** argv) {
  const CommandLine command = ptconv::cli::ParseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
  if (!command.error.empty()) {
    PrintError(command.error);
    return 2;
  }
  if (command.help) {
    std::fwrite(kUsage.data(), 1, kUsage.size(), stdout);
    return 0;
  }
  if (command.version) {
    std::printf("ptconv-cli %s\n", PTCONV_VERSION);
    return 0;
  }
  CommandLineFiles files;
  const ptconv::StartCheck check = ptconv::CheckEntries(command.entries, files);
  if (check.verdict != ptconv::StartCheck::Verdict::kStart) {
    PrintError(check.message);
    return 2;
  }
  std::optional<ptconv::RunOutcome> outcome;
  {
    ProgressOnTerminal progress;
    outcome = ptconv::RunConversion(files, check.settings, progress);
  }
  const std::string status = ptconv::CompletionText(*outcome);
  if (outcome->failure != ptconv::RunFailure::kNone || command.verbose) {
    std::fprintf(stderr, "%s\n", status.c_str());
  }
  return outcome->failure == ptconv::RunFailure::kNone ? 0 : 1;
}
