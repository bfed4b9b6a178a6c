#include "convert/batches.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <new>
#include <span>
#include <utility>
#include <system_error>

#include "convert/colour.h"
#include "convert/text_rules.h"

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

// The colour of a point whose fields after X, Y and Z are `rest`; inline,
// so that a line of three fields pays nothing for it.
inline std::int32_t PointColour(std::string_view rest, std::int32_t default_colour) {
  if (rest.empty()) return default_colour;
  std::array<std::string_view, 3> rgb;
  if (SplitFields(rest, rgb) < 3) return default_colour;
  const std::int32_t red = ParseIntField(rgb[0]);
  const std::int32_t green = ParseIntField(rgb[1]);
  const std::int32_t blue = ParseIntField(rgb[2]);
  const auto in_range = [](std::int32_t component) { return component >= 0 && component <= 255; };
  if (!in_range(red) || !in_range(green) || !in_range(blue)) return default_colour;
  return Pack({red, green, blue});
}

// The colour of fields `rgb` of a line cut into `fields`, of which there
// are `count` in all; the default when the line lacks one or one is out of
// 0..255.
std::int32_t ColumnsColour(std::span<const std::string_view> fields, std::size_t count,
                           const std::array<std::size_t, 3>& rgb, std::int32_t default_colour) {
  std::array<std::int32_t, 3> components;
  for (std::size_t i = 0; i < 3; ++i) {
    if (rgb[i] > count) return default_colour;
    components[i] = ParseIntField(fields[rgb[i] - 1]);
    if (components[i] < 0 || components[i] > 255) return default_colour;
  }
  return Pack({components[0], components[1], components[2]});
}

class Composer {
 public:
  Composer(Batch& batch, const PointRules& rules) : batch_(batch), rules_(rules) {}

  void Prefix(std::string_view prefix) {
    if (!prefix.empty()) std::memcpy(Room(prefix.size()), prefix.data(), prefix.size());
    batch_.size = prefix.size();
  }

  // Every line of the file's fields 1, 2, 3 (and 4, 5, 6), with no option:
  // X, Y and Z are cut and read in one pass.
  void PlainLines() {
    RunSummary& summary = batch_.summary;
    for (std::size_t index = 0; index < batch_.Lines(); ++index) {
      std::array<RealReading, 3> coordinates;
      std::string_view rest;
      if (ReadCoordinates(batch_.Line(index), coordinates, rest) < 3) {
        ++summary.skipped_lines;
        continue;
      }
      std::uint64_t read_as_zero = 0;
      const std::optional<double> x = ScaledCoordinate(coordinates[0], rules_.scale, read_as_zero);
      const std::optional<double> y = ScaledCoordinate(coordinates[1], rules_.scale, read_as_zero);
      const std::optional<double> z = ScaledCoordinate(coordinates[2], rules_.scale, read_as_zero);
      if (!x || !y || !z) {
        batch_.overflow = batch_.first_line + index;
        return;
      }
      CountReadAsZero(read_as_zero, batch_.first_line + index);
      ++summary.points_read;
      Draw(*x, *y, *z, PointColour(rest, rules_.default_colour));
    }
  }

  // Lines with the options: header lines, the fields of X, Y and Z (and
  // colour) wherever they are, and points filtered or thinned.
  void Lines() {
    const PointOptions& options = rules_.options;
    const std::array<std::size_t, 3>& xyz = options.xyz_columns;
    // X, Y and Z in fields 1, 2 and 3 are cut and read in one pass, as by
    // the plain rules; other fields are cut first.
    const bool first_fields = options.FirstFields();
    const bool plain_colour = options.PlainColourFields();
    std::size_t wanted = std::max({xyz[0], xyz[1], xyz[2]});
    if (options.rgb_columns) wanted = std::max({wanted, (*options.rgb_columns)[0], (*options.rgb_columns)[1], (*options.rgb_columns)[2]});
    std::vector<std::string_view> fields(wanted);
    for (std::size_t index = 0; index < batch_.Lines(); ++index) {
      const std::uint64_t line = batch_.first_line + index;
      if (line <= options.skip_lines) {
        ++batch_.summary.header_lines;
        continue;
      }
      const std::string_view text = batch_.Line(index);
      std::array<RealReading, 3> coordinates;
      std::int32_t colour = rules_.default_colour;
      if (first_fields) {
        std::string_view rest;
        if (ReadCoordinates(text, coordinates, rest) < 3) {
          ++batch_.summary.skipped_lines;
          continue;
        }
        if (plain_colour) {
          colour = PointColour(rest, rules_.default_colour);
        } else if (options.rgb_columns) {
          colour = ColumnsColour(fields, SplitFields(text, fields), *options.rgb_columns, rules_.default_colour);
        }
      } else {
        const std::size_t count = SplitFields(text, fields);
        if (count < xyz[0] || count < xyz[1] || count < xyz[2]) {
          ++batch_.summary.skipped_lines;
          continue;
        }
        for (std::size_t axis = 0; axis < 3; ++axis) coordinates[axis] = ReadReal(fields[xyz[axis] - 1]);
        if (options.rgb_columns) colour = ColumnsColour(fields, count, *options.rgb_columns, rules_.default_colour);
      }
      std::uint64_t read_as_zero = 0;
      for (const RealReading& coordinate : coordinates) {
        if (coordinate.status == RealReading::Status::kOverflow) {
          batch_.overflow = line;
          return;
        }
        read_as_zero += coordinate.status == RealReading::Status::kInvalid;
      }
      CountReadAsZero(read_as_zero, line);
      if (!Take({coordinates[0].value, coordinates[1].value, coordinates[2].value, colour, line})) return;
    }
  }

  // Points of a point file.
  void Points() {
    for (const SourcePoint& point : batch_.points) {
      SourcePoint coloured = point;
      if (coloured.colour == kNoColour) coloured.colour = rules_.default_colour;
      if (!Take(coloured)) return;
    }
  }

  // Points kept by thinning, checked and in drawing axes already.
  void KeptPoints() {
    for (const SourcePoint& point : batch_.points) {
      Draw(point.x * rules_.scale, point.y * rules_.scale, point.z * rules_.scale, point.colour);
    }
  }

 private:
  void CountReadAsZero(std::uint64_t read_as_zero, std::uint64_t line) {
    if (read_as_zero == 0) return;
    RunSummary& summary = batch_.summary;
    if (summary.coordinates_read_as_zero == 0) summary.first_line_read_as_zero = line;
    summary.coordinates_read_as_zero += read_as_zero;
  }

  // A point of the file in its units and axes, with its colour: turned into
  // drawing axes, filtered, then drawn or collected. False when it lies
  // beyond the double range once scaled.
  bool Take(SourcePoint point) {
    const PointOptions& options = rules_.options;
    RunSummary& summary = batch_.summary;
    ++summary.points_read;
    if (rules_.northing_first) std::swap(point.x, point.y);
    if (options.z_range && !(point.z >= (*options.z_range)[0] && point.z <= (*options.z_range)[1])) {
      ++summary.dropped_by_z_range;
      return true;
    }
    if (const auto& clip = options.clip;
        clip && !(point.x >= (*clip)[0] && point.y >= (*clip)[1] && point.x <= (*clip)[2] && point.y <= (*clip)[3])) {
      ++summary.dropped_by_clip;
      return true;
    }
    const double x = point.x * rules_.scale, y = point.y * rules_.scale, z = point.z * rules_.scale;
    if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(z)) {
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
    } else {
      Draw(x, y, z, point.colour);
    }
    return true;
  }

  // The lines of a point, scaled.
  void Draw(double x, double y, double z, std::int32_t colour) {
    RunSummary& summary = batch_.summary;
    const bool first = batch_.first_colour < 0;
    if (first) batch_.first_colour = colour;
    const bool colour_line = !first && colour != batch_.last_colour;
    summary.colour_lines += colour_line;
    batch_.last_colour = colour;
    char* colour_at = nullptr;
    char* const start = Room(kMaxPointBytes);
    char* const end = rules_.lines.Write(start, x, y, z, colour_line, colour, colour_at);
    if (first) batch_.first_colour_at = static_cast<std::size_t>(colour_at - batch_.commands.data());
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
  const PointRules& rules_;
};

// Whether a text file's lines take the one-pass way of the plain rules.
bool Plain(const PointRules& rules) {
  const PointOptions& options = rules.options;
  return options.thin_cell == 0 && !options.z_range && !options.clip && !rules.northing_first &&
         options.FirstFields() && options.PlainColourFields() && options.skip_lines == 0;
}

}  // namespace

void Batch::Clear(Holds what, std::uint64_t first) {
  holds = what;
  first_line = first;
  bytes.clear();
  ends.clear();
  points.clear();
  records = 0;
  size = first_colour_at = 0;
  first_colour = last_colour = -1;
  overflow.reset();
  collected.clear();
  collected_keys.clear();
  summary = {};
  error = nullptr;
}

void Batch::Add(std::string_view line) {
  bytes.insert(bytes.end(), line.begin(), line.end());
  ends.push_back(bytes.size());
}

std::string_view Batch::Line(std::size_t index) const {
  const std::size_t begin = index == 0 ? 0 : ends[index - 1];
  return {bytes.data() + begin, ends[index] - begin};
}

void ComposeBatch(Batch& batch, const PointRules& rules, std::string_view prefix) {
  Composer composer(batch, rules);
  composer.Prefix(prefix);
  switch (batch.holds) {
    case Batch::Holds::kLines:
      if (Plain(rules)) {
        composer.PlainLines();
      } else {
        composer.Lines();
      }
      break;
    case Batch::Holds::kPoints: composer.Points(); break;
    case Batch::Holds::kKeptPoints: composer.KeptPoints(); break;
  }
}

BatchWorkers::BatchWorkers(const PointRules& rules, std::size_t threads, InOrder in_order)
    : rules_(rules), in_order_(std::move(in_order)) {
  // Next composes whatever no worker takes, so a thread the system refuses
  // costs speed, not the run. Room for every thread is made before the
  // first starts: once one runs, nothing may leave this constructor.
  threads_.reserve(threads);
  try {
    for (std::size_t i = 0; i < threads; ++i) threads_.emplace_back([this] { Work(); });
  } catch (const std::system_error&) {
  } catch (const std::bad_alloc&) {
  }
}

BatchWorkers::~BatchWorkers() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  submitted_.notify_all();
  for (std::thread& thread : threads_) thread.join();
}

void BatchWorkers::Submit(std::unique_ptr<Batch> batch, std::string_view prefix) {
  {
    std::lock_guard lock(mutex_);
    entries_.push_back({std::move(batch), prefix});
  }
  ++in_flight_;
  submitted_.notify_one();
}

std::unique_ptr<Batch> BatchWorkers::Next() {
  std::unique_lock lock(mutex_);
  // Rather than wait, the caller composes a batch no worker has taken yet.
  while (!entries_.front().done) {
    if (taken_ < entries_.size()) {
      ComposeNextTaken(lock);
    } else {
      front_done_.wait(lock);
    }
  }
  std::unique_ptr<Batch> batch = std::move(entries_.front().batch);
  entries_.pop_front();
  ++popped_;
  --taken_;
  --in_flight_;
  return batch;
}

void BatchWorkers::Work() {
  std::unique_lock lock(mutex_);
  for (;;) {
    submitted_.wait(lock, [this] { return stopping_ || taken_ < entries_.size(); });
    if (stopping_) return;  // what waits is not wanted any more
    ComposeNextTaken(lock);
  }
}

void BatchWorkers::ComposeNextTaken(std::unique_lock<std::mutex>& lock) {
  Entry& entry = entries_[taken_++];
  lock.unlock();
  try {
    ComposeBatch(*entry.batch, rules_, entry.prefix);
  } catch (...) {
    entry.batch->error = std::current_exception();
  }
  lock.lock();
  entry.composed = true;
  if (!in_order_) return Finish(entry);
  // One thread at a time takes the composed batches through `in_order_`, in
  // their order, as far as they are composed; the others go on composing.
  if (passing_) return;
  passing_ = true;
  while (passed_ < popped_ + entries_.size()) {
    Entry& next = entries_[passed_ - popped_];
    if (!next.composed) break;
    const bool pass = !next.batch->error && !in_order_failed_;
    lock.unlock();
    try {
      if (pass) in_order_(*next.batch);
    } catch (...) {
      next.batch->error = std::current_exception();
    }
    lock.lock();
    in_order_failed_ = in_order_failed_ || next.batch->error;
    ++passed_;
    Finish(next);
  }
  passing_ = false;
}

void BatchWorkers::Finish(Entry& entry) {
  entry.done = true;
  // Entries leave only from the front, once done: this one is still there.
  if (&entry == &entries_.front()) front_done_.notify_one();
}

}  // namespace ptconv
