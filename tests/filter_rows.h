// The rows of the filter table by what the summary says their filters drop
// points for, and a summary's count of a filter as a test prints it.
#pragma once

#include <gtest/gtest.h>

#include <ostream>
#include <string_view>

#include "convert/filter/filters.h"
#include "convert/run_summary.h"

namespace ptconv {
namespace testing {

// The row of the filter whose points dropped lie `outside` ("outside --clip").
inline const FilterRow* FilterRowOf(std::string_view outside) {
  for (const FilterRow& row : FilterRows()) {
    if (row.outside == outside) return &row;
  }
  ADD_FAILURE() << "no filter drops points " << outside;
  return nullptr;
}

}  // namespace testing

inline void PrintTo(const RunSummary::Dropped& dropped, std::ostream* out) {
  *out << (dropped.filter != nullptr ? dropped.filter->outside : "no filter") << ": " << dropped.count;
}

}  // namespace ptconv
