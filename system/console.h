// The batch converter's side of the console: its arguments and its
// messages, right whatever the system's code page.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace ptconv {

// The arguments after the program's name, as UTF-8 (on Windows read from
// the UTF-16 command line, not from `argv`).
std::vector<std::string> CommandLineArguments(int argc, char** argv);

// Whether standard error is a terminal (a console), where progress shows.
bool StandardErrorIsTerminal();

// Writes UTF-8 text: to a Windows console as UTF-16, so that it shows right
// in any code page; anywhere else as the bytes given.
void WriteStandardError(std::string_view text);
// The same, and at once: returns empty when all of it was written, else the
// system's words for why not (a full disk, a closed pipe).
std::string WriteStandardOutput(std::string_view text);

}  // namespace ptconv
