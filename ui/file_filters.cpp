/*
 * Turns the tables of output and input kinds into the file types that the save and open dialogs
 * list. Save types follow the output rows one to one. Open types merge the input rows that share a
 * dialog group, caption each group with its joined patterns, and end with a type for every file.
 */
#include "ui/file_filters.h"

#include <algorithm>
#include <string>

std::vector<vcl::TFileFilter> SaveFilters(std::span<const ptconv::OutputKind> kinds) {
  std::vector<vcl::TFileFilter> filters;
  for (const ptconv::OutputKind& kind : kinds) {
    filters.push_back({std::string(kind.dialog_caption), {kind.patterns.begin(), kind.patterns.end()}});
  }
  return filters;
}

std::vector<vcl::TFileFilter> OpenFilters(std::span<const ptconv::InputKind* const> kinds) {
  // Named by their groups until every row is in, then captioned.
  std::vector<vcl::TFileFilter> filters;
  for (const ptconv::InputKind* kind : kinds) {
    auto filter = std::find_if(filters.begin(), filters.end(),
                               [&](const vcl::TFileFilter& f) { return f.shown == kind->dialog_group; });
    // A group not yet seen gets a new filter at the end, so groups keep the order of their first
    // row.
    if (filter == filters.end()) filter = filters.insert(filters.end(), {std::string(kind->dialog_group), {}});
    filter->patterns.insert(filter->patterns.end(), kind->patterns.begin(), kind->patterns.end());
  }
  for (vcl::TFileFilter& filter : filters) {
    std::string patterns;
    // For example, the patterns "*.txt" and "*.csv" become "(*.txt,*.csv)" after the group's name.
    for (const std::string& pattern : filter.patterns) patterns += (patterns.empty() ? "" : ",") + pattern;
    filter.shown += "(" + patterns + ")";
  }
  filters.push_back({"すべてのファイル(*.*)", {"*"}});
  return filters;
}
