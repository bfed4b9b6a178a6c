// The options of a text file: which fields hold X, Y, Z, the colour and the
// name, and how many lines are headers. Given, any of them makes the input a
// text file, even one whose first line looks like a survey record.
#pragma once

#include <span>

#include "convert/option_row.h"

namespace ptconv {

// --columns X,Y,Z[,R,G,B], --skip-lines N, --name-column N: fields from 1 to
// kMaxColumn, lines a whole number.
extern const OptionRow kColumnsOption, kSkipLinesOption, kNameColumnOption;

// Every option of a text file, in --help's order.
std::span<const OptionRow* const> TextOptions();

// The fields of --columns and --name-column are numbered from 1; a line has
// no more fields than this takes in memory without a thought.
inline constexpr int kMaxColumn = 1000;

}  // namespace ptconv
