// Hands out the lines of a coordinate file for the text rules
// (text_rules.h) to read on any thread.
#pragma once

#include <memory>

#include "convert/read/point_reader.h"
#include "system/files.h"

namespace ptconv {

// A reader of the lines of `file`, which must outlive it, cut by the line
// reader's rules (line_reader.h); a UTF-16 file's lines become UTF-8 with
// ReadSettings::names, else ASCII (LineReader::Utf16).
//
// ReadRecords gives whole lines, each with its line end, in `records`,
// which is empty when given: first the
// ReadSettings::header_lines lines of the header, cut here, each counted in
// Records(), up to `max_points` lines and `max_bytes` bytes of them (their
// line ends not counted); then blocks of the lines after them, of at most
// `max_bytes` bytes and `max_points` lines, or one line longer than
// `max_bytes` (LineReader::NextBlock), which CutLines cuts where they are
// read and Records() does not count. After a block that reaches the end of
// the data (the file's, or a Ctrl-Z where a line begins), AtEnd() is true.
// Room for a whole block is taken before it is read, where running out of
// memory throws std::bad_alloc; a line too long to hold gives kTooLong, the
// lines before it in the same call given. A failed read is kReadFailed with
// the file's Error(); a stop (ReadSettings::stopped) is kStopped.
// MostPoints is the lines of the header given, or of a block `max_points`. The
// records read is all it gives: Decoder() is nullptr, Read gives nothing,
// and it says nothing in the summary.
std::unique_ptr<PointReader> MakeTextReader(InputFile& file, const ReadSettings& settings);

}  // namespace ptconv
