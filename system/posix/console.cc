/*
 * POSIX console functions: arguments are taken as the bytes given, and standard error and output
 * are written through the C streams, with output flushed at once.
 */
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "system/console.h"

namespace ptconv {

std::vector<std::string> CommandLineArguments(int argc, char** argv) { return {argv + 1, argv + argc}; }

bool StandardErrorIsTerminal() { return isatty(STDERR_FILENO) == 1; }

void WriteStandardError(std::string_view text) { std::fwrite(text.data(), 1, text.size(), stderr); }

std::string WriteStandardOutput(std::string_view text) {
  if (std::fwrite(text.data(), 1, text.size(), stdout) == text.size() && std::fflush(stdout) == 0) return {};
  return std::strerror(errno);
}

}  // namespace ptconv
