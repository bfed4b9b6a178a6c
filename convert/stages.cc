/*
 * Defines the --swap-xy row, the program's default stage tables and the helpers that read any
 * Stages. OptionRowsOf flattens a Stages into one list of rows in the order the start checks run
 * them: drawing, point rules, outputs, filters, inputs. The two Takes functions decide whether an
 * option applies to one input or output kind.
 */
#include "convert/stages.h"

#include <algorithm>

#include "convert/filter/thinning.h"

namespace ptconv {
namespace {

// Rows are matched by address, so two distinct OptionRow objects with equal fields count as
// different rows.
bool Lists(std::span<const OptionRow* const> rows, const OptionRow& option) {
  return std::ranges::find(rows, &option) != rows.end();
}

// A row already present keeps its first place: a row listed by both the drawing and an output kind
// is checked once, where the drawing put it.
void AddOnce(std::vector<const OptionRow*>& rows, std::span<const OptionRow* const> more) {
  for (const OptionRow* row : more) {
    if (!Lists(rows, *row)) rows.push_back(row);
  }
}

}  // namespace

const OptionRow kSwapXyOption{
    .name = "--swap-xy",
    .help =
        "the first coordinate is the northing, the second the\n"
        "easting (survey axes); drawn at (easting, northing).\n"
        "SIMA files are read so without it",
    .check = [](std::string_view, RunSettings& settings) -> Refusal {
      // The check ignores the text it is given, so any value turns swapping on.
      settings.points.swap_xy = true;
      return {};
    },
    .of_points = true,
};

namespace {
constexpr const OptionRow* kPointRuleOptions[] = {&kThinOption, &kKeepOption, &kSwapXyOption};
}  // namespace

std::span<const OptionRow* const> PointRuleOptions() { return kPointRuleOptions; }

const Stages& ProgramStages() {
  // Built once, on the first call; a default-constructed Stages takes each table from its member
  // initializers.
  static const Stages stages;
  return stages;
}

// A null `stages` falls back to the program's tables, so a test that sets none runs with them.
const Stages& StagesOf(const RunSettings& settings) { return settings.stages ? *settings.stages : ProgramStages(); }

std::vector<const OptionRow*> OptionRowsOf(const Stages& stages) {
  std::vector<const OptionRow*> rows;
  AddOnce(rows, stages.drawing);
  AddOnce(rows, stages.point_rules);
  for (const OutputKind& kind : stages.outputs) AddOnce(rows, kind.options);
  for (const FilterRow& filter : stages.filters) AddOnce(rows, filter.options);
  for (const InputKind* kind : stages.inputs) AddOnce(rows, kind->options);
  return rows;
}

// Two separate tests, both of which must pass. An option that kinds A and B list is refused for
// kind C. An option of a las_attributes filter is refused for any kind without las_attributes. An
// option that no kind and no such filter lists applies to every kind.
bool InputKindTakes(const Stages& stages, const InputKind& kind, const OptionRow& option) {
  const bool of_kinds =
      std::ranges::any_of(stages.inputs, [&](const InputKind* each) { return Lists(each->options, option); });
  if (of_kinds && !Lists(kind.options, option)) return false;
  const bool of_las_filter = std::ranges::any_of(
      stages.filters, [&](const FilterRow& filter) { return filter.las_attributes && Lists(filter.options, option); });
  return !of_las_filter || kind.las_attributes;
}

bool OutputKindTakes(const Stages& stages, const OutputKind& kind, const OptionRow& option) {
  const bool of_kinds =
      std::ranges::any_of(stages.outputs, [&](const OutputKind& each) { return Lists(each.options, option); });
  // A row that gives names is refused for a kind that does not write them, even when no output
  // kind lists the row.
  return (!of_kinds || Lists(kind.options, option)) && (!option.names || kind.writes_names);
}

}  // namespace ptconv
