// What the run takes the records of an input through (input_kind.h): each
// reader hands out its records, and its decoder turns them into points on
// any thread; the run does the rest (filters, thinning, scaling, the
// commands, progress, failures and clean-up). Lines of text are the records
// of the text rules (text_rules.h), which compose them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "convert/point.h"

namespace ptconv {

// Records a reader passed over for what they hold (a survey record without
// its height, say): how many, and what the reader says of them, in English,
// a line each. A user hears of these without asking.
struct SkippedRecords {
  std::uint64_t count = 0;
  std::vector<std::string> lines;
};

// How many of the points read are of one class (a LAS record's
// classification).
struct ClassCount {
  std::uint8_t code;
  std::uint64_t points;
  friend bool operator==(const ClassCount&, const ClassCount&) = default;
};

// How often a reader reports a reading of the file that gives no points:
// after every this many records.
inline constexpr std::uint64_t kRecordsPerProgress = 1000;

// What a reader calls while it reads all the records before it can give
// any point (the first reading for the colours of a LAS or PLY file): after
// every kRecordsPerProgress-th record, with the records read in that reading
// so far. It may let the window's messages through; true asks the reader to
// stop, and Read then gives kStopped.
using ScanProgress = std::function<bool(std::uint64_t records)>;

// What a long decoding asks, from the thread that decodes, after every
// 1024 or so records: true gives the decoding up, its points no longer
// wanted (a stop). Empty: never.
using Abandon = std::function<bool()>;

// What the run tells a reader it makes (InputKind::make).
struct ReadSettings {
  // Called while it reads all the records before it can give any point.
  ScanProgress colours_read;
  // Asked while a line longer than a block is read: true stops the reading
  // (LineReader).
  std::function<bool()> stopped;
  // The lines of a text file's header, passed over (--skip-lines).
  std::uint64_t header_lines = 0;
  // Names are read, for a drawing that writes them: a UTF-16 file's lines
  // become UTF-8 (LineReader::Utf16::kUtf8), and each point's name is given.
  bool names = false;
};

// The second stage of a reader whose records are read whole on one thread
// (PointReader::ReadRecords) and turned into points on any.
class RecordDecoder {
 public:
  // Appends to `points` the points of `records` (none, perhaps), the bytes
  // of one call of ReadRecords (whole records end to end, or a reader's own
  // form of them, such as a compressed chunk), the first of them the file's
  // record `first` (from 1), in their order; and with `names` (a reader
  // made to read names, ReadSettings::names) each point's name, one a point.
  // Where only the decoding finds the records damaged, the points before
  // the damage are appended and what is wrong is returned, as Error() would
  // say it. Throws nothing but std::bad_alloc. Several threads may call it
  // at once, each on records ReadRecords gave before. A long decoding (a
  // compressed chunk) asks `abandon` as it goes, and where that says true,
  // ends with only some of the points appended, what it says then to be
  // dropped.
  virtual std::optional<std::string> Decode(std::span<const char> records, std::uint64_t first,
                                            std::vector<SourcePoint>& points, PointNames* names,
                                            const Abandon& abandon) const = 0;

 protected:
  ~RecordDecoder() = default;
};

class PointReader {
 public:
  enum class Result {
    kPoints,      // points were appended
    kEnd,         // no more points: nothing was appended
    kReadFailed,  // the file could not be read (Error: the system's words)
    kBadFormat,   // the file is not what its format says (Error: what is wrong)
    kStopped,     // its ScanProgress (or ReadSettings::stopped) asked to stop (Error: empty)
    kTooLong,     // a line too long to hold in memory follows the records given (Error: empty)
  };

  virtual ~PointReader() = default;

  // Appends the next points of the file to `points`, at most `max` of them,
  // in the file's order; the first call reads the header. Throws nothing but
  // std::bad_alloc. After kEnd, kReadFailed, kBadFormat or kStopped it is
  // not called again. A reader of lines of text gives no points by it: the
  // text rules read its records.
  virtual Result Read(std::vector<SourcePoint>& points, std::size_t max) {
    static_cast<void>(points);
    static_cast<void>(max);
    return Result::kEnd;
  }

  // As Read, with the same results and failures, and appends each point's
  // name to `names`, one a point (empty for one without), as many as it
  // appends points. Called only for a kind whose points carry names
  // (InputKind::names), in place of Read: a reader is read by one of the two.
  virtual Result ReadNamed(std::vector<SourcePoint>& points, PointNames& names, std::size_t max) {
    static_cast<void>(points);
    static_cast<void>(names);
    static_cast<void>(max);
    return Result::kEnd;
  }

  // The records read so far, the skipped ones included: points, or lines for
  // a text format. Progress and the completion status count these.
  virtual std::uint64_t Records() const = 0;

  // After kReadFailed, the system's words; after kBadFormat, what is wrong,
  // in English, without the file's path (for example "LAS: the file ends
  // after point 1000 of 2000").
  virtual std::string Error() const = 0;

  // What the summary says of this input besides the counts of the run and
  // the records skipped, in English, a line each (for example how colours
  // were read).
  virtual std::vector<std::string> SummaryLines() const = 0;

  // The records passed over so far; a format whose every record is a point
  // passes over none.
  virtual SkippedRecords Skipped() const { return {}; }

  // What turns the bytes that ReadRecords gives into points, on any
  // thread, valid as long as the reader; nullptr for lines of text, which
  // the text rules compose.
  virtual const RecordDecoder* Decoder() const = 0;

  // As Read, with the same results, failures and Records(), but appends
  // the bytes of the next whole records to `records`, for Decoder() to turn
  // into points: those of at most `max_points` points, and at least one
  // record while records remain; each reader says how `max_bytes` bounds
  // them further. Where a call gives records and finds a failure after
  // them, or the end, the records are those before it. Throws nothing but
  // std::bad_alloc. The run reads every reader by this alone.
  virtual Result ReadRecords(std::vector<char>& records, std::size_t max_bytes, std::size_t max_points) = 0;

  // The most points that `records` records, those the last ReadRecords
  // gave, decode into, which the drawing's numbering of points makes room
  // for: one a record unless the reader says otherwise.
  virtual std::uint64_t MostPoints(std::uint64_t records) const { return records; }

  // Whether every record has been given: the next ReadRecords gives kEnd.
  // A reader that learns it only by trying says false.
  virtual bool AtEnd() const { return false; }
};

// The records of a reader that turns its records into points where it
// reads them (Read, ReadNamed): the points themselves, and with `named`
// their names.
class PointRecords final : public RecordDecoder {
 public:
  explicit PointRecords(bool named) : named_(named) {}
  bool Named() const { return named_; }

  // Appends `points`, the last points.size() of `names` their names (with
  // `named`, else nullptr), to `records`.
  void Append(std::span<const SourcePoint> points, const PointNames* names, std::vector<char>& records) const;
  // Gives back the points as they were appended, their names where asked
  // for; `first` is that of the first point, which keeps its own.
  std::optional<std::string> Decode(std::span<const char> records, std::uint64_t first,
                                    std::vector<SourcePoint>& points, PointNames* names,
                                    const Abandon& abandon) const override;

 private:
  bool named_;
};

}  // namespace ptconv
