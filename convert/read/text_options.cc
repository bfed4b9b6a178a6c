/*
 * Defines the three options that tell the run how to read a text file. Each row's check either
 * parses the typed value or refuses it with an English message. A parsed value is stored in the
 * run's point settings, and text_options_given is set, which is what makes the input read as a
 * text file. TextOptions hands the rows out in a fixed order.
 */
#include "convert/read/text_options.h"

#include <charconv>
#include <cstdint>

#include "convert/run_options.h"

namespace ptconv {
namespace {

// A field number of --columns or --name-column: from 1 to kMaxColumn.
std::optional<std::size_t> ParseColumn(std::string_view text) {
  const std::optional<int> column = ParseBounded(text, kMaxColumn);
  // A column of 0 is refused here, since fields are numbered from 1.
  if (!column || *column < 1) return std::nullopt;
  return static_cast<std::size_t>(*column);
}

}  // namespace

const OptionRow kColumnsOption{
    .name = "--columns",
    .value = "X,Y,Z[,R,G,B]",
    .help =
        "text files: the field numbers (from 1) of X, Y, Z and\n"
        "the colour; with three, points take --colour",
    .check = [](std::string_view typed, RunSettings& settings) -> Refusal {
      std::vector<std::size_t> columns;
      // The loop stops at the first item that is no field number, leaving columns shorter than the
      // item count. For example, "1,2,x" gives two columns for three items, so the test below
      // refuses it.
      for (const std::string_view item : SplitCommas(typed)) {
        const std::optional<std::size_t> column = ParseColumn(item);
        if (!column) break;
        columns.push_back(*column);
      }
      // A list of valid numbers is still refused unless it has three or six of them: "1,2,3,4"
      // fails.
      if (columns.size() != SplitCommas(typed).size() || (columns.size() != 3 && columns.size() != 6)) {
        return {.english = "--columns '" + std::string(typed) +
                           "' is not X,Y,Z or X,Y,Z,R,G,B: field numbers from 1 to " + std::to_string(kMaxColumn)};
      }
      PointOptions& points = settings.points;
      points.xyz_columns = {columns[0], columns[1], columns[2]};
      // Cleared first so that a six-field --columns given earlier leaves no colour fields behind a
      // later three-field one.
      points.rgb_columns.reset();
      if (columns.size() == 6) points.rgb_columns = std::array<std::size_t, 3>{columns[3], columns[4], columns[5]};
      points.text_options_given = true;
      return {};
    },
    .of_points = true,
};

const OptionRow kSkipLinesOption{
    .name = "--skip-lines",
    .value = "N",
    .help =
        "text files: the first N lines are headers, not points;\n"
        "this or --columns makes INPUT a text file, whatever it\n"
        "looks like",
    .check = [](std::string_view typed, RunSettings& settings) -> Refusal {
      std::uint64_t lines = 0;
      const auto result = std::from_chars(typed.data(), typed.data() + typed.size(), lines);
      // from_chars refuses a sign, a leading blank, or a value past uint64. The pointer test also
      // refuses trailing text, so "12 " or "3x" is no number of lines.
      if (typed.empty() || result.ec != std::errc() || result.ptr != typed.data() + typed.size()) {
        return {.english = "--skip-lines '" + std::string(typed) + "' is not a number of lines"};
      }
      settings.points.skip_lines = lines;
      settings.points.text_options_given = true;
      return {};
    },
    .of_points = true,
};

const OptionRow kNameColumnOption{
    .name = "--name-column",
    .value = "N",
    .help =
        "text files: the field number (from 1) of each point's\n"
        "name, which a DXF file writes beside it (SIMA files name\n"
        "their points themselves)",
    .check = [](std::string_view typed, RunSettings& settings) -> Refusal {
      const std::optional<std::size_t> column = ParseColumn(typed);
      if (!column) {
        return {.english = "--name-column '" + std::string(typed) + "' is not a field number from 1 to " +
                           std::to_string(kMaxColumn)};
      }
      settings.points.name_column = *column;
      settings.points.text_options_given = true;
      return {};
    },
    .names = true,
    .of_points = true,
};

namespace {
constexpr const OptionRow* kTextOptions[] = {&kColumnsOption, &kSkipLinesOption, &kNameColumnOption};
}  // namespace

std::span<const OptionRow* const> TextOptions() { return kTextOptions; }

}  // namespace ptconv
