#include "convert/batches.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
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

// The colour of a point whose fields after X, Y and Z are `rest`.
std::int32_t PointColour(std::string_view rest, std::int32_t default_colour) {
  std::array<std::string_view, 3> rgb;
  if (SplitFields(rest, rgb) < 3) return default_colour;
  const std::int32_t red = ParseIntField(rgb[0]);
  const std::int32_t green = ParseIntField(rgb[1]);
  const std::int32_t blue = ParseIntField(rgb[2]);
  const auto in_range = [](std::int32_t component) { return component >= 0 && component <= 255; };
  if (!in_range(red) || !in_range(green) || !in_range(blue)) return default_colour;
  return Pack({red, green, blue});
}

}  // namespace

void Batch::Clear(std::uint64_t first) {
  first_line = first;
  bytes.clear();
  ends.clear();
  size = gap = 0;
  first_colour = last_colour = -1;
  overflow.reset();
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
  const auto room = [&](std::size_t needed) {
    if (batch.commands.size() - batch.size < needed) {
      batch.commands.resize(std::max(2 * batch.commands.size(), batch.size + needed));
    }
    return batch.commands.data() + batch.size;
  };
  if (!prefix.empty()) std::memcpy(room(prefix.size()), prefix.data(), prefix.size());
  batch.size = prefix.size();
  RunSummary& summary = batch.summary;
  for (std::size_t index = 0; index < batch.Lines(); ++index) {
    std::array<RealReading, 3> coordinates;
    std::string_view rest;
    if (ReadCoordinates(batch.Line(index), coordinates, rest) < 3) {
      ++summary.skipped_lines;
      continue;
    }
    std::uint64_t read_as_zero = 0;
    const std::optional<double> x = ScaledCoordinate(coordinates[0], rules.scale, read_as_zero);
    const std::optional<double> y = ScaledCoordinate(coordinates[1], rules.scale, read_as_zero);
    const std::optional<double> z = ScaledCoordinate(coordinates[2], rules.scale, read_as_zero);
    if (!x || !y || !z) {
      batch.overflow = index;
      return;
    }
    if (read_as_zero != 0) {
      if (summary.coordinates_read_as_zero == 0) summary.first_line_read_as_zero = batch.first_line + index;
      summary.coordinates_read_as_zero += read_as_zero;
    }
    const std::int32_t colour = PointColour(rest, rules.default_colour);
    PointLines::Colour what = PointLines::Colour::kNone;
    if (batch.first_colour < 0) {
      what = PointLines::Colour::kGap;
      batch.first_colour = colour;
    } else if (colour != batch.last_colour) {
      what = PointLines::Colour::kLine;
      ++summary.colour_lines;
    }
    batch.last_colour = colour;
    char* gap = nullptr;
    char* const start = room(kMaxPointBytes);
    char* const end = rules.lines.Write(start, *x, *y, *z, what, colour, gap);
    if (what == PointLines::Colour::kGap) batch.gap = static_cast<std::size_t>(gap - batch.commands.data());
    batch.size = static_cast<std::size_t>(end - batch.commands.data());
    const std::array<double, 3> point{*x, *y, *z};
    if (summary.points++ == 0) summary.least = summary.greatest = point;
    for (std::size_t axis = 0; axis < 3; ++axis) {
      summary.least[axis] = std::min(summary.least[axis], point[axis]);
      summary.greatest[axis] = std::max(summary.greatest[axis], point[axis]);
    }
  }
}

BatchWorkers::BatchWorkers(const PointRules& rules, std::size_t threads) : rules_(rules) {
  // Next composes whatever no worker takes, so a thread the system refuses
  // costs speed, not the run.
  try {
    for (std::size_t i = 0; i < threads; ++i) threads_.emplace_back([this] { Work(); });
  } catch (const std::system_error&) {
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
  entry.done = true;
  // Entries leave only from the front, once done: this one is still there.
  if (&entry == &entries_.front()) front_done_.notify_one();
}

}  // namespace ptconv
