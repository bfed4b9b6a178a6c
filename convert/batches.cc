#include "convert/batches.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <span>
#include <utility>

#include "convert/colour.h"
#include "convert/read/line_reader.h"
#include "convert/text_rules.h"
#include "system/code_page.h"

namespace ptconv {
namespace {

// A coordinate times the scale factor, or nothing when either is beyond the
// double range. A field that is no number (an empty one included) reads as 0
// and is counted in `read_as_zero`.
std::optional<double> ScaledCoordinate(const RealReading& coordinate, double scale, std::uint64_t& read_as_zero) {
  read_as_zero += coordinate.status == RealReading::Status::kInvalid;
  const double scaled = coordinate.value * scale;
  if (coordinate.status == RealReading::Status::kOverflow || !std::isfinite(scaled)) return std::nullopt;
  return scaled;
}

// Cuts and reads X, Y and Z of `line` in one pass. Returns how many of the
// three fields the line has; `rest` is set to what follows the third one's
// separator, if any.
std::size_t ReadCoordinates(std::string_view line, std::array<RealReading, 3>& coordinates, std::string_view& rest) {
  if (line.empty()) return 0;
  const char* const end = line.data() + line.size();
  const char* field = line.data();
  for (std::size_t count = 1;; ++count) {
    const char* const field_end = ReadRealField(field, end, coordinates[count - 1]);
    if (field_end == end) return count;
    field = field_end + 1;
    if (count == 3) {
      rest = std::string_view(field, static_cast<std::size_t>(end - field));
      return count;
    }
  }
}

inline bool InRange(std::int32_t component) { return component >= 0 && component <= 255; }

// The colour of red, green and blue of which one is no whole number from 0 to
// 255: the integer rule reads what is no whole number as 0, and a number out
// of 0..255 gives the default colour. Rare, so kept out of the loop's way.
[[gnu::cold]] std::int32_t ColourOfNotComponents(std::optional<std::int32_t> red, std::optional<std::int32_t> green,
                                                 std::optional<std::int32_t> blue, std::int32_t default_colour) {
  if (!InRange(red.value_or(0)) || !InRange(green.value_or(0)) || !InRange(blue.value_or(0))) return default_colour;
  return Pack({red.value_or(0), green.value_or(0), blue.value_or(0)});
}

// Red, green and blue by the colour rules; a field that is no whole number
// from 0 to 255 calls `not_components`.
template <typename NotComponents>
inline std::int32_t ColourOf(std::string_view red, std::string_view green, std::string_view blue,
                             std::int32_t default_colour, NotComponents not_components) {
  const std::optional<std::int32_t> r = ReadInteger(red), g = ReadInteger(green), b = ReadInteger(blue);
  if (r && g && b && InRange(*r) && InRange(*g) && InRange(*b)) [[likely]]
    return Pack({*r, *g, *b});
  not_components();
  return ColourOfNotComponents(r, g, b, default_colour);
}

// The colour of a point whose fields after X, Y and Z are `rest`; the
// default when it has fewer than three. Inline, so that a line of three
// fields pays nothing for it.
template <typename NotComponents>
inline std::int32_t PointColour(std::string_view rest, std::int32_t default_colour, NotComponents not_components) {
  if (rest.empty()) return default_colour;
  std::array<std::string_view, 3> rgb;
  if (SplitFields(rest, rgb) < 3) return default_colour;
  return ColourOf(rgb[0], rgb[1], rgb[2], default_colour, not_components);
}

// The colour of fields `rgb` of a line cut into `fields`, of which there
// are `count` in all; the default when the line lacks one.
template <typename NotComponents>
std::int32_t ColumnsColour(std::span<const std::string_view> fields, std::size_t count,
                           const std::array<std::size_t, 3>& rgb, std::int32_t default_colour,
                           NotComponents not_components) {
  if (rgb[0] > count || rgb[1] > count || rgb[2] > count) return default_colour;
  return ColourOf(fields[rgb[0] - 1], fields[rgb[1] - 1], fields[rgb[2] - 1], default_colour, not_components);
}

// How often composing a batch's points asks whether it is still wanted: the
// first points of a batch fill memory fresh from the system, which can take
// tens of milliseconds a few thousand points on a loaded machine.
constexpr std::size_t kPointsBetweenAbandonLooks = 1024;

class Composer {
 public:
  Composer(Batch& batch, const ComposeSettings& rules, const Abandon& abandon)
      : batch_(batch),
        rules_(rules),
        abandon_(abandon),
        point_bytes_(rules.writer->MaxPointBytes()),
        greatest_x_(rules.writer->GreatestX()),
        greatest_named_y_(rules.writer->GreatestNamedY()) {
    for (const FilterRow* row : batch.input.filter_rows) batch.summary.dropped.push_back({row, 0});
    batch.tally = {.serial = batch.first_serial};
  }

  // What the writer counted goes to the batch's summary.
  void Finish() { batch_.summary.colour_lines += batch_.tally.colour_lines; }

  void Prefix(std::string_view prefix) {
    if (!prefix.empty()) std::memcpy(Room(prefix.size()), prefix.data(), prefix.size());
    batch_.size = prefix_size_ = prefix.size();
  }

  // The lines of text it holds, past the header lines: by the plain rules,
  // or as OptionsLine says.
  void TextLines() {
    if (ReadsPlainly(rules_, batch_.input)) {
      PlainLines();
      // The plain rules leave what the writer works out from X (GreatestX)
      // to here, so that their loop pays nothing for it: a point beyond it
      // has the block composed again by the options' rules, which stop there.
      if (batch_.summary.points != 0 && batch_.summary.greatest[0] > greatest_x_) [[unlikely]]
        ComposeAgainByTheOptions();
      return;
    }
    std::vector<std::string_view> fields(FieldsWanted());
    const std::uint64_t header_lines = rules_.options.skip_lines;
    EachLineOfBlock([&](std::string_view text, std::uint64_t line) {
      if (line <= header_lines) {
        ++batch_.summary.header_lines;
        return true;
      }
      return OptionsLine(text, line, fields);
    });
  }

  // The block's lines as OptionsLine says, what the plain rules composed
  // dropped.
  [[gnu::cold]] void ComposeAgainByTheOptions() {
    batch_.size = prefix_size_;
    batch_.join_at = 0;
    batch_.first_colour = batch_.last_colour = -1;
    batch_.overflow.reset();
    batch_.summary = {};
    batch_.tally = {.serial = batch_.first_serial};
    std::vector<std::string_view> fields(FieldsWanted());
    EachLineOfBlock([&](std::string_view text, std::uint64_t line) { return OptionsLine(text, line, fields); });
  }

  // Every line of a block by the plain rules, in a function of its own:
  // compiled apart, its loop owes nothing to the other ways of reading a
  // line (bench/instructions counts the difference).
  [[gnu::noinline]] void PlainLines() {
    EachLineOfBlock([this](std::string_view text, std::uint64_t line) { return PlainLine(text, line); });
  }

  // Points decoded from the records.
  void Points() {
    if (batch_.input.names) {
      EachPoint<true>();
    } else {
      EachPoint<false>();
    }
  }

  // Points kept by thinning, checked and in drawing axes already, their
  // names in code page 932.
  void KeptPoints() {
    const bool names = batch_.input.names;
    for (std::size_t index = 0; index < batch_.points.size(); ++index) {
      const SourcePoint& point = batch_.points[index];
      const double x = point.x * rules_.scale, y = point.y * rules_.scale;
      Draw(x, y, point.z * rules_.scale, point.colour);
      if (names) DrawName(x, y, point.colour, batch_.names.Name(index));
    }
  }

 private:
  // Has `line_rule(text, line)` take each line of the block, numbered on
  // from its first, while it returns true (false: beyond the double range);
  // the block's records are the lines it took.
  template <typename LineRule>
  void EachLineOfBlock(LineRule line_rule) {
    std::uint64_t line = batch_.first_line;
    CutLines({batch_.bytes.data(), batch_.bytes.size()}, [&](std::string_view text) {
      if (!line_rule(text, line)) return false;
      ++line;
      return true;
    });
    batch_.records = line - batch_.first_line;
  }

  // A line with the options: the fields of X, Y and Z (and colour)
  // wherever they are, and points filtered or thinned. False when it is
  // beyond the double range.
  bool OptionsLine(std::string_view text, std::uint64_t line, std::vector<std::string_view>& fields) {
    const PointOptions& options = rules_.options;
    const std::array<std::size_t, 3>& xyz = options.xyz_columns;
    std::array<RealReading, 3> coordinates;
    std::int32_t colour = rules_.default_colour;
    std::string_view name;
    const auto not_components = [&] { CountColourNotComponents(line); };
    const auto name_of = [&](std::size_t count) {
      if (options.name_column <= count) return fields[options.name_column - 1];
      RunSummary& summary = batch_.summary;
      if (summary.names_missing++ == 0) summary.first_line_name_missing = line;
      return std::string_view();
    };
    // X, Y and Z in fields 1, 2 and 3 are cut and read in one pass, as by
    // the plain rules; other fields are cut first.
    if (options.XyzInFieldsOneToThree()) {
      std::string_view rest;
      if (ReadCoordinates(text, coordinates, rest) < 3) {
        ++batch_.summary.skipped_lines;
        return true;
      }
      if (options.ColourInFieldsFourToSix()) {
        colour = PointColour(rest, rules_.default_colour, not_components);
      } else if (options.rgb_columns) {
        colour = ColumnsColour(fields, SplitFields(text, fields), *options.rgb_columns, rules_.default_colour,
                               not_components);
      }
      if (batch_.input.names) name = name_of(SplitFields(text, fields));
    } else {
      const std::size_t count = SplitFields(text, fields);
      if (count < xyz[0] || count < xyz[1] || count < xyz[2]) {
        ++batch_.summary.skipped_lines;
        return true;
      }
      for (std::size_t axis = 0; axis < 3; ++axis) coordinates[axis] = ReadReal(fields[xyz[axis] - 1]);
      if (options.rgb_columns) {
        colour = ColumnsColour(fields, count, *options.rgb_columns, rules_.default_colour, not_components);
      }
      if (batch_.input.names) name = name_of(count);
    }
    std::uint64_t read_as_zero = 0;
    for (const RealReading& coordinate : coordinates) {
      if (coordinate.status == RealReading::Status::kOverflow) {
        batch_.overflow = line;
        return false;
      }
      read_as_zero += coordinate.status == RealReading::Status::kInvalid;
    }
    CountReadAsZero(read_as_zero, line);
    const SourcePoint point{coordinates[0].value, coordinates[1].value, coordinates[2].value, colour, {}, line};
    return batch_.input.names ? Take<true>(point, name) : Take<false>(point);
  }

  // The points of a point file, `kNamed` with their names: each loop
  // compiled apart, as if the other were not there.
  template <bool kNamed>
  [[gnu::noinline]] void EachPoint() {
    const bool classes_counted = batch_.input.classes_counted;
    for (std::size_t index = 0; index < batch_.points.size(); ++index) {
      // The points of a whole chunk take long.
      if (index % kPointsBetweenAbandonLooks == kPointsBetweenAbandonLooks - 1 && abandon_ && abandon_()) {
        batch_.abandoned = true;
        return;
      }
      const SourcePoint& point = batch_.points[index];
      if (classes_counted) ++batch_.classes[point.attributes.classification];
      SourcePoint coloured = point;
      if (coloured.colour == kNoColour) coloured.colour = rules_.default_colour;
      if (!Take<kNamed>(coloured, kNamed ? batch_.names.Name(index) : std::string_view())) return;
    }
  }

  // The fields a line with the options is cut into: up to the last that
  // X, Y, Z, a colour component or the name is taken from.
  std::size_t FieldsWanted() const {
    const PointOptions& options = rules_.options;
    const std::array<std::size_t, 3>& xyz = options.xyz_columns;
    std::size_t wanted = std::max({xyz[0], xyz[1], xyz[2]});
    if (options.rgb_columns)
      wanted = std::max({wanted, (*options.rgb_columns)[0], (*options.rgb_columns)[1], (*options.rgb_columns)[2]});
    if (batch_.input.names) wanted = std::max(wanted, options.name_column);
    return wanted;
  }

  // A line by the plain rules; false when it is beyond the double range.
  bool PlainLine(std::string_view text, std::uint64_t line) {
    RunSummary& summary = batch_.summary;
    std::array<RealReading, 3> coordinates;
    std::string_view rest;
    if (ReadCoordinates(text, coordinates, rest) < 3) {
      ++summary.skipped_lines;
      return true;
    }
    std::uint64_t read_as_zero = 0;
    const std::optional<double> x = ScaledCoordinate(coordinates[0], rules_.scale, read_as_zero);
    const std::optional<double> y = ScaledCoordinate(coordinates[1], rules_.scale, read_as_zero);
    const std::optional<double> z = ScaledCoordinate(coordinates[2], rules_.scale, read_as_zero);
    if (!x || !y || !z) {
      batch_.overflow = line;
      return false;
    }
    CountReadAsZero(read_as_zero, line);
    ++summary.points_read;
    const std::int32_t colour =
        PointColour(rest, rules_.default_colour, [this, line] { CountColourNotComponents(line); });
    Draw(*x, *y, *z, colour);
    return true;
  }

  void CountReadAsZero(std::uint64_t read_as_zero, std::uint64_t line) {
    if (read_as_zero == 0) return;
    RunSummary& summary = batch_.summary;
    if (summary.coordinates_read_as_zero == 0) summary.first_line_read_as_zero = line;
    summary.coordinates_read_as_zero += read_as_zero;
  }

  void CountColourNotComponents(std::uint64_t line) {
    RunSummary& summary = batch_.summary;
    if (summary.colours_not_components++ == 0) summary.first_line_colour_not_component = line;
  }

  // A point of the file in its units and axes, with its colour, and
  // `kNamed` its name as the file has it: turned into drawing axes,
  // filtered, then drawn or collected. False when it, or what the writer
  // works out from it, lies beyond the double range once scaled.
  template <bool kNamed>
  bool Take(SourcePoint point, std::string_view name = {}) {
    const PointOptions& options = rules_.options;
    RunSummary& summary = batch_.summary;
    ++summary.points_read;
    if (batch_.input.northing_first) std::swap(point.x, point.y);
    const std::span<const std::unique_ptr<PointFilter>> filters = batch_.input.filters;
    for (std::size_t i = 0; i < filters.size(); ++i) {
      if (!filters[i]->Keeps(point)) {
        ++summary.dropped[i].count;
        return true;
      }
    }
    const double x = point.x * rules_.scale, y = point.y * rules_.scale, z = point.z * rules_.scale;
    if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(z) || x > greatest_x_ ||
        (kNamed && !name.empty() && y > greatest_named_y_)) {
      batch_.overflow = point.record;
      return false;
    }
    if (options.thin_cell > 0) {
      // A cell so small that a coordinate's cell number lies beyond the
      // double range would merge far points: as beyond the range as any.
      const CellKey key = KeyOf(point.x, point.y, options.thin_cell);
      if (!std::isfinite(key.i) || !std::isfinite(key.j)) {
        batch_.overflow = point.record;
        return false;
      }
      batch_.collected.push_back(point);
      batch_.collected_keys.push_back(key);
      if constexpr (kNamed) CollectName(name);
    } else {
      Draw(x, y, z, point.colour);
      if constexpr (kNamed) DrawName(x, y, point.colour, name);
    }
    return true;
  }

  // Only the names of the points that pass the filters are converted to
  // code page 932, each by itself.

  // The name of a point collected for thinning.
  void CollectName(std::string_view name) {
    if (batch_.input.names_utf8 && !name.empty()) {
      batch_.collected_names.Add(Utf8ToCodePage932(name));
    } else {
      batch_.collected_names.Add(name);
    }
  }

  // The name of the point drawn last, at its scaled (x, y), where it has one.
  void DrawName(double x, double y, std::int32_t colour, std::string_view name) {
    if (name.empty()) return;
    std::string converted;
    if (batch_.input.names_utf8) {
      converted = Utf8ToCodePage932(name);
      name = converted;
    }
    char* const start = Room(rules_.writer->MaxNameBytes(name.size()));
    char* const end = rules_.writer->Name(start, x, y, colour, name, batch_.tally);
    batch_.size = static_cast<std::size_t>(end - batch_.commands.data());
    ++batch_.summary.named_points;
  }

  // The lines of a point, scaled.
  void Draw(double x, double y, double z, std::int32_t colour) {
    RunSummary& summary = batch_.summary;
    const bool first = batch_.first_colour < 0;
    if (first) batch_.first_colour = colour;
    char* join_at = nullptr;
    char* const start = Room(point_bytes_);
    char* const end = rules_.writer->Point(start, x, y, z, colour, first ? kNoPointBefore : batch_.last_colour, join_at,
                                           batch_.tally);
    if (first) batch_.join_at = static_cast<std::size_t>(join_at - batch_.commands.data());
    batch_.last_colour = colour;
    batch_.size = static_cast<std::size_t>(end - batch_.commands.data());
    const std::array<double, 3> point{x, y, z};
    if (summary.points++ == 0) summary.least = summary.greatest = point;
    for (std::size_t axis = 0; axis < 3; ++axis) {
      summary.least[axis] = std::min(summary.least[axis], point[axis]);
      summary.greatest[axis] = std::max(summary.greatest[axis], point[axis]);
    }
  }

  char* Room(std::size_t needed) {
    if (batch_.commands.size() - batch_.size < needed) {
      batch_.commands.resize(std::max(2 * batch_.commands.size(), batch_.size + needed));
    }
    return batch_.commands.data() + batch_.size;
  }

  Batch& batch_;
  const ComposeSettings& rules_;
  const Abandon& abandon_;
  const std::size_t point_bytes_;               // the most a point's lines take
  const double greatest_x_, greatest_named_y_;  // the writer's (DrawingWriter::GreatestX)
  std::size_t prefix_size_ = 0;
};

}  // namespace

bool ReadsPlainly(const ComposeSettings& rules, const BatchInput& input) {
  const PointOptions& options = rules.options;
  return options.thin_cell == 0 && input.filters.empty() && !input.northing_first && options.XyzInFieldsOneToThree() &&
         options.ColourInFieldsFourToSix() && options.skip_lines == 0 && !input.names;
}

void Batch::Clear(Holds what, std::uint64_t first) {
  holds = what;
  input = {};
  first_line = first;
  bytes.clear();
  points.clear();
  names.Clear();
  records = most_points = 0;
  size = join_at = 0;
  first_colour = last_colour = -1;
  overflow.reset();
  bad_records.reset();
  collected.clear();
  collected_keys.clear();
  collected_names.Clear();
  summary = {};
  classes.fill(0);
  error = nullptr;
  abandoned = false;
}

void Batch::Renumber(std::uint64_t first) {
  const std::uint64_t before = first - first_line;
  first_line = first;
  if (overflow) *overflow += before;
  if (summary.coordinates_read_as_zero != 0) summary.first_line_read_as_zero += before;
  if (summary.colours_not_components != 0) summary.first_line_colour_not_component += before;
  if (summary.names_missing != 0) summary.first_line_name_missing += before;
}

void ComposeBatch(Batch& batch, const ComposeSettings& rules, std::string_view prefix, const Abandon& abandon) {
  Composer composer(batch, rules, abandon);
  composer.Prefix(prefix);
  if (batch.holds == Batch::Holds::kKeptPoints) {
    composer.KeptPoints();
  } else if (batch.input.decoder == nullptr) {
    composer.TextLines();
  } else {
    batch.bad_records = batch.input.decoder->Decode({batch.bytes.data(), batch.bytes.size()}, batch.first_line,
                                                    batch.points, batch.input.names ? &batch.names : nullptr, abandon);
    if (abandon && abandon()) {
      batch.abandoned = true;
      return;
    }
    // Progress and the count of a failure end with the last point decoded.
    if (batch.bad_records) batch.records = batch.points.size();
    composer.Points();
    if (batch.abandoned) return;
  }
  composer.Finish();
}

}  // namespace ptconv
