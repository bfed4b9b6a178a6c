// The checks of the entries before a run starts, shared by the window and
// the batch converter: the files', then each option row's.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "convert/option_row.h"
#include "convert/run.h"
#include "convert/stages.h"
#include "system/files.h"

namespace ptconv {

// An option as typed, before its row's check reads it.
struct TypedOption {
  const OptionRow* row;
  std::string text;
};

// The entries as typed, before the checks read them.
struct TypedEntries {
  std::string input{};
  std::string output{};
  // The options given, each row once; the others take their rows' defaults.
  std::vector<TypedOption> options{};
  // Whether a device or a pipe is an input too (the batch converter's
  // `/dev/stdin`): a window refuses one, whose reading may wait for ever.
  bool reads_streams = false;
  std::vector<std::string> more_inputs{};  // read after `input`, as one file with it (RunSettings::more_src)
  const Stages* stages = nullptr;          // the tables the run takes; null: the program's

  // The text given for `row`; null where it was not given.
  const std::string* Typed(const OptionRow& row) const;
  // Gives `text` for `row`, in place of what was given before.
  void Type(const OptionRow& row, std::string text);
};

struct StartCheck {
  enum class Verdict {
    kStart,     // every check passed: `settings` holds the run's values
    kRefused,   // a check failed: `message` says which
    kOverflow,  // an option's number lies beyond the double range
  };
  // The entry a refusal or an overflow is about: a file, or the option `option`.
  enum class Entry { kNone, kInput, kOutput, kOption };
  Verdict verdict;
  std::string_view message;
  RunSettings settings;
  Entry entry = Entry::kNone;
  const OptionRow* option = nullptr;  // for Entry::kOption
  // For an input refused, why, as "PATH: reason": the system's words for a
  // missing file, or what the path names instead of a file.
  std::string reason{};
};

// In this order, the first failure deciding: the input is named, it names a
// regular file (or, with `reads_streams`, a device or pipe), each of
// `more_inputs` likewise in turn (the same messages, the reason naming that
// one), the output is named; then each row of `rows` in turn, given or with
// its default (a row without either is passed over), by its check: a
// Japanese refusal or an overflow refuses. The settings hold the files, what
// the checks read and, where no --format settled one, the output kind the
// output's name says (OutputKindOf).
StartCheck CheckEntries(const TypedEntries& entries, FileSystem& files, std::span<const OptionRow* const> rows);

// CheckEntries of the rows of the entries' stages (OptionRowsOf).
StartCheck CheckEntries(const TypedEntries& entries, FileSystem& files);

}  // namespace ptconv
