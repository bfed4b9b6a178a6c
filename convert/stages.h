// The stages of a run, as tables: the kinds of input and their readers, the
// options of every drawing, the kinds of drawing file and their writers, the
// point rules and the filters. ptconv-cli, the window and the run take
// their kinds and options from these tables alone, so that a stage is its
// file and its rows; a test passes tables of its own.
#pragma once

#include <span>
#include <vector>

#include "convert/filter/filters.h"
#include "convert/option_row.h"
#include "convert/read/input_kind.h"
#include "convert/run_options.h"
#include "convert/write/output_kinds.h"

namespace ptconv {

// --swap-xy: the first coordinate is the northing, for every kind of input.
extern const OptionRow kSwapXyOption;

// The options of the point rules: --thin, --keep and --swap-xy.
std::span<const OptionRow* const> PointRuleOptions();

struct Stages {
  std::span<const InputKind* const> inputs = InputKinds();
  std::span<const OptionRow* const> drawing = DrawingOptions();
  std::span<const OutputKind> outputs = OutputKinds();
  std::span<const OptionRow* const> point_rules = PointRuleOptions();
  std::span<const FilterRow> filters = FilterRows();
};

// The program's tables.
const Stages& ProgramStages();

// The tables `settings` names, or the program's.
const Stages& StagesOf(const RunSettings& settings);

// Every option of `stages`, each once, in the order of the start checks:
// the drawing's, the point rules', each output kind's, each filter's, each
// input kind's.
std::vector<const OptionRow*> OptionRowsOf(const Stages& stages);

// Whether `option` means something to an input of `kind`: a row that input
// kinds list means something only to those that list it, and one of a
// filter that reads what a LAS record says only to the kinds whose points
// carry it.
bool InputKindTakes(const Stages& stages, const InputKind& kind, const OptionRow& option);

// Whether `option` means something to a drawing of `kind`: a row that
// output kinds list means something only to those that list it, and one
// that gives points names only to one that writes them.
bool OutputKindTakes(const Stages& stages, const OutputKind& kind, const OptionRow& option);

}  // namespace ptconv
