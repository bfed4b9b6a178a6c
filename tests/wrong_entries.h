// The entries a conversion refuses to start with, in the order they are
// checked, and the message for each: one table that the start checks, the
// window and the batch converter each take through their own way in.
#pragma once

#include <string>
#include <vector>

#include "convert/filter/thinning.h"
#include "convert/start_checks.h"
#include "no_such_file.h"

namespace ptconv::testing {

struct WrongEntry {
  enum class Input {
    kFile,     // an existing file of points
    kNone,     // no input named
    kMissing,  // a path where nothing is
    kFolder,   // a folder's path
  };
  Input input = Input::kFile;
  bool output = true;  // whether an output is named
  std::string radius = "1";
  std::string scale = "1";
  std::string cell = "";  // the thinning cell; empty: none
  std::string decimals = "6";  // the label's decimals
  std::string message;
  // For an input refused, what follows its path as the reason.
  std::string reason = "";
  // The entry the message is about, and its option's row.
  StartCheck::Entry entry = StartCheck::Entry::kNone;
  const OptionRow* option = nullptr;

  // The input's path, of the three that a suite names for the kinds.
  std::string InputPath(const std::string& file, const std::string& missing, const std::string& folder) const {
    switch (input) {
      case Input::kFile: return file;
      case Input::kMissing: return missing;
      case Input::kFolder: return folder;
      case Input::kNone: break;
    }
    return "";
  }
};

inline std::vector<WrongEntry> WrongEntries() {
  using Input = WrongEntry::Input;
  using Entry = StartCheck::Entry;
  const std::string radius = "円半径を指示して下さい(0.001以上)";
  const std::string scale = "倍率を指示して下さい";
  const std::string cell = "間引きの間隔を指示して下さい(0より大きい値)";
  const std::string decimals = "標高の小数桁を指示して下さい(0～6の整数)";
  return {
      {.input = Input::kNone, .message = "入力ファイルを指示して下さい", .entry = Entry::kInput},
      {.input = Input::kMissing,
       .message = "入力ファイルが存在しません　指示して下さい",
       .reason = NoSuchFileReason(),
       .entry = Entry::kInput},
      {.input = Input::kFolder,
       .message = "入力ファイルが存在しません　指示して下さい",
       .reason = "a folder, not a file",
       .entry = Entry::kInput},
      {.output = false, .message = "出力ファイルを指示して下さい", .entry = Entry::kOutput},
      {.radius = "", .scale = "", .message = "円半径を指示して下さい", .entry = Entry::kOption, .option = &kRadiusOption},
      {.radius = "0", .message = radius, .entry = Entry::kOption, .option = &kRadiusOption},
      {.radius = "-1", .message = radius, .entry = Entry::kOption, .option = &kRadiusOption},
      {.radius = "abc", .message = radius, .entry = Entry::kOption, .option = &kRadiusOption},
      {.radius = "0.5mm", .message = radius, .entry = Entry::kOption, .option = &kRadiusOption},
      {.radius = "   ", .message = radius, .entry = Entry::kOption, .option = &kRadiusOption},  // blanks are given, and read as 0
      {.radius = "１", .message = radius, .entry = Entry::kOption, .option = &kRadiusOption},    // a full-width digit
      {.radius = "0.000999", .message = radius, .entry = Entry::kOption, .option = &kRadiusOption},
      {.radius = "0.001", .scale = "", .message = scale, .entry = Entry::kOption, .option = &kScaleOption},
      {.scale = "0", .message = scale, .entry = Entry::kOption, .option = &kScaleOption},
      {.scale = "0.000001", .message = scale, .entry = Entry::kOption, .option = &kScaleOption},
      {.scale = " ", .message = scale, .entry = Entry::kOption, .option = &kScaleOption},
      {.scale = "0", .cell = "0", .message = scale, .entry = Entry::kOption, .option = &kScaleOption},  // the scale comes first
      {.cell = "0", .message = cell, .entry = Entry::kOption, .option = &kThinOption},
      {.cell = "-1", .message = cell, .entry = Entry::kOption, .option = &kThinOption},
      {.cell = "1m", .message = cell, .entry = Entry::kOption, .option = &kThinOption},
      {.cell = " ", .message = cell, .entry = Entry::kOption, .option = &kThinOption},
      // So small that no coordinate of a unit or more has a cell number.
      {.cell = "1e-320", .message = cell, .entry = Entry::kOption, .option = &kThinOption},
      {.cell = "5.5e-309", .message = cell, .entry = Entry::kOption, .option = &kThinOption},
      {.cell = "0", .decimals = "", .message = cell, .entry = Entry::kOption, .option = &kThinOption},  // the cell comes first
      {.decimals = "", .message = "標高の小数桁を指示して下さい", .entry = Entry::kOption, .option = &kLabelDecimalsOption},
      {.decimals = "7", .message = decimals, .entry = Entry::kOption, .option = &kLabelDecimalsOption},
      {.decimals = "-1", .message = decimals, .entry = Entry::kOption, .option = &kLabelDecimalsOption},
      {.decimals = "2.0", .message = decimals, .entry = Entry::kOption, .option = &kLabelDecimalsOption},
      {.decimals = "2 ", .message = decimals, .entry = Entry::kOption, .option = &kLabelDecimalsOption},
      {.decimals = "abc", .message = decimals, .entry = Entry::kOption, .option = &kLabelDecimalsOption},  // no integer: not read as 0
      {.decimals = " ", .message = decimals, .entry = Entry::kOption, .option = &kLabelDecimalsOption},
      {.decimals = "２", .message = decimals, .entry = Entry::kOption, .option = &kLabelDecimalsOption},  // a full-width digit
      {.decimals = "4294967298", .message = decimals, .entry = Entry::kOption, .option = &kLabelDecimalsOption},  // 2 beyond 32 bits
  };
}

}  // namespace ptconv::testing
