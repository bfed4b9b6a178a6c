/*
 * Turns typed entries into run settings, or into the first refusal found. TypedEntries keeps one
 * text per option row, keyed by the row's address. CheckEntries checks the main input, then each
 * extra input, then the output. It then runs each row's check, which writes into one shared
 * RunSettings, so a later row sees what earlier ones set. Last, it fills in the output kind from
 * the output's name when no check set one.
 */
#include "convert/start_checks.h"

#include <algorithm>
#include <optional>

#include "convert/text_rules.h"
#include "convert/write/output_kinds.h"

namespace ptconv {
namespace {

// Why what a path names is no input; nothing when it is one.
std::optional<std::string> WhyNoInput(const PathLookup& lookup, bool reads_streams) {
  // lookup.kind selects the outcome. A missing path passes on the lookup's own reason. A stream
  // passes only when reads_streams is set.
  switch (lookup.kind) {
    case PathKind::kNothing: return lookup.reason;
    case PathKind::kFolder: return "a folder, not a file";
    case PathKind::kRegularFile: break;
    case PathKind::kStream:
      if (!reads_streams) return "a device, a pipe or a socket, not a file";
      break;
  }
  return std::nullopt;
}

}  // namespace

// A linear search by row address; null means the row was not typed.
const std::string* TypedEntries::Typed(const OptionRow& row) const {
  const auto typed = std::ranges::find(options, &row, &TypedOption::row);
  return typed == options.end() ? nullptr : &typed->text;
}

// Replacing an existing text in place keeps each row in `options` at most once.
void TypedEntries::Type(const OptionRow& row, std::string text) {
  const auto typed = std::ranges::find(options, &row, &TypedOption::row);
  if (typed == options.end()) {
    options.push_back({&row, std::move(text)});
  } else {
    typed->text = std::move(text);
  }
}

StartCheck CheckEntries(const TypedEntries& entries, FileSystem& files, std::span<const OptionRow* const> rows) {
  using Entry = StartCheck::Entry;
  // A refusal carries default settings, since the run does not start.
  const auto refuse = [](Entry entry, std::string_view message) {
    return StartCheck{StartCheck::Verdict::kRefused, message, {}, entry};
  };
  // The loop runs from 0 up to and including size(): i == 0 is `input`, and i == k is
  // more_inputs[k - 1]. With two extra inputs, three paths are checked, and the first failure
  // stops the loop.
  for (std::size_t i = 0; i <= entries.more_inputs.size(); ++i) {
    const std::string& input = i == 0 ? entries.input : entries.more_inputs[i - 1];
    if (input.empty()) return refuse(Entry::kInput, "入力ファイルを指示して下さい");
    if (const std::optional<std::string> why = WhyNoInput(files.Examine(input), entries.reads_streams)) {
      // The reason names the path that failed ("PATH: why"), so the message is the same for every
      // input.
      StartCheck refused = refuse(Entry::kInput, "入力ファイルが存在しません　指示して下さい");
      refused.reason = input + ": " + *why;
      return refused;
    }
  }
  if (entries.output.empty()) return refuse(Entry::kOutput, "出力ファイルを指示して下さい");
  // The colour, radius and scale are settled by their rows' defaults.
  RunSettings settings{.src = entries.input,
                       .dst = entries.output,
                       .co = 0,
                       .cr = 0,
                       .sc = 0,
                       .more_src = entries.more_inputs,
                       .stages = entries.stages};
  // Typed text wins over the row's default. A row with no check, or with neither text nor default,
  // is skipped and leaves settings unchanged.
  for (const OptionRow* row : rows) {
    const std::string* typed = entries.Typed(*row);
    if (row->check == nullptr || (typed == nullptr && row->default_text.empty())) continue;
    const Refusal refusal = row->check(typed ? std::string_view(*typed) : row->default_text, settings);
    // Overflow takes precedence: its verdict and kOverflowMessage replace any Japanese text the
    // refusal also carries.
    if (refusal.overflow || !refusal.japanese.empty()) {
      return {refusal.overflow ? StartCheck::Verdict::kOverflow : StartCheck::Verdict::kRefused,
              refusal.overflow ? kOverflowMessage : refusal.japanese,
              {},
              Entry::kOption,
              row};
    }
  }
  // Runs only when no row's check set an output kind. It uses the stages copied into the settings,
  // so a test's tables decide here too.
  if (settings.output_kind == nullptr) settings.output_kind = &OutputKindOf(entries.output, StagesOf(settings).outputs);
  return {StartCheck::Verdict::kStart, {}, std::move(settings)};
}

StartCheck CheckEntries(const TypedEntries& entries, FileSystem& files) {
  // Uses the same null fallback as StagesOf, since no settings exist yet.
  return CheckEntries(entries, files, OptionRowsOf(entries.stages ? *entries.stages : ProgramStages()));
}

}  // namespace ptconv
