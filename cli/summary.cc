/*
 * Turns a finished run's RunOutcome into lines for the user: SummaryLines for --verbose,
 * NoticeLines for what a successful run reports unasked, and OptionNoticeLines for options given
 * that the run's input or drawing kind does not use. Each small helper builds one sentence from
 * the RunSummary counters, and LineText turns a run-wide line number into one counted within its
 * input, using each input's records_before. An empty summary.inputs means a run of one input
 * described by summary.input_kind; otherwise each input carries its own kind, path and notes, and
 * most helpers branch on this. Both notice helpers rely on NotTakenFor, which lists another kind's
 * options only when at least one of them was given.
 */
#include "cli/summary.h"

#include <algorithm>
#include <span>

#include "convert/filter/filters.h"
#include "convert/stages.h"
#include "convert/text_rules.h"

namespace ptconv::cli {
namespace {

// Only a count of exactly 1 takes the singular, so 0 reads "0 points", as does 2.
std::string Count(std::uint64_t count, const std::string& one, const std::string& many) {
  return WriteInteger(static_cast<std::int64_t>(count)) + " " + (count == 1 ? one : many);
}

// Whether a text file was read: the input, or one of several.
bool ReadText(const RunSummary& summary) {
  // A run of one input goes by its kind; with several, one text input among them is enough.
  if (summary.inputs.empty()) return summary.input_kind->text_lines;
  return std::any_of(summary.inputs.begin(), summary.inputs.end(),
                     [](const RunSummary::Input& input) { return input.kind->text_lines; });
}

// The run's line `line` as a message names it: "line N", and with several
// inputs "line N of PATH", N counted within that input.
std::string LineText(const RunSummary& summary, std::uint64_t line) {
  const auto input = std::find_if(summary.inputs.rbegin(), summary.inputs.rend(),
                                  [line](const RunSummary::Input& each) { return each.records_before < line; });
  // Reached for a run of one input, where inputs is empty, or for a line no input starts before.
  if (input == summary.inputs.rend()) return "line " + WriteInteger(static_cast<std::int64_t>(line));
  return "line " + WriteInteger(static_cast<std::int64_t>(line - input->records_before)) + " of " + input->path;
}

// What each of several inputs was, a line each: its path, its kind, its
// records and what its reader says of it.
std::vector<std::string> InputLines(const RunOutcome& outcome) {
  const std::vector<RunSummary::Input>& inputs = outcome.summary.inputs;
  std::vector<std::string> lines;
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    const RunSummary::Input& input = inputs[i];
    // An input's records run up to the next input's records_before, or up to the run's total for
    // the last one: with records_before 0 and 100 and 250 lines, 100 and 150.
    const std::uint64_t end = i + 1 < inputs.size() ? inputs[i + 1].records_before : outcome.lines;
    const bool points = input.kind->counts_points;
    std::string line = input.path + ": read as a " + std::string(input.kind->name) + " file, " +
                       Count(end - input.records_before, points ? "point" : "line", points ? "points" : "lines");
    for (const std::string& note : input.notes) line += "; " + note;
    lines.push_back(std::move(line));
  }
  return lines;
}

std::string SkippedLinesLine(const RunSummary& summary, const PointOptions& options) {
  // When --columns has moved X, Y or Z out of fields 1 to 3, the reason given is the missing
  // fields; otherwise the line simply had fewer than three.
  return Count(summary.skipped_lines, "line", "lines") + (!options.XyzInFieldsOneToThree()
                                                              ? " skipped (without the fields of X, Y and Z)"
                                                              : " skipped (fewer than three fields)");
}

std::string ColoursLine(const RunSummary& summary) {
  // Callers add this line only when colours_not_components is nonzero, since the first line is
  // recorded only once a point is counted.
  return Count(summary.colours_not_components, "point", "points") +
         " with a red, green or blue field that is no whole number from 0 to 255 (read as 0, or beyond 0..255 and so "
         "the "
         "default colour), the first in " +
         LineText(summary, summary.first_line_colour_not_component);
}

std::string NamesMissingLine(const RunSummary& summary, const PointOptions& options) {
  return Count(summary.names_missing, "point", "points") + " without a name (without field " +
         WriteInteger(static_cast<std::int64_t>(options.name_column)) + ", which --name-column names), the first in " +
         LineText(summary, summary.first_line_name_missing);
}

// "class 1: 83893; class 2: 26107", by code.
std::string ClassesText(const RunSummary& summary) {
  std::string text;
  // Classes come in the order summary.classes holds them; with none, the text is empty.
  for (const ClassCount& count : summary.classes) {
    text += (text.empty() ? "class " : "; class ") + WriteInteger(count.code) + ": " +
            WriteInteger(static_cast<std::int64_t>(count.points));
  }
  return text;
}

std::string NoPointOfClassesLine(const RunSummary& summary) {
  // "file" or "files" follows whether the run had one input or several.
  return std::string("--classes keeps no point: ") + (summary.inputs.empty() ? "the file holds " : "the files hold ") +
         ClassesText(summary);
}

std::string NoPointLine(const RunOutcome& outcome) {
  const RunSummary& summary = outcome.summary;
  const auto counts_points = [](const RunSummary::Input& input) { return input.kind->counts_points; };
  // With several inputs, "point" is used only when every input counts points.
  const bool points = summary.inputs.empty() ? summary.input_kind->counts_points
                                             : std::all_of(summary.inputs.begin(), summary.inputs.end(), counts_points);
  // Inputs of both kinds of record: records.
  const bool mixed = !points && std::any_of(summary.inputs.begin(), summary.inputs.end(), counts_points);
  // For example, a LAS input beside a text one gives "records", and text inputs alone give
  // "lines".
  const std::string record = mixed ? "record" : points ? "point" : "line";
  return "no point written from the " + Count(outcome.lines, record, record + "s") + " read";
}

// The names of `options`, joined by `conjunction`: "--columns and
// --skip-lines".
std::string NamesOf(const std::vector<const OptionRow*>& options, std::string_view conjunction) {
  std::string list;
  for (std::size_t i = 0; i < options.size(); ++i) {
    if (i != 0) {
      // No comma goes before the conjunction: three names give "a, b and c", two give "a and b",
      // and one gives the name alone.
      list += i + 1 == options.size() ? " " : ", ";
      if (i + 1 == options.size()) list.append(conjunction).append(" ");
    }
    list.append(options[i]->name);
  }
  return list;
}

// The options that `other` takes and `used` does not, in `other`'s order
// (its own, then `more`: those of the filters that read what it carries, or
// those that give names it writes), or none where none of them was given;
// `takes` tells.
template <typename Kind, typename Takes>
std::vector<const OptionRow*> NotTakenFor(const Kind& other, const Kind& used, std::span<const OptionRow* const> more,
                                          const CommandLine& command, Takes takes) {
  std::vector<const OptionRow*> options;
  // The kind's own options come first, then `more`; the find keeps an option listed in both from
  // appearing twice.
  for (const auto& candidates : {other.options, more}) {
    for (const OptionRow* option : candidates) {
      if (takes(other, *option) && !takes(used, *option) && std::ranges::find(options, option) == options.end()) {
        options.push_back(option);
      }
    }
  }
  // All or nothing: once any listed option was given, the ones not given are named too, and when
  // none was given there is no notice at all.
  const bool given = std::ranges::any_of(options, [&](const OptionRow* option) { return command.Given(option->name); });
  return given ? options : std::vector<const OptionRow*>{};
}

// What the options only some kinds of input take did to an input of
// `kind`: nothing to a file of another kind; and a survey-looking file
// `read_as_text` for them. `prefix`: empty for the one input of a run,
// "PATH: " for one of several. After a failure, nothing is said of an input
// whose kind is the first, which it is taken for until its kind is known.
void InputNotices(const std::string& prefix, const InputKind& kind, bool read_as_text, const CommandLine& command,
                  bool succeeded, std::vector<std::string>& lines) {
  const Stages& stages = *command.entries.stages;
  // Kinds are compared by address against the entries of stages.inputs.
  if (!succeeded && &kind == stages.inputs.front()) return;
  // The options of filters that read LAS attributes count as options of any input kind that
  // carries those attributes.
  std::vector<const OptionRow*> las_filter_options;
  for (const FilterRow& filter : stages.filters) {
    if (filter.las_attributes)
      las_filter_options.insert(las_filter_options.end(), filter.options.begin(), filter.options.end());
  }
  const auto takes = [&](const InputKind& each, const OptionRow& option) {
    return InputKindTakes(stages, each, option);
  };
  for (const InputKind* other : stages.inputs) {
    if (other == &kind) continue;
    const std::vector<const OptionRow*> unused = NotTakenFor(
        *other, kind, other->las_attributes ? las_filter_options : std::vector<const OptionRow*>{}, command, takes);
    if (unused.empty()) continue;
    lines.push_back(prefix + NamesOf(unused, "and") + " are for " + std::string(other->name) +
                    " files: not used for this " + std::string(kind.name) + " file");
  }
  // A file that looked like a survey file but was read as text because of this kind's options: the
  // notice names those options, joined by "or".
  if (read_as_text) {
    lines.push_back(prefix + "read as a " + std::string(kind.name) + " file, as " +
                    NamesOf({kind.options.begin(), kind.options.end()}, "or") +
                    " say, although its first line looks like a SIMA record");
  }
}

// What the options only some kinds of drawing take did to a drawing of
// `kind`: nothing.
void DrawingNotices(const OutputKind& kind, const CommandLine& command, std::vector<std::string>& lines) {
  const Stages& stages = *command.entries.stages;
  const auto takes = [&](const OutputKind& each, const OptionRow& option) {
    return OutputKindTakes(stages, each, option);
  };
  std::vector<const OptionRow*> name_options;
  // Options that give names count as options of every output kind that writes names.
  for (const OptionRow* option : OptionRowsOf(stages)) {
    if (option->names) name_options.push_back(option);
  }
  for (const OutputKind& other : stages.outputs) {
    if (&other == &kind) continue;
    const std::vector<const OptionRow*> unused =
        NotTakenFor(other, kind, other.writes_names ? name_options : std::vector<const OptionRow*>{}, command, takes);
    if (unused.empty()) continue;
    lines.push_back(NamesOf(unused, "and") + " are for " + std::string(other.files_called) + ": not used for " +
                    std::string(kind.file_called));
  }
}

}  // namespace

// The lines follow a fixed order: the written line, names, text-field counts, colours and names
// missing, coordinate range, options' effects, input kinds and notes, classes, no-point and
// leftovers.
std::vector<std::string> SummaryLines(const RunOutcome& outcome, const PointOptions& options, std::string_view cell) {
  const RunSummary& summary = outcome.summary;
  const bool failed = outcome.failure != RunFailure::kNone;
  // The first line is always present: the failure, the points with their colour lines, or the
  // points with the writer's format.
  std::vector<std::string> lines = {
      failed                   ? std::string("nothing written: the conversion failed")
      : summary.format.empty() ? Count(summary.points, "point", "points") + " written, " +
                                     Count(summary.colour_lines, "colour line", "colour lines")
                               : Count(summary.points, "point", "points") + " written as " + summary.format,
  };
  if (summary.named_points != 0) {
    lines.push_back(Count(summary.named_points, "name written beside its point", "names written beside their points"));
  }
  // Fields are a text file's: a point file's reader says what it passed over.
  if (ReadText(summary)) {
    lines.push_back(SkippedLinesLine(summary, options));
    std::string zeros = Count(summary.coordinates_read_as_zero, "coordinate field", "coordinate fields") +
                        (summary.coordinates_read_as_zero == 1 ? " was" : " were") + " no number and read as 0";
    // The first line is named only when some coordinate field was read as 0; otherwise the count
    // reads "0 coordinate fields were".
    if (summary.coordinates_read_as_zero != 0) {
      zeros += ", the first in " + LineText(summary, summary.first_line_read_as_zero);
    }
    lines.push_back(zeros);
  }
  if (summary.colours_not_components != 0) lines.push_back(ColoursLine(summary));
  if (summary.names_missing != 0) lines.push_back(NamesMissingLine(summary, options));
  // least and greatest are set only once a point is drawn, so the range needs at least one point
  // and a run that did not fail.
  if (summary.points != 0 && !failed) {
    std::string range = "scaled";
    for (std::size_t axis = 0; axis < 3; ++axis) {
      // "XYZ"[axis] picks the axis letter, giving "scaled X from a to b, Y from ..., Z from ..."
      // with six decimals each.
      range += std::string(axis == 0 ? " " : ", ") + "XYZ"[axis] + " from " + FormatFixed(6, summary.least[axis]) +
               " to " + FormatFixed(6, summary.greatest[axis]);
    }
    lines.push_back(range);
  }
  // Header lines are reported only when --skip-lines is nonzero and a text file was read, since
  // only text lines are skipped as headers.
  if (options.skip_lines != 0 && ReadText(summary))
    lines.push_back(Count(summary.header_lines, "header line", "header lines") + " skipped");
  // This line appears when any filter ran or thinning is on; each filter adds its count and its
  // `outside` text, for example "12 dropped" followed by that text.
  if (!summary.dropped.empty() || options.thin_cell > 0) {
    std::string read = Count(summary.points_read, "point", "points") + " read";
    for (const RunSummary::Dropped& dropped : summary.dropped) {
      read += ", " + WriteInteger(static_cast<std::int64_t>(dropped.count)) + " dropped " +
              std::string(dropped.filter->outside);
    }
    lines.push_back(read);
  }
  if (options.thin_cell > 0) {
    lines.push_back("thinned on cells of " + std::string(cell) + ": " + Count(summary.cells, "cell", "cells") +
                    ", a point kept in each");
  }
  // With several inputs, InputLines gives each one its own line instead; for a run of one it
  // returns nothing.
  if (summary.inputs.empty() && !summary.input_kind->text_lines)
    lines.push_back("read as a " + std::string(summary.input_kind->name) + " file");
  const std::vector<std::string> inputs = InputLines(outcome);
  lines.insert(lines.end(), inputs.begin(), inputs.end());
  // Input notices are added in both cases; input_notes are added only for a single input, because
  // InputLines already puts each input's notes on its own line.
  lines.insert(lines.end(), summary.input_notices.begin(), summary.input_notices.end());
  // Of several inputs, each one's notes are on its line.
  if (summary.inputs.empty()) lines.insert(lines.end(), summary.input_notes.begin(), summary.input_notes.end());
  // The no-point line already lists the classes, so the bare class list is used only when some
  // point was kept.
  if (summary.no_point_of_classes) {
    lines.push_back(NoPointOfClassesLine(summary));
  } else if (!summary.classes.empty()) {
    lines.push_back(ClassesText(summary));
  }
  if (outcome.NoPointFromRecords()) lines.push_back(NoPointLine(outcome));
  if (summary.leftovers_removed != 0) {
    lines.push_back(Count(summary.leftovers_removed, "temporary file", "temporary files") +
                    " that killed runs left beside the output removed");
  }
  return lines;
}

// Repeats some SummaryLines lines for a run without --verbose, and gives none after a failure.
std::vector<std::string> NoticeLines(const RunOutcome& outcome, const PointOptions& options) {
  if (outcome.failure != RunFailure::kNone) return {};
  const RunSummary& summary = outcome.summary;
  std::vector<std::string> lines;
  // Skipped lines count as a notice only when --columns moved X, Y or Z; with the plain layout
  // they appear only in the summary.
  if (ReadText(summary) && !options.XyzInFieldsOneToThree() && summary.skipped_lines != 0) {
    lines.push_back(SkippedLinesLine(summary, options));
  }
  lines.insert(lines.end(), summary.input_notices.begin(), summary.input_notices.end());
  if (summary.colours_not_components != 0) lines.push_back(ColoursLine(summary));
  if (summary.names_missing != 0) lines.push_back(NamesMissingLine(summary, options));
  if (summary.no_point_of_classes) lines.push_back(NoPointOfClassesLine(summary));
  if (outcome.NoPointFromRecords()) lines.push_back(NoPointLine(outcome));
  return lines;
}

// Notices about the drawing come first, then those for the single input with no prefix, or for
// each of several inputs with a "PATH: " prefix.
std::vector<std::string> OptionNoticeLines(const CommandLine& command, const RunOutcome& outcome,
                                           const OutputKind& drawing) {
  std::vector<std::string> lines;
  DrawingNotices(drawing, command, lines);
  const RunSummary& summary = outcome.summary;
  const bool succeeded = outcome.failure == RunFailure::kNone;
  if (summary.inputs.empty())
    InputNotices({}, *summary.input_kind, summary.survey_read_as_text, command, succeeded, lines);
  for (const RunSummary::Input& input : summary.inputs) {
    InputNotices(input.path + ": ", *input.kind, input.survey_read_as_text, command, succeeded, lines);
  }
  return lines;
}

}  // namespace ptconv::cli
