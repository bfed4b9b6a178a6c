#include "convert/start_checks.h"

#include <cmath>
#include <optional>

#include "convert/text_rules.h"
#include "convert/write/output_kinds.h"

namespace ptconv {
namespace {

// Why what a path names is no input; nothing when it is one.
std::optional<std::string> WhyNoInput(const PathLookup& lookup, bool reads_streams) {
  switch (lookup.kind) {
    case PathKind::kNothing: return lookup.reason;
    case PathKind::kFolder: return "a folder, not a file";
    case PathKind::kRegularFile: break;
    case PathKind::kStream:
      if (!reads_streams) return "a device, a pipe or a socket, not a file";
      break;
  }
  return std::nullopt;
}

}  // namespace

StartCheck CheckEntries(const TypedEntries& entries, FileSystem& files) {
  using Entry = StartCheck::Entry;
  const auto refuse = [](Entry entry, std::string_view message) {
    return StartCheck{StartCheck::Verdict::kRefused, message, {}, entry};
  };
  const auto overflow = [](Entry entry) {
    return StartCheck{StartCheck::Verdict::kOverflow, kOverflowMessage, {}, entry};
  };
  for (std::size_t i = 0; i <= entries.more_inputs.size(); ++i) {
    const std::string& input = i == 0 ? entries.input : entries.more_inputs[i - 1];
    if (input.empty()) return refuse(Entry::kInput, "入力ファイルを指示して下さい");
    if (const std::optional<std::string> why = WhyNoInput(files.Examine(input), entries.reads_streams)) {
      StartCheck refused = refuse(Entry::kInput, "入力ファイルが存在しません　指示して下さい");
      refused.reason = input + ": " + *why;
      return refused;
    }
  }
  if (entries.output.empty()) return refuse(Entry::kOutput, "出力ファイルを指示して下さい");
  if (entries.radius.empty()) return refuse(Entry::kRadius, "円半径を指示して下さい");
  const RealField radius = ParseFloatField(entries.radius);
  if (radius.overflow) return overflow(Entry::kRadius);
  if (!(radius.value >= 0.001)) return refuse(Entry::kRadius, "円半径を指示して下さい(0.001以上)");
  if (entries.scale.empty()) return refuse(Entry::kScale, "倍率を指示して下さい");
  const RealField scale = ParseFloatField(entries.scale);
  if (scale.overflow) return overflow(Entry::kScale);
  if (!(scale.value > 0.000001)) return refuse(Entry::kScale, "倍率を指示して下さい");
  PointOptions points = entries.points;
  if (!entries.thin_cell.empty()) {
    const RealField cell = ParseFloatField(entries.thin_cell);
    if (cell.overflow) return overflow(Entry::kThinCell);
    // A cell so small that 1 / cell lies beyond the double range gives no
    // coordinate of a unit or more a cell number: refused before the run
    // fails on the first point.
    if (!(cell.value > 0) || !std::isfinite(1 / cell.value)) {
      return refuse(Entry::kThinCell, "間引きの間隔を指示して下さい(0より大きい値)");
    }
    points.thin_cell = cell.value;
  }
  if (entries.label_decimals.empty()) return refuse(Entry::kLabelDecimals, "標高の小数桁を指示して下さい");
  const std::optional<std::int32_t> decimals = ReadInteger(entries.label_decimals);
  if (!decimals || *decimals < 0 || *decimals > kMaxLabelDecimals) {
    return refuse(Entry::kLabelDecimals, "標高の小数桁を指示して下さい(0～6の整数)");
  }
  std::optional<double> text_height;
  if (!entries.text_height.empty()) {
    const RealField height = ParseFloatField(entries.text_height);
    if (height.overflow) return overflow(Entry::kTextHeight);
    if (!(height.value > 0)) return refuse(Entry::kTextHeight, "文字高さを指示して下さい(0より大きい値)");
    text_height = height.value;
  }
  return {StartCheck::Verdict::kStart,
          {},
          RunSettings{.src = entries.input,
                      .dst = entries.output,
                      .co = entries.colour,
                      .cr = radius.value,
                      .sc = scale.value,
                      .points = points,
                      .label_decimals = *decimals,
                      .more_src = entries.more_inputs,
                      .output_kind = entries.output_kind ? entries.output_kind : &OutputKindOf(entries.output),
                      .text_height = text_height,
                      .dxf_version = entries.dxf_version}};
}

}  // namespace ptconv
