// The file types the window's dialogs offer, made from the tables of the
// kinds of input and output.
#pragma once

#include <span>
#include <vector>

#include "convert/read/input_kind.h"
#include "convert/write/output_kinds.h"
#include "vcl/vcl.h"

// A file type a row each, in the rows' order.
std::vector<vcl::TFileFilter> SaveFilters(std::span<const ptconv::OutputKind> kinds);

// A file type a group of rows, in the order of each group's first row, its
// patterns the rows', then every file: "すべてのファイル(*.*)".
std::vector<vcl::TFileFilter> OpenFilters(std::span<const ptconv::InputKind* const> kinds);
