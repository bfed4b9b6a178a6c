// The first reading of a point file for its colours, as a reader reports it
// through its progress callback: shared by the readers that make one.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "convert/read/point_reader.h"

namespace ptconv::testing {

// Reads, to its end, a file of 2500 coloured points with the reader that
// `make` makes with the callback given, which asks to stop at `stop_at`
// records (0: never), and checks that the colour pass reported every 1000th
// record up to the stop, that a stop gives kStopped and no point, and that
// no stop gives every point.
inline void CheckColourPassOf2500Points(const std::function<std::unique_ptr<PointReader>(ScanProgress)>& make,
                                        std::uint64_t stop_at, const std::string& what) {
  using Result = PointReader::Result;
  std::vector<std::uint64_t> reported;
  const std::unique_ptr<PointReader> reader = make([&](std::uint64_t records) {
    reported.push_back(records);
    return records == stop_at;
  });
  std::vector<SourcePoint> points;
  Result result;
  while ((result = reader->Read(points, 4096)) == Result::kPoints) {}
  const std::vector<std::uint64_t> expected =
      stop_at == 1000 ? std::vector<std::uint64_t>{1000} : std::vector<std::uint64_t>{1000, 2000};
  EXPECT_EQ(reported, expected) << what;
  EXPECT_EQ(result, stop_at == 0 ? Result::kEnd : Result::kStopped) << what;
  EXPECT_EQ(points.size(), stop_at == 0 ? 2500u : 0u) << what;
  EXPECT_EQ(reader->Error(), "") << what;
}

}  // namespace ptconv::testing
