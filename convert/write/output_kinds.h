// The kinds of drawing file ptconv writes, a row each: the run makes its
// writer from the row, and the window's save dialog lists the rows.
#pragma once

#include <memory>
#include <span>
#include <string_view>

#include "convert/colour.h"
#include "convert/run_options.h"
#include "convert/write/drawing_writer.h"

namespace ptconv {

// What a drawing is made with, besides its points.
struct DrawingSettings {
  double radius;                              // of each point's circle, unscaled
  double text_height = 0;                     // of each label, where the kind gives labels a height (DXF)
  DxfVersion dxf_version = DxfVersion::kR12;  // of a DXF file
  // The colour of points without their own, often every point's: a writer
  // may prepare what it writes for it (DXF).
  ColourValue default_colour = kDefaultColour;
  int label_decimals = 6;  // of the Z texts of each point's label, 0 .. 6
};

struct OutputKind {
  std::string_view name;                       // what the program calls it ("commands")
  std::span<const std::string_view> patterns;  // its files' names in a file dialog ("*.txt")
  std::string_view dialog_caption;             // the save dialog's entry ("作図コマンドファイル(*.txt)")
  std::unique_ptr<DrawingWriter> (*make)(const DrawingSettings& settings);
};

// Every kind, the default first.
std::span<const OutputKind> OutputKinds();

// The kind called `name` ("dxf"); null for none.
const OutputKind* OutputKindNamed(std::string_view name);

// The kind of `kinds` whose pattern the name at the end of `path` matches,
// letters in any case ("*.TXT" is "*.txt"), once the dots and blanks that
// end it are taken away ("plan.dxf. " is "plan.dxf", the name Windows
// creates); the first kind when none does.
const OutputKind& OutputKindOf(std::string_view path, std::span<const OutputKind> kinds = OutputKinds());

}  // namespace ptconv
