// The file types the window's dialogs offer, made from the tables of the
// kinds of input and output.
#pragma once

#include <span>
#include <vector>

#include "convert/write/output_kinds.h"
#include "vcl/vcl.h"

// A file type a row each, in the rows' order.
std::vector<vcl::TFileFilter> SaveFilters(std::span<const ptconv::OutputKind> kinds);
