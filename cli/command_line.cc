#include "cli/command_line.h"

#include <charconv>
#include <optional>
#include <string_view>

#include "convert/colour.h"

namespace ptconv::cli {
namespace {

std::optional<int> ParseNumber(std::string_view text, int base) {
  int value = 0;
  const auto result = std::from_chars(text.data(), text.data() + text.size(), value, base);
  if (text.empty() || result.ec != std::errc() || result.ptr != text.data() + text.size()) return std::nullopt;
  if (text[0] == '-' || text[0] == '+') return std::nullopt;
  return value;
}

std::optional<int> ParseComponents(std::string_view red, std::string_view green, std::string_view blue, int base) {
  const std::optional<int> r = ParseNumber(red, base), g = ParseNumber(green, base), b = ParseNumber(blue, base);
  if (!r || !g || !b || *r > 255 || *g > 255 || *b > 255) return std::nullopt;
  return Pack({*r, *g, *b});
}

}  // namespace

int ParseColour(const std::string& text) {
  const std::string_view colour = text;
  std::optional<int> value;
  if (colour.size() == 7 && colour[0] == '#') {
    value = ParseComponents(colour.substr(1, 2), colour.substr(3, 2), colour.substr(5, 2), 16);
  } else if (const std::size_t first = colour.find(','), second = colour.find(',', first + 1);
             first != std::string_view::npos && second != std::string_view::npos) {
    value = ParseComponents(colour.substr(0, first), colour.substr(first + 1, second - first - 1),
                            colour.substr(second + 1), 10);
  }
  return value.value_or(-1);
}

CommandLine ParseCommandLine(const std::vector<std::string>& arguments) {
  CommandLine command;
  command.entries = {"", "", "1", "1", kDefaultColour};
  std::vector<std::string> paths;
  bool options_ended = false;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    if (options_ended || argument == "-" || argument.rfind('-', 0) != 0) {
      paths.push_back(argument);
      continue;
    }
    if (argument == "--") {
      options_ended = true;
      continue;
    }
    const std::size_t equals = argument.find('=');
    std::string name = argument.substr(0, equals);
    if (name == "-h") name = "--help";
    if (name == "-V") name = "--version";
    if (name == "--color") name = "--colour";
    if (name == "--verbose" || name == "--help" || name == "--version") {
      if (equals != std::string::npos) {
        command.error = "option '" + argument.substr(0, equals) + "' takes no value";
        return command;
      }
      (name == "--verbose" ? command.verbose : name == "--help" ? command.help : command.version) = true;
      continue;
    }
    if (name != "--colour" && name != "--radius" && name != "--scale") {
      command.error = "unknown option '" + name + "'";
      return command;
    }
    std::string value;
    if (equals != std::string::npos) {
      value = argument.substr(equals + 1);
    } else if (i + 1 < arguments.size()) {
      value = arguments[++i];
    } else {
      command.error = "option '" + argument + "' needs a value";
      return command;
    }
    if (name == "--radius") {
      command.entries.radius = value;
    } else if (name == "--scale") {
      command.entries.scale = value;
    } else if (const int colour = ParseColour(value); colour >= 0) {
      command.entries.colour = colour;
    } else {
      command.error = "colour '" + value + "' is neither #RRGGBB nor R,G,B with each from 0 to 255";
      return command;
    }
  }
  if (command.help || command.version) return command;
  if (paths.size() != 2) {
    command.error = paths.size() < 2 ? "INPUT and OUTPUT are needed" : "only INPUT and OUTPUT may be given";
    return command;
  }
  command.entries.input = paths[0];
  command.entries.output = paths[1];
  return command;
}

}  // namespace ptconv::cli
