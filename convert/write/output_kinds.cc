#include "convert/write/output_kinds.h"

#include <algorithm>

#include "convert/stages.h"
#include "convert/text_rules.h"
#include "convert/write/command_writer.h"
#include "convert/write/dxf_writer.h"

namespace ptconv {
namespace {

constexpr std::string_view kCommandPatterns[] = {"*.txt"};
constexpr std::string_view kDxfPatterns[] = {"*.dxf"};
constexpr const OptionRow* kCommandsOptions[] = {&kLabelDecimalsOption};

// Not constant: each kind takes its options from its writer's file.
const OutputKind kOutputKinds[] = {
    {.name = "commands",
     .patterns = kCommandPatterns,
     .dialog_caption = "作図コマンドファイル(*.txt)",
     .make = [](const DrawingSettings& settings, const StageValues&) -> std::unique_ptr<DrawingWriter> {
       return std::make_unique<CommandWriter>(settings.radius, settings.label_decimals);
     },
     .options = kCommandsOptions,
     .files_called = "drawing-command files",
     .file_called = "the drawing-command file"},
    {.name = "dxf",
     .patterns = kDxfPatterns,
     .dialog_caption = "DXFファイル(*.dxf)",
     .make = MakeDxfWriter,
     .options = DxfOptions(),
     .writes_names = true,
     .files_called = "DXF files",
     .file_called = "this DXF file"},
};

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Whether `path` ends as the pattern "*.ext" says, in any case.
bool Matches(std::string_view path, std::string_view pattern) {
  const std::string_view ending = pattern.substr(1);  // ".ext"
  if (!pattern.starts_with('*') || path.size() < ending.size()) return false;
  return std::equal(ending.begin(), ending.end(), path.end() - static_cast<std::ptrdiff_t>(ending.size()),
                    [](char a, char b) { return Lower(a) == Lower(b); });
}

// The default decimals, as typed.
constexpr char kDefaultDecimals[] = {static_cast<char>('0' + kMaxLabelDecimals), '\0'};

}  // namespace

const OptionRow kColourOption{
    .name = "--colour",
    .spelling = "--color",
    .value = "#RRGGBB or R,G,B",
    .default_text = "#FF0000",
    .help = "colour of points without their own (default #FF0000)",
    .check = [](std::string_view typed, RunSettings& settings) -> Refusal {
      const int colour = ParseColour(typed);
      if (colour < 0) {
        return {.english = "colour '" + std::string(typed) + "' is neither #RRGGBB nor R,G,B with each from 0 to 255"};
      }
      settings.co = colour;
      return {};
    },
};

const OptionRow kRadiusOption{
    .name = "--radius",
    .value = "R",
    .default_text = "1",
    .help = "circle radius, at least 0.001 (default 1)",
    .check = [](std::string_view typed, RunSettings& settings) -> Refusal {
      if (typed.empty()) return {.japanese = "円半径を指示して下さい"};
      const RealField radius = ParseFloatField(typed);
      if (radius.overflow) return {.overflow = true};
      if (!(radius.value >= 0.001)) return {.japanese = "円半径を指示して下さい(0.001以上)"};
      settings.cr = radius.value;
      return {};
    },
};

const OptionRow kScaleOption{
    .name = "--scale",
    .value = "S",
    .default_text = "1",
    .help = "factor for X, Y and Z, more than 0.000001 (default 1)",
    .check = [](std::string_view typed, RunSettings& settings) -> Refusal {
      if (typed.empty()) return {.japanese = "倍率を指示して下さい"};
      const RealField scale = ParseFloatField(typed);
      if (scale.overflow) return {.overflow = true};
      if (!(scale.value > 0.000001)) return {.japanese = "倍率を指示して下さい"};
      settings.sc = scale.value;
      return {};
    },
};

const OptionRow kLabelDecimalsOption{
    .name = "--label-decimals",
    .value = "N",
    .default_text = kDefaultDecimals,
    .help =
        "decimals of the two Z texts of each label, 0 to 6\n"
        "(default 6); coordinates keep 6",
    .check = [](std::string_view typed, RunSettings& settings) -> Refusal {
      if (typed.empty()) return {.japanese = "標高の小数桁を指示して下さい"};
      const std::optional<std::int32_t> decimals = ReadInteger(typed);
      if (!decimals || *decimals < 0 || *decimals > kMaxLabelDecimals) {
        return {.japanese = "標高の小数桁を指示して下さい(0～6の整数)"};
      }
      settings.label_decimals = *decimals;
      return {};
    },
};

const OptionRow kFormatOption{
    .name = "--format",
    .help =
        "the drawing file: commands (the drawing-command file,\n"
        "the default) or dxf (DXF: each point a POINT, a CIRCLE\n"
        "and a TEXT of its Z); an OUTPUT ending in .dxf, in any\n"
        "case, is DXF without it",
    .check = [](std::string_view typed, RunSettings& settings) -> Refusal {
      const std::span<const OutputKind> kinds = StagesOf(settings).outputs;
      const auto kind = std::ranges::find(kinds, typed, &OutputKind::name);
      if (kind != kinds.end()) {
        settings.output_kind = &*kind;
        return {};
      }
      std::vector<std::string_view> names;
      for (const OutputKind& each : kinds) names.push_back(each.name);
      return {.english = "--format '" + std::string(typed) + "' is none of " + JoinNames(names)};
    },
    .choices =
        [](const Stages& stages) {
          std::vector<std::string_view> names;
          for (const OutputKind& kind : stages.outputs) names.push_back(kind.name);
          return names;
        },
};

namespace {
constexpr const OptionRow* kDrawingOptions[] = {&kColourOption, &kRadiusOption, &kScaleOption, &kFormatOption};
}  // namespace

std::span<const OptionRow* const> DrawingOptions() { return kDrawingOptions; }

std::span<const OutputKind> OutputKinds() { return kOutputKinds; }

const OutputKind* OutputKindNamed(std::string_view name) {
  for (const OutputKind& kind : kOutputKinds) {
    if (kind.name == name) return &kind;
  }
  return nullptr;
}

const OutputKind& OutputKindOf(std::string_view path, std::span<const OutputKind> kinds) {
  // Windows drops them from the file's name: "plan.dxf." is created as
  // "plan.dxf". Elsewhere they stay, and the kind is still the one a user
  // typing them meant, the same on every system.
  path = path.substr(0, path.find_last_not_of(". ") + 1);
  for (const OutputKind& kind : kinds) {
    for (const std::string_view pattern : kind.patterns) {
      if (Matches(path, pattern)) return kind;
    }
  }
  return kinds.front();
}

}  // namespace ptconv
