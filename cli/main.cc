// ptconv-cli: converts a coordinate file into a drawing-command file or a
// DXF file, for scripts and batch files.
#include <algorithm>
#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cli/command_line.h"
#include "cli/summary.h"
#include "convert/run.h"
#include "convert/start_checks.h"
#include "convert/write/output_kinds.h"
#include "system/console.h"
#include "system/files.h"
#include "system/stop_signals.h"

namespace {

using ptconv::cli::CommandLine;

// --help: what the program does, its options, an example and its exit statuses.
std::string Usage() {
  constexpr std::string_view kWhat =
      "Usage: ptconv-cli [OPTION]... INPUT OUTPUT\n"
      "  or:  ptconv-cli [OPTION]... INPUT... OUTPUT\n"
      "Converts the coordinate file INPUT (one point a line: X, Y, Z, optionally red,\n"
      "green and blue, separated by commas, blanks or tabs) into the drawing-command\n"
      "file OUTPUT, or into a DXF file (--format dxf, or an OUTPUT ending in .dxf).\n"
      "INPUT may also be a LAS point cloud (1.0 to 1.4; compressed as LAZ for point\n"
      "formats 0 to 3 and 6 to 8), a PLY file or a SIMA survey file: the kind is told\n"
      "by the content. Several INPUTs, each of its own kind, are converted in their\n"
      "order into one OUTPUT as if they were one file (the tiles of an area: thinning\n"
      "cells shared, ties to the earlier file); one that cannot be read fails the run.\n"
      "An INPUT of - (one at most) reads standard input, an OUTPUT of - writes to\n"
      "standard output. OUTPUT appears only once it is whole: after a failure or an\n"
      "interruption, nothing is left there.\n"
      "\n";
  constexpr std::string_view kMore =
      "\n"
      "Examples: a drone survey's 12 million points, one a metre, lowest kept:\n"
      "  ptconv-cli --thin 1 --keep lowest --scale 1000 survey.las plan.txt\n"
      "A LAS tile's ground points, one a metre, heights labelled to two decimals:\n"
      "  ptconv-cli --classes 2 --thin 1 --label-decimals 2 tile.las plan.txt\n"
      "The ground points of an area's tiles in one drawing, thinned as one cloud:\n"
      "  ptconv-cli --classes 2 --thin 1 --label-decimals 2 tiles/*.las plan.txt\n"
      "A survey CSV of name, X, Y and Z into DXF, each point's name above its label:\n"
      "  ptconv-cli --skip-lines 1 --columns 2,3,4 --name-column 1 points.csv plan.dxf\n"
      "\n"
      "DXF: each point becomes a POINT at (X, Y, Z) on layer 点, a CIRCLE of the radius\n"
      "at (X, Y) on layer 円 and a TEXT of its Z (6 decimals) on layer 標高 at\n"
      "(X + radius, Y), and a named point (a SIMA file's 点名, or --name-column) a TEXT\n"
      "of its name on layer 点名 at (X + radius, Y + 1.5 × the text height), all in the\n"
      "AutoCAD colour index nearest to the point's colour (R2004: and in the colour\n"
      "itself); text is Shift_JIS (code page 932), names of a file with a UTF-8\n"
      "byte-order mark converted to it, '?' for what it lacks. R12 opens in every CAD\n"
      "program; R2000 and R2004 carry handles.\n"
      "\n"
      "Without --verbose, a run that succeeded still says on standard error what it\n"
      "skipped or read otherwise than the file seems to say: the records skipped for\n"
      "what they hold, colour fields that are no whole numbers from 0 to 255, that\n"
      "--classes kept no point (with the classes the file holds), and no point\n"
      "written from an input that has records.\n"
      "\n"
      "Exit status: 0 when converted, 1 when the conversion failed (nothing is left\n"
      "at OUTPUT), 2 for a wrong command line or entry, 128 + the signal's number\n"
      "when interrupted (130 for Ctrl-C, 143 for SIGTERM; on Windows 130 for Ctrl+C,\n"
      "149 for Ctrl+Break, 129 for the console closing).\n"
      "\n"
      "The entry messages and the final status are in Japanese, as in the window;\n"
      "the converter's own messages are in English.\n";
  return std::string(kWhat) + ptconv::cli::OptionsHelp() + std::string(kMore);
}

// The options of which `only` holds (only a text file takes them, only a
// LAS file, only a DXF file), joined by `conjunction`: "--columns and
// --skip-lines".
std::string OptionsOnlyFor(bool ptconv::cli::Option::*only, std::string_view conjunction) {
  std::vector<std::string_view> names;
  for (const ptconv::cli::Option& option : ptconv::cli::Options()) {
    if (option.*only) names.push_back(option.name);
  }
  std::string list;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i != 0) {
      list += i + 1 == names.size() ? " " : ", ";
      if (i + 1 == names.size()) list.append(conjunction).append(" ");
    }
    list.append(names[i]);
  }
  return list;
}

void PrintMessage(std::string_view message) {
  ptconv::WriteStandardError("ptconv-cli: " + std::string(message) + "\n");
}

// What the options only one kind of file takes did to an input of `kind`:
// nothing to a file of another kind; and a survey-looking file
// `read_as_text` for them. `prefix`: empty for the one input of a run,
// "PATH: " for one of several. The LAS options are said of a run that
// `succeeded`: one that failed may have ended before its input's kind was
// known.
void PrintOptionNotices(const std::string& prefix, const ptconv::InputKind& kind, bool read_as_text,
                        const ptconv::PointOptions& options, bool succeeded) {
  using ptconv::cli::Option;
  if (!kind.text_lines && options.text_options_given) {
    PrintMessage(prefix + OptionsOnlyFor(&Option::text_only, "and") + " are for text files: not used for this " +
                 std::string(kind.name) + " file");
  }
  if (succeeded && !kind.las_attributes && options.FiltersLasAttributes()) {
    PrintMessage(prefix + OptionsOnlyFor(&Option::las_only, "and") + " are for LAS files: not used for this " +
                 std::string(kind.name) + " file");
  }
  if (read_as_text) {
    PrintMessage(prefix + "read as a text file, as " + OptionsOnlyFor(&Option::text_only, "or") +
                 " say, although its first line looks like a SIMA record");
  }
}

// The option of an entry that can lie beyond the double range, and its value
// as given.
std::pair<std::string_view, std::string> OptionOf(ptconv::StartCheck::Entry entry,
                                                  const ptconv::TypedEntries& entries) {
  switch (entry) {
    case ptconv::StartCheck::Entry::kRadius: return {"--radius", entries.radius};
    case ptconv::StartCheck::Entry::kScale: return {"--scale", entries.scale};
    case ptconv::StartCheck::Entry::kThinCell: return {"--thin", entries.thin_cell};
    case ptconv::StartCheck::Entry::kTextHeight: return {"--text-height", entries.text_height};
    case ptconv::StartCheck::Entry::kInput:
    case ptconv::StartCheck::Entry::kOutput:
    case ptconv::StartCheck::Entry::kLabelDecimals:  // an integer, refused when beyond its range
    case ptconv::StartCheck::Entry::kNone: break;    // no number, so never beyond the range
  }
  return {};
}

// A mistake of the command line, with the way to the help.
void PrintUsageError(std::string_view message) {
  PrintMessage(message);
  ptconv::WriteStandardError("Try 'ptconv-cli --help' for more information.\n");
}

// Standard input and output stand for the path "-".
class CommandLineFiles final : public ptconv::FileSystem {
 public:
  ptconv::Opened<ptconv::InputFile> OpenRead(const std::string& path) override {
    return path == "-" ? ptconv::OpenStandardInput() : files_->OpenRead(path);
  }
  ptconv::Opened<ptconv::OutputFile> CreateWrite(const std::string& path) override {
    return path == "-" ? ptconv::OpenStandardOutput() : files_->CreateWrite(path);
  }
  // Standard input may be anything; what it reads has an identity all the same.
  ptconv::PathLookup Examine(const std::string& path) override {
    return path == "-" ? ptconv::PathLookup{ptconv::PathKind::kStream, {}, ptconv::StandardInputIdentity()}
                       : files_->Examine(path);
  }

 private:
  std::unique_ptr<ptconv::FileSystem> files_ = ptconv::MakeSystemFileSystem();
};

// Shows the line count on a terminal, a few times a second at most.
class ProgressOnTerminal final : public ptconv::RunObserver {
 public:
  ProgressOnTerminal() : shown_(ptconv::StandardErrorIsTerminal()) {}
  // Blanks out the progress, so that the messages after it start clean.
  ~ProgressOnTerminal() override {
    if (!blank_.empty()) ptconv::WriteStandardError("\r" + blank_ + "\r");
  }

  void SetStatus(std::string_view text) override {
    if (!shown_) return;
    const auto now = std::chrono::steady_clock::now();
    if (!blank_.empty() && now - last_print_ < std::chrono::milliseconds(250)) return;
    last_print_ = now;
    // A byte of UTF-8 never takes more than a column.
    blank_.assign(text.size(), ' ');
    std::string line = "\r";
    line += text;
    ptconv::WriteStandardError(line);
  }
  void ProcessMessages() override {}
  bool StopRequested() override { return ptconv::StopSignalReceived() != 0; }
  bool StopSignalled() const override { return ptconv::StopSignalReceived() != 0; }

 private:
  bool shown_;
  std::string blank_;  // as wide as the progress shown
  std::chrono::steady_clock::time_point last_print_;
};

}  // namespace

int main(int argc, char** argv) {
  // A stop cleans up like any failure: nothing cut off is left at OUTPUT.
  ptconv::CatchStopSignals();
  const CommandLine command = ptconv::cli::ParseCommandLine(ptconv::CommandLineArguments(argc, argv));
  if (!command.error.empty()) {
    PrintUsageError(command.error);
    return 2;
  }
  if (command.help || command.version) {
    const std::string error = ptconv::WriteStandardOutput(command.help ? Usage() : "ptconv-cli " PTCONV_VERSION "\n");
    if (error.empty()) return 0;
    PrintMessage("standard output: " + error);
    return 1;
  }
  CommandLineFiles files;
  const ptconv::StartCheck check = ptconv::CheckEntries(command.entries, files);
  if (check.verdict == ptconv::StartCheck::Verdict::kOverflow) {
    // The message says what, not where: the option says where.
    const auto [option, value] = OptionOf(check.entry, command.entries);
    PrintMessage(std::string(option) + " '" + value + "': " + std::string(check.message));
    return 2;
  }
  if (check.verdict != ptconv::StartCheck::Verdict::kStart) {
    PrintMessage(check.message);
    if (!check.reason.empty()) PrintMessage(check.reason);
    return 2;
  }
  if (const std::string twice = ptconv::cli::StreamReadTwice(command.entries, files); !twice.empty()) {
    PrintUsageError(twice);
    return 2;
  }
  std::optional<ptconv::RunOutcome> outcome;
  {
    ProgressOnTerminal progress;
    outcome = ptconv::RunConversion(files, check.settings, progress);
  }
  const ptconv::RunSummary& summary = outcome->summary;
  using ptconv::cli::Option;
  const ptconv::OutputKind& output_kind = *check.settings.output_kind;
  const bool dxf_options_given = std::ranges::any_of(
      ptconv::cli::Options(), [&](const Option& option) { return option.dxf_only && command.Given(option.name); });
  if (dxf_options_given && output_kind.name != "dxf") {
    PrintMessage(OptionsOnlyFor(&Option::dxf_only, "and") +
                 " are for DXF files: not used for the drawing-command file");
  }
  const bool failed = outcome->failure != ptconv::RunFailure::kNone;
  if (summary.inputs.empty()) {
    PrintOptionNotices({}, *summary.input_kind, summary.survey_read_as_text, check.settings.points, !failed);
  }
  for (const ptconv::RunSummary::Input& input : summary.inputs) {
    PrintOptionNotices(input.path + ": ", *input.kind, input.survey_read_as_text, check.settings.points, !failed);
  }
  if (failed || command.verbose) PrintMessage(ptconv::CompletionText(*outcome));
  if (!outcome->detail.empty()) PrintMessage(outcome->detail);
  const std::vector<std::string> lines =
      command.verbose ? ptconv::cli::SummaryLines(*outcome, check.settings.points, command.entries.thin_cell)
                      : ptconv::cli::NoticeLines(*outcome, check.settings.points);
  for (const std::string& line : lines) PrintMessage(line);
  if (outcome->failure == ptconv::RunFailure::kInterrupted) return ptconv::StopExitStatus();
  return failed ? 1 : 0;
}
