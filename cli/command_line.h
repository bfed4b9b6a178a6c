// The batch converter's command line: its options, the rows of the stages
// (convert/stages.h) and its own, from which the parser, --help and the
// record of what was given come.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "convert/start_checks.h"

namespace ptconv::cli {

// ptconv-cli's own options: --verbose, --help, --version.
extern const OptionRow kVerboseOption, kHelpOption, kVersionOption;

// The options of `stages` (OptionRowsOf), those of the points last, and
// then ptconv-cli's own: the order of --help.
std::vector<const OptionRow*> CommandLineOptions(const Stages& stages = ProgramStages());

struct CommandLine {
  // The paths and the options as typed, to go through the start checks.
  TypedEntries entries;
  // What the options given read as, before the start checks.
  RunSettings settings{};
  // The options given, each once, by its row's name ("--colour" for
  // --color): what was asked, whatever the values.
  std::vector<std::string> given;
  bool Given(std::string_view name) const;
  bool verbose = false;
  bool help = false;
  bool version = false;
  std::string error;  // what is wrong with the command line, when anything is
};

// The options' part of --help: for each of `options`, its name, spelling
// and value's form (its choices apart by '|', where it has them) at two
// blanks' indent, and its help lines at column 22 (on a line of their own
// when the name is too long for that), headings before their groups.
std::string OptionsHelp(const Stages& stages = ProgramStages());

// The options (CommandLineOptions) and the paths INPUT... OUTPUT, in any
// order: the paths in their order, the last one OUTPUT, at most one INPUT
// "-". An option's value is the next argument or follows '=', so "-1" and ""
// are values too; "--" ends the options, and "-" is a path (standard input
// or output). Each option's row checks its value as it is read, and an
// English refusal is the error; what the start checks refuse waits for
// them. --keep needs --thin; devices and pipes are inputs too
// (`reads_streams`).
CommandLine ParseCommandLine(const std::vector<std::string>& arguments, const Stages& stages = ProgramStages());

// What is wrong when two of the inputs of `entries` are one stream, of which
// the second would read nothing: standard input by two names (`files`
// examines "-" as standard input, so that /dev/stdin, /dev/fd/0 or
// /proc/self/fd/0 are told by their identity), or one pipe or device named
// twice. Empty when no two are, also where `files` tells no identities.
std::string StreamReadTwice(const TypedEntries& entries, FileSystem& files);

}  // namespace ptconv::cli
