#include "cli/command_line.h"

#include <algorithm>
#include <charconv>
#include <utility>
#include <optional>
#include <string_view>

#include "convert/colour.h"
#include "convert/text_rules.h"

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

// Comma-separated numbers, each valid and finite by the real-number syntax.
std::optional<std::vector<double>> ParseReals(std::string_view text) {
  std::vector<double> values;
  for (std::size_t begin = 0;;) {
    const std::size_t comma = std::min(text.find(',', begin), text.size());
    const RealReading reading = ReadReal(text.substr(begin, comma - begin));
    if (reading.status != RealReading::Status::kValid) return std::nullopt;
    values.push_back(reading.value);
    if (comma == text.size()) return values;
    begin = comma + 1;
  }
}

// The fields of --columns are numbered from 1; a line has no more fields
// than this takes in memory without a thought.
constexpr int kMaxColumn = 1000;

// Sets the option `name` (not --colour, --radius, --scale) to `value`, or
// says what is wrong with it.
std::string SetPointOption(const std::string& name, const std::string& value, Entries& entries) {
  PointOptions& points = entries.points;
  if (name == "--thin") {
    // Empty, as in the window, would draw every point: not what --thin asks.
    if (value.empty()) return "--thin needs a cell size";
    entries.thin_cell = value;
  } else if (name == "--keep") {
    static constexpr std::pair<std::string_view, KeepRule> kRules[] = {
        {"centre", KeepRule::kCentre}, {"center", KeepRule::kCentre}, {"lowest", KeepRule::kLowest},
        {"highest", KeepRule::kHighest}, {"median", KeepRule::kMedian}, {"first", KeepRule::kFirst}};
    const auto* rule = std::find_if(std::begin(kRules), std::end(kRules), [&](const auto& r) { return r.first == value; });
    if (rule == std::end(kRules)) return "--keep '" + value + "' is none of centre, lowest, highest, median, first";
    points.keep = rule->second;
  } else if (name == "--z-range") {
    const std::optional<std::vector<double>> range = ParseReals(value);
    if (!range || range->size() != 2 || (*range)[0] > (*range)[1]) {
      return "--z-range '" + value + "' is not MIN,MAX: two numbers, MIN not above MAX";
    }
    points.z_range = {(*range)[0], (*range)[1]};
  } else if (name == "--clip") {
    const std::optional<std::vector<double>> clip = ParseReals(value);
    if (!clip || clip->size() != 4 || (*clip)[0] > (*clip)[2] || (*clip)[1] > (*clip)[3]) {
      return "--clip '" + value + "' is not XMIN,YMIN,XMAX,YMAX: four numbers, each minimum not above its maximum";
    }
    points.clip = {(*clip)[0], (*clip)[1], (*clip)[2], (*clip)[3]};
  } else if (name == "--columns") {
    std::vector<std::size_t> columns;
    bool numbers = true;
    for (std::size_t begin = 0; numbers && begin <= value.size();) {
      const std::size_t comma = std::min(value.find(',', begin), value.size());
      const std::optional<int> column = ParseNumber(std::string_view(value).substr(begin, comma - begin), 10);
      numbers = column && *column >= 1 && *column <= kMaxColumn;
      if (numbers) columns.push_back(static_cast<std::size_t>(*column));
      begin = comma + 1;
    }
    if (!numbers || (columns.size() != 3 && columns.size() != 6)) {
      return "--columns '" + value + "' is not X,Y,Z or X,Y,Z,R,G,B: field numbers from 1 to " +
             std::to_string(kMaxColumn);
    }
    points.xyz_columns = {columns[0], columns[1], columns[2]};
    points.rgb_columns.reset();
    if (columns.size() == 6) points.rgb_columns = std::array<std::size_t, 3>{columns[3], columns[4], columns[5]};
  } else {
    std::uint64_t lines = 0;
    const auto result = std::from_chars(value.data(), value.data() + value.size(), lines);
    if (value.empty() || result.ec != std::errc() || result.ptr != value.data() + value.size()) {
      return "--skip-lines '" + value + "' is not a number of lines";
    }
    points.skip_lines = lines;
  }
  return {};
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

bool CommandLine::Given(std::string_view name) const {
  return std::find(given.begin(), given.end(), name) != given.end();
}

CommandLine ParseCommandLine(const std::vector<std::string>& arguments) {
  CommandLine command;
  command.entries = {"", "", "1", "1", kDefaultColour};
  command.entries.reads_streams = true;  // a pipe or /dev/stdin waits as a script expects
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
    if (!command.Given(name)) command.given.push_back(name);
    if (name == "--verbose" || name == "--help" || name == "--version" || name == "--swap-xy") {
      if (equals != std::string::npos) {
        command.error = "option '" + argument.substr(0, equals) + "' takes no value";
        return command;
      }
      if (name == "--swap-xy") {
        command.entries.points.swap_xy = true;
      } else {
        (name == "--verbose" ? command.verbose : name == "--help" ? command.help : command.version) = true;
      }
      continue;
    }
    static constexpr std::string_view kValued[] = {"--colour", "--radius",  "--scale",   "--thin",
                                                   "--keep",   "--z-range", "--clip",    "--columns",
                                                   "--skip-lines"};
    if (std::find(std::begin(kValued), std::end(kValued), name) == std::end(kValued)) {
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
    } else if (name != "--colour") {
      command.error = SetPointOption(name, value, command.entries);
      if (!command.error.empty()) return command;
    } else if (const int colour = ParseColour(value); colour >= 0) {
      command.entries.colour = colour;
    } else {
      command.error = "colour '" + value + "' is neither #RRGGBB nor R,G,B with each from 0 to 255";
      return command;
    }
  }
  if (command.help || command.version) return command;
  command.entries.points.text_options_given = command.Given("--columns") || command.Given("--skip-lines");
  if (command.Given("--keep") && command.entries.thin_cell.empty()) {
    command.error = "--keep chooses the point of a --thin cell: give --thin too";
    return command;
  }
  if (paths.size() != 2) {
    command.error = paths.size() < 2 ? "INPUT and OUTPUT are needed" : "only INPUT and OUTPUT may be given";
    return command;
  }
  command.entries.input = paths[0];
  command.entries.output = paths[1];
  return command;
}

}  // namespace ptconv::cli
