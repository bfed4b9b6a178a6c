// The points of a SIMA survey file (.sim): Shift_JIS text (UTF-8 or UTF-16
// at times), one record a line, its fields cut at commas, its type first
// (G00, Z00, A00, A01, A99, D00, B01, D99 and others).
#pragma once

#include <cstddef>
#include <memory>

#include "convert/read/point_reader.h"
#include "system/files.h"

namespace ptconv {

// A reader of the points of `file`, which must outlive it. Lines are cut by
// the line reader's rules (CR LF, LF or CR; Ctrl-Z; byte-order marks); the
// text is Shift_JIS or UTF-8 as it is, and a file with a UTF-16 byte-order
// mark is read as UTF-8 (LineReader::Utf16::kUtf8), so that no character of
// a name is lost. Blank lines are passed over as any record other than A01.
//
// Each A01 record (point number, point name, X, Y, Z) wherever it stands is
// a point: x is the record's X (the northing), y its Y (the easting), z its
// Z, in the file's order and units; the colour is kNoColour and the record
// is the line's number, from 1. Fields are cut at commas only, so names may
// hold blanks; fields after Z are ignored. Blanks (space, TAB) around a
// number are dropped and the rest is read exactly by ReadReal. Other records
// are passed over. Records() counts lines. ReadNamed gives each point's
// name too: its record's 点名 without the blanks around it, the file's bytes
// (Shift_JIS, or UTF-8).
//
// An A01 record is passed over and counted, with its first line, when it
// has fewer than five fields (no Y); else when its X or Y is empty or no
// number, or its Z is there but no number; else when its Z is empty, blank
// or missing. A number beyond the double range in X, Y or Z fails the read
// with kBadFormat ("SIMA: line 12: X lies beyond the range of a double"),
// whatever else the record holds. A failed read of the file is kReadFailed
// with the file's Error(). A call that fails appends no point.
//
// Read is asked for a `max` of at least 1. ReadRecords gives the points of
// Read, `max_points` of them, and with `names` their names as ReadNamed
// does; `max_bytes` bounds nothing.
std::unique_ptr<PointReader> MakeSimaReader(InputFile& file, bool names = false);

namespace detail {
// The same reader with a line reader of `block_size` bytes a block: small
// blocks put many lines across block boundaries, and cost a fuzzing run no
// large allocation per input.
std::unique_ptr<PointReader> MakeSimaReader(InputFile& file, std::size_t block_size);
}  // namespace detail

}  // namespace ptconv
