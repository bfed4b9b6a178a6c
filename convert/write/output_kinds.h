// The kinds of drawing file ptconv writes, a row each: the run makes its
// writer from the row, and the window's save dialog lists the rows.
#pragma once

#include <memory>
#include <span>
#include <string_view>

#include "convert/colour.h"
#include "convert/option_row.h"
#include "convert/run_options.h"
#include "convert/write/drawing_writer.h"

namespace ptconv {

// What every drawing is made with, besides its points; a kind's own
// settings are in the StageValues its make takes.
struct DrawingSettings {
  double radius;  // of each point's circle, unscaled
  // The colour of points without their own, often every point's: a writer
  // may prepare what it writes for it (DXF).
  ColourValue default_colour = kDefaultColour;
  int label_decimals = 6;  // of the Z texts of each point's label, 0 .. 6
};

struct OutputKind {
  std::string_view name;                       // what the program calls it ("commands")
  std::span<const std::string_view> patterns;  // its files' names in a file dialog ("*.txt")
  std::string_view dialog_caption;             // the save dialog's entry ("作図コマンドファイル(*.txt)")
  // Its writer, of `settings` and of what its own options settled.
  std::unique_ptr<DrawingWriter> (*make)(const DrawingSettings& settings, const StageValues& values);
  std::span<const OptionRow* const> options = {};  // its own (OptionRow)
  bool writes_names = false;                       // it writes the points' names (OptionRow::names)
  std::string_view files_called = {};              // its files, as notices call them: "DXF files"
  std::string_view file_called = {};               // the file written: "the drawing-command file"
};

// The options of every drawing: --colour, --radius (at least 0.001),
// --scale (more than 0.000001) and --format (a kind's name); and
// --label-decimals (a whole number from 0 to 6), which each kind that
// writes labels lists among its own.
extern const OptionRow kColourOption, kRadiusOption, kScaleOption, kFormatOption, kLabelDecimalsOption;
std::span<const OptionRow* const> DrawingOptions();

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
