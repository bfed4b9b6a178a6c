#include "cli/command_line.h"

#include <algorithm>
#include <bitset>
#include <charconv>
#include <optional>
#include <string_view>
#include <utility>

#include "convert/colour.h"
#include "convert/text_rules.h"
#include "convert/write/dxf_writer.h"
#include "convert/write/output_kinds.h"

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

// The items of `text` between its commas, empty ones included: one for a
// text without a comma, the empty text too.
std::vector<std::string_view> SplitCommas(std::string_view text) {
  std::vector<std::string_view> items;
  for (std::size_t begin = 0;;) {
    const std::size_t comma = std::min(text.find(',', begin), text.size());
    items.push_back(text.substr(begin, comma - begin));
    if (comma == text.size()) return items;
    begin = comma + 1;
  }
}

// The row of `rows` (pairs of a name and a value) named `name`, or null.
template <typename Row, std::size_t kRows>
const Row* FindNamed(const Row (&rows)[kRows], std::string_view name) {
  const Row* row = std::find_if(std::begin(rows), std::end(rows), [&](const Row& r) { return r.first == name; });
  return row == std::end(rows) ? nullptr : row;
}

// Comma-separated numbers, each valid and finite by the real-number syntax.
std::optional<std::vector<double>> ParseReals(std::string_view text) {
  std::vector<double> values;
  for (const std::string_view item : SplitCommas(text)) {
    const RealReading reading = ReadReal(item);
    if (reading.status != RealReading::Status::kValid) return std::nullopt;
    values.push_back(reading.value);
  }
  return values;
}

// The fields of --columns are numbered from 1; a line has no more fields
// than this takes in memory without a thought.
constexpr int kMaxColumn = 1000;

std::string ReadColour(const std::string& value, CommandLine& command) {
  const int colour = ParseColour(value);
  if (colour < 0) return "colour '" + value + "' is neither #RRGGBB nor R,G,B with each from 0 to 255";
  command.entries.colour = colour;
  return {};
}

std::string ReadThinCell(const std::string& value, CommandLine& command) {
  // Empty, as in the window, would draw every point: not what --thin asks.
  if (value.empty()) return "--thin needs a cell size";
  command.entries.thin_cell = value;
  return {};
}

std::string ReadKeepRule(const std::string& value, CommandLine& command) {
  static constexpr std::pair<std::string_view, KeepRule> kRules[] = {
      {"centre", KeepRule::kCentre},   {"center", KeepRule::kCentre}, {"lowest", KeepRule::kLowest},
      {"highest", KeepRule::kHighest}, {"median", KeepRule::kMedian}, {"first", KeepRule::kFirst}};
  const auto* rule = FindNamed(kRules, value);
  if (rule == nullptr) return "--keep '" + value + "' is none of centre, lowest, highest, median, first";
  command.entries.points.keep = rule->second;
  return {};
}

std::string ReadZRange(const std::string& value, CommandLine& command) {
  const std::optional<std::vector<double>> range = ParseReals(value);
  if (!range || range->size() != 2 || (*range)[0] > (*range)[1]) {
    return "--z-range '" + value + "' is not MIN,MAX: two numbers, MIN not above MAX";
  }
  command.entries.points.z_range = {(*range)[0], (*range)[1]};
  return {};
}

std::string ReadClip(const std::string& value, CommandLine& command) {
  const std::optional<std::vector<double>> clip = ParseReals(value);
  if (!clip || clip->size() != 4 || (*clip)[0] > (*clip)[2] || (*clip)[1] > (*clip)[3]) {
    return "--clip '" + value + "' is not XMIN,YMIN,XMAX,YMAX: four numbers, each minimum not above its maximum";
  }
  command.entries.points.clip = {(*clip)[0], (*clip)[1], (*clip)[2], (*clip)[3]};
  return {};
}

// A whole number of decimal digits from 0 to `max`.
std::optional<int> ParseBounded(std::string_view text, int max) {
  const std::optional<int> number = ParseNumber(text, 10);
  if (!number || *number > max) return std::nullopt;
  return number;
}

// A field number of --columns or --name-column: from 1 to kMaxColumn.
std::optional<std::size_t> ParseColumn(std::string_view text) {
  const std::optional<int> column = ParseBounded(text, kMaxColumn);
  if (!column || *column < 1) return std::nullopt;
  return static_cast<std::size_t>(*column);
}

std::string ReadClasses(const std::string& value, CommandLine& command) {
  std::bitset<256> classes;
  bool valid = true;
  for (const std::string_view item : SplitCommas(value)) {
    const std::size_t dash = std::min(item.find('-'), item.size());
    const std::optional<int> first = ParseBounded(item.substr(0, dash), 255);
    const std::optional<int> last = dash == item.size() ? first : ParseBounded(item.substr(dash + 1), 255);
    valid = first && last && *first <= *last;
    if (!valid) break;
    for (int code = *first; code <= *last; ++code) classes.set(static_cast<std::size_t>(code));
  }
  if (!valid) {
    return "--classes '" + value + "' is not a list of classes from 0 to 255 and ranges of them, such as 2,9 or 3-5";
  }
  command.entries.points.classes = classes;
  return {};
}

std::string ReadReturns(const std::string& value, CommandLine& command) {
  static constexpr std::pair<std::string_view, ReturnRule> kRules[] = {
      {"first", ReturnRule::kFirst}, {"last", ReturnRule::kLast}, {"single", ReturnRule::kSingle}};
  const auto* rule = FindNamed(kRules, value);
  if (rule == nullptr) return "--returns '" + value + "' is none of first, last, single";
  command.entries.points.returns = rule->second;
  return {};
}

std::string ReadIntensity(const std::string& value, CommandLine& command) {
  const std::vector<std::string_view> bounds = SplitCommas(value);
  const std::optional<int> least = ParseBounded(bounds[0], 65535);
  const std::optional<int> most = bounds.size() == 2 ? ParseBounded(bounds[1], 65535) : std::nullopt;
  if (!least || !most || *least > *most) {
    return "--intensity '" + value + "' is not MIN,MAX: two whole numbers from 0 to 65535, MIN not above MAX";
  }
  command.entries.points.intensity = {static_cast<std::uint16_t>(*least), static_cast<std::uint16_t>(*most)};
  return {};
}

std::string ReadColumns(const std::string& value, CommandLine& command) {
  std::vector<std::size_t> columns;
  bool numbers = true;
  for (const std::string_view item : SplitCommas(value)) {
    const std::optional<std::size_t> column = ParseColumn(item);
    numbers = column.has_value();
    if (!numbers) break;
    columns.push_back(*column);
  }
  if (!numbers || (columns.size() != 3 && columns.size() != 6)) {
    return "--columns '" + value + "' is not X,Y,Z or X,Y,Z,R,G,B: field numbers from 1 to " +
           std::to_string(kMaxColumn);
  }
  PointOptions& points = command.entries.points;
  points.xyz_columns = {columns[0], columns[1], columns[2]};
  points.rgb_columns.reset();
  if (columns.size() == 6) points.rgb_columns = std::array<std::size_t, 3>{columns[3], columns[4], columns[5]};
  return {};
}

std::string ReadSkipLines(const std::string& value, CommandLine& command) {
  std::uint64_t lines = 0;
  const auto result = std::from_chars(value.data(), value.data() + value.size(), lines);
  if (value.empty() || result.ec != std::errc() || result.ptr != value.data() + value.size()) {
    return "--skip-lines '" + value + "' is not a number of lines";
  }
  command.entries.points.skip_lines = lines;
  return {};
}

std::string ReadNameColumn(const std::string& value, CommandLine& command) {
  const std::optional<std::size_t> column = ParseColumn(value);
  if (!column) {
    return "--name-column '" + value + "' is not a field number from 1 to " + std::to_string(kMaxColumn);
  }
  command.entries.points.name_column = *column;
  return {};
}

// The names of `rows`, as "a, b, c".
template <typename Rows, typename Name>
std::string NamesOf(const Rows& rows, Name name) {
  std::string names;
  for (const auto& row : rows) names += (names.empty() ? "" : ", ") + std::string(name(row));
  return names;
}

std::string ReadTextHeight(const std::string& value, CommandLine& command) {
  // Empty would be the radius: not what --text-height asks.
  if (value.empty()) return "--text-height needs a height";
  command.entries.text_height = value;
  return {};
}

std::string ReadFormat(const std::string& value, CommandLine& command) {
  command.entries.output_kind = OutputKindNamed(value);
  if (command.entries.output_kind != nullptr) return {};
  return "--format '" + value + "' is none of " +
         NamesOf(OutputKinds(), [](const OutputKind& kind) { return kind.name; });
}

std::string ReadDxfVersion(const std::string& value, CommandLine& command) {
  for (const DxfRelease& release : DxfReleases()) {
    if (value == release.name) {
      command.entries.dxf_version = release.version;
      return {};
    }
  }
  return "--dxf-version '" + value + "' is none of " +
         NamesOf(DxfReleases(), [](const DxfRelease& release) { return release.name; });
}

constexpr Option kOptions[] = {
    {.name = "--colour",
     .spelling = "--color",
     .value = "#RRGGBB or R,G,B",
     .help = "colour of points without their own (default #FF0000)",
     .read = ReadColour},
    {.name = "--radius",
     .value = "R",
     .help = "circle radius, at least 0.001 (default 1)",
     .read =
         [](const std::string& value, CommandLine& command) {
           command.entries.radius = value;
           return std::string();
         }},
    {.name = "--scale",
     .value = "S",
     .help = "factor for X, Y and Z, more than 0.000001 (default 1)",
     .read =
         [](const std::string& value, CommandLine& command) {
           command.entries.scale = value;
           return std::string();
         }},
    {.name = "--label-decimals",
     .value = "N",
     .help = "decimals of the two Z texts of each label, 0 to 6\n"
             "(default 6); coordinates keep 6",
     .read =
         [](const std::string& value, CommandLine& command) {
           command.entries.label_decimals = value;
           return std::string();
         }},
    {.name = "--format",
     .value = "commands|dxf",
     .help = "the drawing file: commands (the drawing-command file,\n"
             "the default) or dxf (DXF: each point a POINT, a CIRCLE\n"
             "and a TEXT of its Z); an OUTPUT ending in .dxf, in any\n"
             "case, is DXF without it",
     .read = ReadFormat},
    {.name = "--dxf-version",
     .value = "R12|R2000|R2004",
     .help = "the DXF version: R12 (the default, which every reader\n"
             "opens), R2000, or R2004 (with each colour as it is)",
     .dxf_only = true,
     .read = ReadDxfVersion},
    {.name = "--text-height",
     .value = "H",
     .help = "the height of the DXF labels, more than 0 (default: the\n"
             "radius)",
     .dxf_only = true,
     .read = ReadTextHeight},
    {.name = "--verbose",
     .help = "print the final status and a summary on standard error:\n"
             "points and colour lines written, lines skipped (fewer\n"
             "than three fields), coordinate fields that were no\n"
             "number and so read as 0, the range of X, Y and Z, the\n"
             "points of each class of a LAS file, the names written\n"
             "in a DXF file, and the hidden files of killed runs into\n"
             "OUTPUT removed",
     .read =
         [](const std::string&, CommandLine& command) {
           command.verbose = true;
           return std::string();
         }},
    {.name = "--thin",
     .value = "CELL",
     .help = "keep one point in each square cell of CELL on the plan,\n"
             "cells laid from the origin; the kept points are written\n"
             "in the order the file first reached their cells. Memory:\n"
             "about 80 bytes a cell (--keep median: 48 to 96 more a\n"
             "point, as it holds every point)",
     .read = ReadThinCell,
     .new_group = true,
     .heading = "Points (in the file's units, before the scale; X and Y as drawn):"},
    {.name = "--keep",
     .value = "RULE",
     .help = "which point of a cell: centre (nearest the cell's centre,\n"
             "the default), lowest or highest Z, median Z (the lower\n"
             "middle one of an even count), first; ties go to the\n"
             "point that comes first in the file",
     .read = ReadKeepRule},
    {.name = "--z-range",
     .value = "MIN,MAX",
     .help = "drop the points whose Z lies outside (before thinning)",
     .read = ReadZRange},
    {.name = "--clip",
     .value = "XMIN,YMIN,XMAX,YMAX",
     .help = "drop the points outside the rectangle (before thinning)",
     .read = ReadClip},
    {.name = "--classes",
     .value = "LIST",
     .help = "LAS files: keep the points of these classes, codes and\n"
             "ranges from 0 to 255 (2 for ground, 2,9 with water,\n"
             "3-5 for vegetation)",
     .las_only = true,
     .read = ReadClasses},
    {.name = "--returns",
     .value = "RULE",
     .help = "LAS files: keep the first, last or single returns of\n"
             "each pulse: first, last, single",
     .las_only = true,
     .read = ReadReturns},
    {.name = "--intensity",
     .value = "MIN,MAX",
     .help = "LAS files: drop the points whose intensity lies outside\n"
             "(whole numbers from 0 to 65535)",
     .las_only = true,
     .read = ReadIntensity},
    {.name = "--swap-xy",
     .help = "the first coordinate is the northing, the second the\n"
             "easting (survey axes); drawn at (easting, northing).\n"
             "SIMA files are read so without it",
     .read =
         [](const std::string&, CommandLine& command) {
           command.entries.points.swap_xy = true;
           return std::string();
         }},
    {.name = "--columns",
     .value = "X,Y,Z[,R,G,B]",
     .help = "text files: the field numbers (from 1) of X, Y, Z and\n"
             "the colour; with three, points take --colour",
     .text_only = true,
     .read = ReadColumns},
    {.name = "--skip-lines",
     .value = "N",
     .help = "text files: the first N lines are headers, not points;\n"
             "this or --columns makes INPUT a text file, whatever it\n"
             "looks like",
     .text_only = true,
     .read = ReadSkipLines},
    {.name = "--name-column",
     .value = "N",
     .help = "text files: the field number (from 1) of each point's\n"
             "name, which a DXF file writes beside it (SIMA files name\n"
             "their points themselves)",
     .text_only = true,
     .dxf_only = true,
     .read = ReadNameColumn},
    {.name = "--help",
     .spelling = "-h",
     .help = "print this help",
     .read =
         [](const std::string&, CommandLine& command) {
           command.help = true;
           return std::string();
         },
     .new_group = true},
    {.name = "--version",
     .spelling = "-V",
     .help = "print the version",
     .read =
         [](const std::string&, CommandLine& command) {
           command.version = true;
           return std::string();
         }},
};

const Option* FindOption(std::string_view written) {
  for (const Option& option : kOptions) {
    if (option.name == written || (!option.spelling.empty() && option.spelling == written)) return &option;
  }
  return nullptr;
}

}  // namespace

std::span<const Option> Options() { return kOptions; }

std::string OptionsHelp() {
  constexpr std::size_t kHelpColumn = 21;
  std::string help;
  for (const Option& option : kOptions) {
    if (option.new_group) help += "\n";
    if (!option.heading.empty()) help += std::string(option.heading) + "\n";
    std::string synopsis = "  ";
    if (option.spelling.starts_with("--")) {
      synopsis += std::string(option.name) + (option.value.empty() ? "" : " " + std::string(option.value)) + " (also " +
                  std::string(option.spelling) + ")";
    } else {
      if (!option.spelling.empty()) synopsis += std::string(option.spelling) + ", ";
      synopsis += std::string(option.name) + (option.value.empty() ? "" : " " + std::string(option.value));
    }
    help += synopsis;
    if (synopsis.size() < kHelpColumn - 1) {
      help += std::string(kHelpColumn - synopsis.size(), ' ');
    } else {
      help += "\n" + std::string(kHelpColumn, ' ');
    }
    for (const char c : option.help) {
      help += c;
      if (c == '\n') help += std::string(kHelpColumn, ' ');
    }
    help += "\n";
  }
  return help;
}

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
  // A pipe or /dev/stdin is an input that waits, as a script expects.
  command.entries = {.radius = "1", .scale = "1", .colour = kDefaultColour, .reads_streams = true};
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
    const std::string written = argument.substr(0, equals);
    const Option* const option = FindOption(written);
    if (option == nullptr) {
      command.error = "unknown option '" + written + "'";
      return command;
    }
    std::string value;
    if (option->value.empty()) {
      if (equals != std::string::npos) {
        command.error = "option '" + written + "' takes no value";
        return command;
      }
    } else if (equals != std::string::npos) {
      value = argument.substr(equals + 1);
    } else if (i + 1 < arguments.size()) {
      value = arguments[++i];
    } else {
      command.error = "option '" + argument + "' needs a value";
      return command;
    }
    if (!command.Given(option->name)) command.given.emplace_back(option->name);
    command.error = option->read(value, command);
    if (!command.error.empty()) return command;
    if (option->text_only) command.entries.points.text_options_given = true;
  }
  if (command.help || command.version) return command;
  if (command.Given("--keep") && command.entries.thin_cell.empty()) {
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
    if (lookup.kind != PathKind::kStream || !lookup.identity) continue;
    const auto same = std::find_if(streams.begin(), streams.end(),
                                   [&](const auto& stream) { return stream.second == *lookup.identity; });
    if (same == streams.end()) {
      streams.emplace_back(input, *lookup.identity);
    } else if (lookup.identity == standard_input) {
      return "only one INPUT may be standard input: " + same->first + " and " + input + " both read it";
    } else {
      return "only one INPUT may read a pipe or device: " + same->first + " and " + input + " are the same one";
    }
  }
  return {};
}

}  // namespace ptconv::cli
