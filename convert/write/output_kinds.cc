#include "convert/write/output_kinds.h"

#include <algorithm>

#include "convert/write/command_writer.h"
#include "convert/write/dxf_writer.h"

namespace ptconv {
namespace {

constexpr std::string_view kCommandPatterns[] = {"*.txt"};
constexpr std::string_view kDxfPatterns[] = {"*.dxf"};

constexpr OutputKind kOutputKinds[] = {
    {.name = "commands",
     .patterns = kCommandPatterns,
     .dialog_caption = "作図コマンドファイル(*.txt)",
     .make = [](const DrawingSettings& settings) -> std::unique_ptr<DrawingWriter> {
       return std::make_unique<CommandWriter>(settings.radius, settings.label_decimals);
     }},
    {.name = "dxf",
     .patterns = kDxfPatterns,
     .dialog_caption = "DXFファイル(*.dxf)",
     .make = [](const DrawingSettings& settings) -> std::unique_ptr<DrawingWriter> {
       return std::make_unique<DxfWriter>(settings.dxf_version, settings.radius, settings.text_height,
                                          settings.default_colour, settings.label_decimals);
     }},
};

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Whether `path` ends as the pattern "*.ext" says, in any case.
bool Matches(std::string_view path, std::string_view pattern) {
  const std::string_view ending = pattern.substr(1);  // ".ext"
  if (!pattern.starts_with('*') || path.size() < ending.size()) return false;
  return std::equal(ending.begin(), ending.end(), path.end() - static_cast<std::ptrdiff_t>(ending.size()),
                    [](char a, char b) { return Lower(a) == Lower(b); });
}

}  // namespace

std::span<const OutputKind> OutputKinds() { return kOutputKinds; }

const OutputKind* OutputKindNamed(std::string_view name) {
  for (const OutputKind& kind : kOutputKinds) {
    if (kind.name == name) return &kind;
  }
  return nullptr;
}

const OutputKind& OutputKindOf(std::string_view path, std::span<const OutputKind> kinds) {
  // Windows drops them from the file's name: "plan.dxf." is created as
  // "plan.dxf". Elsewhere they stay, and the kind is still the one a user
  // typing them meant, the same on every system.
  path = path.substr(0, path.find_last_not_of(". ") + 1);
  for (const OutputKind& kind : kinds) {
    for (const std::string_view pattern : kind.patterns) {
      if (Matches(path, pattern)) return kind;
    }
  }
  return kinds.front();
}

}  // namespace ptconv
