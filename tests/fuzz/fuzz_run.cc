// A whole run on any file in memory: a success writes only well-formed lines
// of the five kinds, one label and one circle a point, and counts every line
// of a text file, and the points thinned as DXF well-formed groups; a
// failure leaves no output.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <utility>
#include <string_view>

#include "convert/run.h"
#include "convert/text_rules.h"
#include "convert/write/dxf_writer.h"
#include "memory_files.h"
#include "references.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

class Quiet final : public ptconv::RunObserver {
 public:
  void SetStatus(std::string_view) override {}
  void ProcessMessages() override {}
};

bool IsDigits(std::string_view text) {
  return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

// -?digits.dddddd, or the exponent form d[.digits]E digits.
bool IsCoordinate(std::string_view text) {
  if (text.starts_with('-')) text.remove_prefix(1);
  if (const std::size_t e = text.find('E'); e != std::string_view::npos) {
    const std::string_view mantissa = text.substr(0, e);
    return IsDigits(text.substr(e + 1)) && mantissa.size() >= 1 && mantissa[0] != '0' && IsDigits(mantissa.substr(0, 1)) &&
           (mantissa.size() == 1 || (mantissa[1] == '.' && IsDigits(mantissa.substr(2)) && !mantissa.ends_with('0')));
  }
  const std::size_t point = text.find('.');
  return point != std::string_view::npos && IsDigits(text.substr(0, point)) && text.size() - point - 1 == 6 &&
         IsDigits(text.substr(point + 1)) && (point == 1 || text[0] != '0');
}

}  // namespace

// The commands of a successful run: the header, then well-formed lines, one
// label and one circle a point.
void CheckCommands(std::string_view output, std::size_t points) {
  Check(output.starts_with("cn0 2.5 2.5 0 5\r\ncc0\r\n"));
  output.remove_prefix(22);
  std::size_t labels = 0, circles = 0;
  while (!output.empty()) {
    const std::size_t end = output.find("\r\n");
    Check(end != std::string_view::npos);
    const std::string_view line = output.substr(0, end);
    output.remove_prefix(end + 2);
    const auto words = ptconv::SplitFields(line);
    if (line.starts_with("c2 ")) {
      // c2 X Y 10 0 "Z , Z: the blank before and after the comma each end a field.
      Check(words.size() == 9 && IsCoordinate(words[1]) && IsCoordinate(words[2]) && words[3] == "10" &&
            words[4] == "0" && words[5].starts_with('"') && IsCoordinate(words[5].substr(1)) && words[6].empty() &&
            words[7].empty() && words[8] == words[5].substr(1));
      ++labels;
    } else if (line.starts_with("lc10 ")) {
      Check(words.size() == 2 && IsDigits(words[1]) && std::stoll(std::string(words[1])) <= 16777215);
    } else {
      Check(words.size() == 9 && words[0] == "sc" && IsCoordinate(words[1]) && IsCoordinate(words[2]) &&
            words[3] == "0.500" && line.ends_with(" 1 0 0 6.28318530717959 100"));
      ++circles;
      Check(circles == labels);
    }
  }
  Check(labels == points && circles == points);
}

// The DXF of a successful run: groups of a code line and a value line,
// each ending in CR LF, a POINT, a CIRCLE and a TEXT a point, each TEXT's
// label by the fixed-decimal rule, and EOF last.
// A DXF file of `points` points, `named` of them with a name beside them:
// each point a POINT, a CIRCLE and a TEXT of its height, and a TEXT on the
// names' layer for each name.
void CheckDxf(std::string_view output, std::size_t points, std::size_t named) {
  Check(output.ends_with("\r\n0\r\nEOF\r\n"));
  std::size_t entities[3] = {};
  std::size_t names = 0;
  bool text = false, name = false;
  while (!output.empty()) {
    const std::size_t code_end = output.find("\r\n");
    Check(code_end != std::string_view::npos && IsDigits(output.substr(0, code_end)));
    const std::string_view code = output.substr(0, code_end);
    output.remove_prefix(code_end + 2);
    const std::size_t value_end = output.find("\r\n");
    Check(value_end != std::string_view::npos);
    const std::string_view value = output.substr(0, value_end);
    output.remove_prefix(value_end + 2);
    if (code == "0") {
      for (const auto& [type, count] : {std::pair{"POINT", 0}, std::pair{"CIRCLE", 1}, std::pair{"TEXT", 2}}) {
        if (value == type) ++entities[count];
      }
      text = value == "TEXT";
      name = false;
    } else if (code == "8" && text) {
      name = value == "\x93\x5F\x96\xBC";  // 点名
      names += name;
    } else if (code == "1" && text && !name) {
      Check(IsCoordinate(value));
    }
  }
  Check(entities[0] == points && entities[1] == points && names == named && entities[2] == points + named);
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string file(reinterpret_cast<const char*>(data), size);
  ptconv::testing::MemoryFileSystem files;
  files.files["in"] = file;
  Quiet quiet;
  const ptconv::RunOutcome outcome = ptconv::RunConversion(files, {"in", "out", 255, 0.5, 1}, quiet);
  Check(files.files.at("in") == file);
  std::size_t points = outcome.summary.points;
  if (!outcome.summary.input_kind->text_lines) {
    // A point file: whatever its reader finds wrong fails the run cleanly.
    if (outcome.failure != ptconv::RunFailure::kNone) {
      Check((outcome.failure == ptconv::RunFailure::kBadInput || outcome.failure == ptconv::RunFailure::kOverflow) &&
            !files.files.contains("out"));
      return 0;
    }
  } else {
    const auto lines = ptconv::testing::ReferenceLines(file);
    if (outcome.failure != ptconv::RunFailure::kNone) {
      Check(outcome.failure == ptconv::RunFailure::kOverflow && !files.files.contains("out"));
      Check(outcome.lines >= 1 && outcome.lines <= lines.size());
      return 0;
    }
    Check(outcome.lines == lines.size());
    points = 0;
    for (const std::string& line : lines) points += ptconv::SplitFields(line).size() >= 3;
    Check(points == outcome.summary.points);
  }
  CheckCommands(files.files.at("out"), points);

  // Once more thinned and filtered, as DXF, the rules and the version picked
  // by the file's size: one point a cell, none of them more than the run
  // without options drew.
  ptconv::PointOptions options;
  options.thin_cell = 0.25 * static_cast<double>(size % 7 + 1);
  options.keep = static_cast<ptconv::KeepRule>(size % 5);
  options.swap_xy = size % 2 == 1;
  if (size % 3 == 0) options.z_range = {{-1000, 1000}};
  if (size % 4 == 0) options.clip = {{-50, -50, 50, 50}};
  ptconv::RunSettings dxf{"in", "out.dxf", 255, 0.5, 1, options};
  dxf.output_kind = ptconv::OutputKindNamed("dxf");
  dxf.stage_values.Set(ptconv::kDxfVersionOption, static_cast<ptconv::DxfVersion>(size % 3));
  const ptconv::RunOutcome thinned = ptconv::RunConversion(files, dxf, quiet);
  if (thinned.failure != ptconv::RunFailure::kNone) {
    // A coordinate near the largest double has a cell number beyond it.
    Check(thinned.failure == ptconv::RunFailure::kOverflow && !files.files.contains("out.dxf"));
    return 0;
  }
  Check(thinned.summary.points == thinned.summary.cells && thinned.summary.points <= points);
  Check(thinned.summary.points_read == points);
  Check(thinned.summary.named_points <= thinned.summary.points);
  CheckDxf(files.files.at("out.dxf"), thinned.summary.points, thinned.summary.named_points);
  return 0;
}
