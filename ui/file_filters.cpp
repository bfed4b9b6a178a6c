#include "ui/file_filters.h"

std::vector<vcl::TFileFilter> SaveFilters(std::span<const ptconv::OutputKind> kinds) {
  std::vector<vcl::TFileFilter> filters;
  for (const ptconv::OutputKind& kind : kinds) {
    filters.push_back({std::string(kind.dialog_caption), {kind.patterns.begin(), kind.patterns.end()}});
  }
  return filters;
}
