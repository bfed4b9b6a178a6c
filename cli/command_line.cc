/*
 * Parses the batch converter's arguments against one list of option rows taken from the stages,
 * and writes the options' part of --help from the same list. CommandLineOptions fixes that list's
 * order (the run's rows, then the points' rows, then --verbose, --help and --version), and both
 * lookup and help follow it. ParseCommandLine lets a row's check see each value before the value
 * is typed into entries, and records each option once by its row name. Paths are gathered apart
 * and split at the end into the first input, the further inputs and the output. StreamReadTwice
 * stands on its own, since it needs a FileSystem to examine the inputs.
 */
#include "cli/command_line.h"

#include <algorithm>
#include <iterator>
#include <optional>
#include <utility>

#include "convert/filter/thinning.h"

namespace ptconv::cli {
namespace {

// Returns the first row, in list order, whose name or other spelling is the written text; an empty
// spelling never matches.
const OptionRow* FindOption(std::span<const OptionRow* const> options, std::string_view written) {
  for (const OptionRow* option : options) {
    if (option->name == written || (!option->spelling.empty() && option->spelling == written)) return option;
  }
  return nullptr;
}

// Whether `option` takes a value.
bool TakesValue(const OptionRow& option) { return !option.value.empty() || option.choices != nullptr; }

}  // namespace

const OptionRow kVerboseOption{
    .name = "--verbose",
    .help =
        "print the final status and a summary on standard error:\n"
        "points and colour lines written, lines skipped (fewer\n"
        "than three fields), coordinate fields that were no\n"
        "number and so read as 0, the range of X, Y and Z, the\n"
        "points of each class of a LAS file, the names written\n"
        "in a DXF file, and the hidden files of killed runs into\n"
        "OUTPUT removed",
    .new_group = true,
};
const OptionRow kHelpOption{.name = "--help", .spelling = "-h", .help = "print this help"};
const OptionRow kVersionOption{.name = "--version", .spelling = "-V", .help = "print the version"};

std::vector<const OptionRow*> CommandLineOptions(const Stages& stages) {
  // The run's options first, then those of the points, each in the rows' order.
  const std::vector<const OptionRow*> rows = OptionRowsOf(stages);
  // Two passes over the rows, and copy_if keeps the rows' order within each pass.
  std::vector<const OptionRow*> options;
  for (const bool of_points : {false, true}) {
    std::copy_if(rows.begin(), rows.end(), std::back_inserter(options),
                 [&](const OptionRow* option) { return option->of_points == of_points; });
  }
  // These three come last whatever the stages are; after parsing they are looked up only by name.
  options.insert(options.end(), {&kVerboseOption, &kHelpOption, &kVersionOption});
  return options;
}

std::string OptionsHelp(const Stages& stages) {
  // Help text starts after 21 characters. "  --thin CELL" (13 characters) gets 8 blanks; a
  // synopsis of 20 or more characters puts the help on its own line instead, so at least one blank
  // always separates the two.
  constexpr std::size_t kHelpColumn = 21;
  std::string help;
  for (const OptionRow* option : CommandLineOptions(stages)) {
    if (option->new_group) help += "\n";
    if (!option->heading.empty()) help += std::string(option->heading) + "\n";
    std::string value(option->value);
    // Choices replace the value's form with the choices joined by '|', as in "a|b|c".
    if (option->choices != nullptr) {
      value.clear();
      for (const std::string_view choice : option->choices(stages)) {
        if (!value.empty()) value += '|';
        value += choice;
      }
    }
    std::string synopsis = "  ";
    // A spelling starting "--" is a second long name, shown after the name as "(also ...)"; a
    // short one such as "-h" comes first, as in "-h, --help".
    if (option->spelling.starts_with("--")) {
      synopsis += std::string(option->name) + (value.empty() ? "" : " " + value) + " (also " +
                  std::string(option->spelling) + ")";
    } else {
      if (!option->spelling.empty()) synopsis += std::string(option->spelling) + ", ";
      synopsis += std::string(option->name) + (value.empty() ? "" : " " + value);
    }
    help += synopsis;
    if (synopsis.size() < kHelpColumn - 1) {
      help += std::string(kHelpColumn - synopsis.size(), ' ');
    } else {
      help += "\n" + std::string(kHelpColumn, ' ');
    }
    // Each newline in the help is followed by 21 blanks, so continuation lines line up under the
    // first.
    for (const char c : option->help) {
      help += c;
      if (c == '\n') help += std::string(kHelpColumn, ' ');
    }
    help += "\n";
  }
  return help;
}

bool CommandLine::Given(std::string_view name) const {
  return std::find(given.begin(), given.end(), name) != given.end();
}

CommandLine ParseCommandLine(const std::vector<std::string>& arguments, const Stages& stages) {
  CommandLine command;
  // A pipe or /dev/stdin is an input that waits, as a script expects.
  command.entries = {.reads_streams = true, .stages = &stages};
  command.settings.stages = &stages;
  const std::vector<const OptionRow*> options = CommandLineOptions(stages);
  std::vector<std::string> paths;
  bool options_ended = false;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    // A lone "-", anything not starting with '-' and everything after "--" are paths, so paths and
    // options may come in any order.
    if (options_ended || argument == "-" || argument.rfind('-', 0) != 0) {
      paths.push_back(argument);
      continue;
    }
    if (argument == "--") {
      options_ended = true;
      continue;
    }
    // "--thin=0.5" gives the written name "--thin" and the value "0.5". Without '=', equals is
    // npos and the whole argument is the name.
    const std::size_t equals = argument.find('=');
    const std::string written = argument.substr(0, equals);
    const OptionRow* const option = FindOption(options, written);
    if (option == nullptr) {
      command.error = "unknown option '" + written + "'";
      return command;
    }
    std::string value;
    if (!TakesValue(*option)) {
      if (equals != std::string::npos) {
        command.error = "option '" + written + "' takes no value";
        return command;
      }
    } else if (equals != std::string::npos) {
      value = argument.substr(equals + 1);
    } else if (i + 1 < arguments.size()) {
      // The next argument is taken whatever it looks like, so "-1" or "" become values, and i
      // moves past it.
      value = arguments[++i];
    } else {
      command.error = "option '" + argument + "' needs a value";
      return command;
    }
    // Recorded by the row's name even when the other spelling was written, and only once, however
    // often it is given.
    if (!command.Given(option->name)) command.given.emplace_back(option->name);
    // The check sees the value before it is moved into entries. A non-empty message ends the parse
    // there.
    if (option->check != nullptr) {
      command.error = option->check(value, command.settings).english;
      if (!command.error.empty()) return command;
    }
    command.entries.Type(*option, std::move(value));
  }
  command.verbose = command.Given(kVerboseOption.name);
  command.help = command.Given(kHelpOption.name);
  command.version = command.Given(kVersionOption.name);
  // --help and --version need no paths and skip the --keep rule.
  if (command.help || command.version) return command;
  if (command.Given(kKeepOption.name) && !command.Given(kThinOption.name)) {
    command.error = "--keep chooses the point of a --thin cell: give --thin too";
    return command;
  }
  if (paths.size() < 2) {
    command.error = "INPUT and OUTPUT are needed";
    return command;
  }
  // Standard input is read once.
  if (std::count(paths.begin(), paths.end() - 1, "-") > 1) {
    command.error = "only one INPUT may be - (standard input)";
    return command;
  }
  command.entries.input = paths.front();
  // Every path between the first and the last is a further input, in the given order.
  command.entries.more_inputs.assign(paths.begin() + 1, paths.end() - 1);
  command.entries.output = paths.back();
  return command;
}

std::string StreamReadTwice(const TypedEntries& entries, FileSystem& files) {
  std::vector<std::string> inputs = {entries.input};
  inputs.insert(inputs.end(), entries.more_inputs.begin(), entries.more_inputs.end());
  const std::optional<FileIdentity> standard_input = files.Examine("-").identity;
  std::vector<std::pair<std::string, FileIdentity>> streams;
  for (const std::string& input : inputs) {
    const PathLookup lookup = files.Examine(input);
    // Only streams with an identity are compared: plain files, and streams with no identity, are
    // skipped, so a file system that tells no identities always yields an empty result.
    if (lookup.kind != PathKind::kStream || !lookup.identity) continue;
    const auto same = std::find_if(streams.begin(), streams.end(),
                                   [&](const auto& stream) { return stream.second == *lookup.identity; });
    // The first stream with an identity is kept under its name. A later one with the same identity
    // fails, with the standard-input message when that identity is standard input's (for instance
    // "-" and /dev/stdin both carrying it).
    if (same == streams.end()) {
      streams.emplace_back(input, *lookup.identity);
    } else if (lookup.identity == standard_input) {
      return "only one INPUT may be standard input: " + same->first + " and " + input + " both read it";
    } else {
      return "only one INPUT may read a pipe or device: " + same->first + " and " + input + " are the same one";
    }
  }
  // Empty: no stream is read by two inputs.
  return {};
}

}  // namespace ptconv::cli
