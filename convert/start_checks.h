// The checks of the entries before a run starts, shared by the window and
// the batch converter.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "convert/run.h"
#include "system/files.h"

namespace ptconv {

// The entries as typed, before the checks read them.
struct TypedEntries {
  std::string input{};
  std::string output{};
  std::string radius{};
  std::string scale{};
  std::int32_t colour = 0;
  std::string thin_cell{};                  // empty: every point
  std::string label_decimals = "6";         // of the label's Z texts
  PointOptions points{};                    // its thin_cell is set from the text above
  std::string text_height{};                // of a DXF file's labels; empty: the radius
  const OutputKind* output_kind = nullptr;  // null: the kind the output's name says
  DxfVersion dxf_version = DxfVersion::kR12;
  // Whether a device or a pipe is an input too (the batch converter's
  // `/dev/stdin`): a window refuses one, whose reading may wait for ever.
  bool reads_streams = false;
  std::vector<std::string> more_inputs{};  // read after `input`, as one file with it (RunSettings::more_src)
};

struct StartCheck {
  enum class Verdict {
    kStart,     // every check passed: `settings` holds the run's values
    kRefused,   // a check failed: `message` says which
    kOverflow,  // the radius, the scale or the cell lies beyond the double range
  };
  // The entry a refusal or an overflow is about.
  enum class Entry { kNone, kInput, kOutput, kRadius, kScale, kThinCell, kLabelDecimals, kTextHeight };
  Verdict verdict;
  std::string_view message;
  RunSettings settings;
  Entry entry = Entry::kNone;
  // For an input refused, why, as "PATH: reason": the system's words for a
  // missing file, or what the path names instead of a file.
  std::string reason{};
};

// In this order, the first failure deciding: the input is named, it names a
// regular file (or, with `reads_streams`, a device or pipe), the output is named, the radius is given and reads (by the
// real-field rule) as at least 0.001, the scale is given and reads as more than 0.000001, the thinning cell is empty or
// reads as more than 0 and not so small that 1 / cell lies beyond the double range (about 5.6e-309: no coordinate of a
// unit or more would have a cell), the label decimals are given and are an integer (by the integer syntax) from 0 to 6,
// the text height is empty or reads as more than 0. Blanks only are given, and read as 0 (the label decimals: as no
// integer). The DXF version passes as it is, and the kind of output too, or
// where none is given, the kind the output's name says (OutputKindOf).
// Each of `more_inputs` is checked as the input is, in turn, after it and
// before the output (the same messages, the reason naming that one).
StartCheck CheckEntries(const TypedEntries& entries, FileSystem& files);

}  // namespace ptconv
