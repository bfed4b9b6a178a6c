/*
 * PointRecords packs points into bytes and unpacks them again. Without names, the bytes are the
 * SourcePoint values end to end. With names, each record is a SourcePoint, then a uint32 length,
 * then that many name bytes. Append writes that form, and Decode reads it back in the same order.
 */
#include "convert/read/point_reader.h"

#include <cstring>

namespace ptconv {

void PointRecords::Append(std::span<const SourcePoint> points, const PointNames* names,
                          std::vector<char>& records) const {
  if (!named_) {
    const char* const bytes = reinterpret_cast<const char*>(points.data());
    records.insert(records.end(), bytes, bytes + points.size_bytes());
    return;
  }
  const std::size_t start = records.size();
  // The names of these points are the last ones in `names`: with 10 names and 3 points, they are
  // names 7, 8 and 9.
  const std::size_t first_name = names->Size() - points.size();
  // The whole size is summed first so that `records` is resized once; 2 points named "ab" and ""
  // take 2 × (sizeof(SourcePoint) + 4) + 2 bytes.
  std::size_t size = points.size() * (sizeof(SourcePoint) + sizeof(std::uint32_t));
  for (std::size_t index = 0; index < points.size(); ++index) size += names->Name(first_name + index).size();
  records.resize(start + size);
  char* out = records.data() + start;
  for (std::size_t index = 0; index < points.size(); ++index) {
    const std::string_view name = names->Name(first_name + index);
    const auto length = static_cast<std::uint32_t>(name.size());
    std::memcpy(out, &points[index], sizeof(SourcePoint));
    std::memcpy(out + sizeof(SourcePoint), &length, sizeof length);
    // An empty name writes only its length.
    if (length != 0) std::memcpy(out + sizeof(SourcePoint) + sizeof length, name.data(), name.size());
    out += sizeof(SourcePoint) + sizeof length + name.size();
  }
}

std::optional<std::string> PointRecords::Decode(std::span<const char> records, std::uint64_t first,
                                                std::vector<SourcePoint>& points, PointNames* names,
                                                const Abandon& abandon) const {
  static_cast<void>(first);
  static_cast<void>(abandon);  // copying takes no time to speak of
  if (!named_) {
    // A batch of no records has no bytes to copy, nor perhaps room.
    const std::size_t count = records.size() / sizeof(SourcePoint);
    if (count == 0) return std::nullopt;
    const std::size_t start = points.size();
    points.resize(start + count);
    std::memcpy(points.data() + start, records.data(), count * sizeof(SourcePoint));
    return std::nullopt;
  }
  // Named records differ in length, so they are walked one at a time. A name's bytes are passed
  // over even when `names` is null.
  for (std::size_t at = 0; at < records.size();) {
    SourcePoint& point = points.emplace_back();
    std::uint32_t length = 0;
    std::memcpy(&point, records.data() + at, sizeof point);
    std::memcpy(&length, records.data() + at + sizeof point, sizeof length);
    at += sizeof point + sizeof length;
    if (names != nullptr) names->Add({records.data() + at, length});
    at += length;
  }
  return std::nullopt;
}

}  // namespace ptconv
