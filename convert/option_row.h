// An option of a run, declared as a row by the stage that takes it: its
// reader (convert/read/), its writer (convert/write/), its filter
// (convert/filter/) or its point rule. ptconv-cli's parser, --help and
// notices, the start checks and the window's checks all read the rows, so
// that a stage's option is written once, in the stage's own file:
// - its name, value form, default and help;
// - one check, which reads a typed value into the run's settings (the stage's
//   own settings under its row, StageValues) and gives what is wrong with it
//   in English for ptconv-cli's command line, or in Japanese for the entry of
//   the window and the start checks;
// - the kinds it applies to: a row that an input or output kind lists
//   (InputKind::options, OutputKind::options) means something only to the
//   kinds that list it, one of a filter that reads what a LAS record says
//   (FilterRow::las_attributes) only to kinds whose points carry it, and
//   one that gives points names (`names`) only to drawings that write them.
#pragma once

#include <any>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ptconv {

struct RunSettings;
struct Stages;

// What a row's check says of a value; nothing where it is taken.
struct Refusal {
  // A mistake of ptconv-cli's command line, refused as it is read.
  std::string english{};
  // A mistake of an entry, refused by the start checks (those of the window
  // and of ptconv-cli alike) in the rows' order, after the files'.
  std::string_view japanese{};
  // The value lies beyond the double range (kOverflowMessage), found by the
  // start checks too.
  bool overflow = false;

  bool Refused() const { return !english.empty() || !japanese.empty() || overflow; }
};

struct OptionRow {
  std::string_view name;           // "--thin"
  std::string_view spelling = {};  // another way to write it ("--color", "-h"), or empty
  // Its value's form in --help ("CELL"); empty: it takes no value, unless
  // it has `choices`.
  std::string_view value = {};
  std::string_view default_text{};  // checked as if typed where it is not given; empty: none
  std::string_view help = {};       // what --help says of it, lines apart
  // Reads `typed` into `settings` (whose `stages` names the tables in use);
  // what is wrong with it, or nothing. Null for a switch that settles
  // nothing of a run (--verbose).
  Refusal (*check)(std::string_view typed, RunSettings& settings) = nullptr;
  // The values it takes, where they are names from a table ("commands",
  // "dxf"): --help shows them as its value's form, apart by '|'.
  std::vector<std::string_view> (*choices)(const Stages& stages) = nullptr;
  // It gives points names: only a kind of drawing that writes them
  // (OutputKind::writes_names) takes it.
  bool names = false;
  // What it says is of the points, in the file's units: --help lists it
  // after the others.
  bool of_points = false;
  // Whether a group of options starts here in --help (after a blank line),
  // and its heading, if any.
  bool new_group = false;
  std::string_view heading = {};
};

// Each stage's own settings, held under the row that settled them: the
// shared settings carry no stage's fields.
class StageValues {
 public:
  template <typename Value>
  void Set(const OptionRow& row, Value value) {
    for (auto& [held_row, held] : values_) {
      if (held_row == &row) {
        held = std::move(value);
        return;
      }
    }
    values_.emplace_back(&row, std::move(value));
  }
  // The value settled for `row`; null where none was, or one of another type.
  template <typename Value>
  const Value* Find(const OptionRow& row) const {
    for (const auto& [held_row, held] : values_) {
      if (held_row == &row) return std::any_cast<Value>(&held);
    }
    return nullptr;
  }

 private:
  std::vector<std::pair<const OptionRow*, std::any>> values_;
};

// The items of `text` between its commas, empty ones included: one for a
// text without a comma, the empty text too.
std::vector<std::string_view> SplitCommas(std::string_view text);

// A whole number of digits only (no sign, no blank) from 0 to `max`; none
// otherwise.
std::optional<int> ParseBounded(std::string_view text, int max);

// Comma-separated numbers, each valid and finite by the real-number syntax;
// none where one is not.
std::optional<std::vector<double>> ParseReals(std::string_view text);

// "#RRGGBB" or "R,G,B" (each 0..255, decimal) as a colour value 0x00BBGGRR;
// -1 when the text is neither.
int ParseColour(std::string_view text);

// `names` as "a, b, c".
std::string JoinNames(const std::vector<std::string_view>& names);

}  // namespace ptconv
