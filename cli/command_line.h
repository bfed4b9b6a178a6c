// The batch converter's command line: its options, each a row of one table
// from which the parser, --help and the record of what was given come.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "convert/start_checks.h"

namespace ptconv::cli {

struct CommandLine {
  TypedEntries entries;  // radius and scale as typed, to go through the start checks
  // The options given, each once, by its name in the table ("--colour" for
  // --color): what was asked, whatever the values.
  std::vector<std::string> given;
  bool Given(std::string_view name) const;
  bool verbose = false;
  bool help = false;
  bool version = false;
  std::string error;  // what is wrong with the command line, when anything is
};

// One option: how it is written, what it takes, what --help says of it, how
// its value is read and which inputs it means something to.
struct Option {
  std::string_view name = {};      // "--thin"
  std::string_view spelling = {};  // another way to write it ("--color", "-h"), or empty
  std::string_view value = {};     // its value's form in --help ("CELL"); empty: it takes no value
  std::string_view help = {};      // what --help says of it, lines apart
  // Only a text file's fields and lines mean anything to it; given, it
  // makes the input a text file (entries.points.text_options_given).
  bool text_only = false;
  // Only what a LAS file's records say of their points means anything to
  // it: for a file of another kind it is not used.
  bool las_only = false;
  // Only a DXF file takes it: given for another kind of output, ptconv-cli
  // says that it is not used.
  bool dxf_only = false;
  // Takes `value` (empty for an option without one) into `command`; returns
  // what is wrong with it, or nothing.
  std::string (*read)(const std::string& value, CommandLine& command);
  // Whether a group of options starts here in --help (after a blank line),
  // and its heading, if any.
  bool new_group = false;
  std::string_view heading = {};
};

// Every option, in the order of --help.
std::span<const Option> Options();

// The options' part of --help: for each, its name, spelling and value's form
// at two blanks' indent, and its help lines at column 22 (on a line of their
// own when the name is too long for that), headings before their groups.
std::string OptionsHelp();

// The options (Options) and the paths INPUT... OUTPUT, in any order: the
// paths in their order, the last one OUTPUT, at most one INPUT "-". An option's
// value is the next argument or follows '=', so "-1" and "" are values too;
// "--" ends the options, and "-" is a path (standard input or output). The
// radius, scale, --thin, --label-decimals and --text-height go to the start
// checks as typed; --keep needs --thin; devices and pipes are inputs too
// (`reads_streams`). Defaults: colour #FF0000, radius "1", scale "1", the
// kind of output by OUTPUT's name, DXF R12.
CommandLine ParseCommandLine(const std::vector<std::string>& arguments);

// What is wrong when two of the inputs of `entries` are one stream, of which
// the second would read nothing: standard input by two names (`files`
// examines "-" as standard input, so that /dev/stdin, /dev/fd/0 or
// /proc/self/fd/0 are told by their identity), or one pipe or device named
// twice. Empty when no two are, also where `files` tells no identities.
std::string StreamReadTwice(const TypedEntries& entries, FileSystem& files);

// "#RRGGBB" or "R,G,B" (each 0..255, decimal) as a colour value 0x00BBGGRR;
// -1 when the text is neither.
int ParseColour(const std::string& text);

}  // namespace ptconv::cli
