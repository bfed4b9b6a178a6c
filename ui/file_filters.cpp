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
  std::vector<vcl::TFileFilter> filters;
  std::vector<std::string_view> groups;
  for (const ptconv::InputKind* kind : kinds) {
    const auto group =
        static_cast<std::size_t>(std::find(groups.begin(), groups.end(), kind->dialog_group) - groups.begin());
    if (group == groups.size()) {
      groups.push_back(kind->dialog_group);
      filters.push_back({std::string(kind->dialog_group), {}});
    }
    vcl::TFileFilter& filter = filters[group];
    filter.patterns.insert(filter.patterns.end(), kind->patterns.begin(), kind->patterns.end());
  }
  for (vcl::TFileFilter& filter : filters) {
    std::string patterns;
    for (const std::string& pattern : filter.patterns) patterns += (patterns.empty() ? "" : ",") + pattern;
    filter.shown += "(" + patterns + ")";
  }
  filters.push_back({"すべてのファイル(*.*)", {"*"}});
  return filters;
}
