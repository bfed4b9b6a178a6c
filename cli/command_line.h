// The batch converter's command line.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "convert/start_checks.h"

namespace ptconv::cli {

struct CommandLine {
  Entries entries;     // radius and scale as typed, to go through the start checks
  // The options given, each once, by its long name ("--colour" for
  // --color): what was asked, whatever the values.
  std::vector<std::string> given;
  bool Given(std::string_view name) const;
  bool verbose = false;
  bool help = false;
  bool version = false;
  std::string error;   // what is wrong with the command line, when anything is
};

// [--colour #RRGGBB | --colour R,G,B] [--radius R] [--scale S] [--verbose]
// [--thin CELL] [--keep centre|center|lowest|highest|median|first]
// [--z-range MIN,MAX] [--clip XMIN,YMIN,XMAX,YMAX] [--swap-xy]
// [--columns X,Y,Z[,R,G,B]] [--skip-lines N] [--help] [--version] INPUT
// OUTPUT; --color, -h and -V are other spellings of --colour, --help and
// --version. --thin goes to the start checks as typed; ranges are numbers of
// the real-number syntax, minimum not above maximum; columns are 3 or 6
// field numbers from 1 to 1000 (with 3, points take the default colour);
// devices and pipes are inputs too (`reads_streams`). An option's value is the next argument
// or follows '=', so "-1" and "" are values too; "--" ends the options, and
// "-" is a path (standard input or output). Defaults: colour #FF0000,
// radius "1", scale "1". --columns or --skip-lines sets
// `entries.points.text_options_given`.
CommandLine ParseCommandLine(const std::vector<std::string>& arguments);

// "#RRGGBB" or "R,G,B" (each 0..255, decimal) as a colour value 0x00BBGGRR;
// -1 when the text is neither.
int ParseColour(const std::string& text);

}  // namespace ptconv::cli
