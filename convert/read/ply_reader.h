// Reads the points of a PLY file: the x, y and z of its vertex element, and
// their colour when the file has one.
#pragma once

#include <cstddef>
#include <memory>

#include "convert/read/point_reader.h"
#include "system/files.h"

namespace ptconv {

// A reader of the PLY file `file`, positioned at its first byte; the file
// must outlive the reader.
//
// The header: a "ply" line (the word and any blanks), one "format ascii
// 1.0", "format binary_little_endian 1.0" or "format binary_big_endian 1.0"
// line before any element, "comment" and "obj_info" lines anywhere, elements
// ("element NAME COUNT") with their properties ("property TYPE NAME" or
// "property list COUNTTYPE ITEMTYPE NAME"), and "end_header". The "ply" line
// ends at an LF, a CR LF or a CR alone, and tells how the others end: after
// a CR alone, every line of the header and of ascii data ends at a CR; else
// at an LF, a CR before it dropped in the header. Words are separated by
// spaces or tabs; empty lines are ignored; the header ends within its first
// 65536 bytes. The types are char, uchar, short, ushort, int, uint, float
// and double, or int8, uint8, int16, uint16, int32, uint32, float32 and
// float64; a list's count type is an integer type. An element names each of
// its properties once, and there is one vertex element.
//
// The points: the vertex element's x, y and z, of any scalar type, become a
// point each, whose record is the vertex's number from 1. Binary numbers are
// widened exactly to double; ascii numbers are the decimal value of their
// text, correctly rounded to double whatever the property's type (ReadReal).
// A binary coordinate that is not finite fails the file ("PLY: vertex 2: x
// is not a finite number"), as does an ascii one whose text is no number or
// one beyond the range of a double, quoted ("PLY: vertex 2: y is no number
// (\"0x10\")", "PLY: vertex 2: z lies beyond the range of a double
// (\"1e400\")"). The colour is read when red, green and blue are all uchar
// (0x00BBGGRR of the three) or all ushort: then, when any component of any
// vertex exceeds 255, the high byte of each component is taken, else each
// component as it is; that takes a first reading of the vertices for the
// colours, a Rewind and a second reading. The first reading calls `progress`
// (when given) after every kRecordsPerProgress-th vertex, and stops with
// kStopped when it says so. Otherwise every point has kNoColour, and the
// summary says why. Other properties, lists too, and the elements before the
// vertices are skipped by their declared sizes; the elements after the
// vertices are not read. An ascii element is one line per instance, its
// values separated by spaces, tabs and the one of CR and LF that ends no
// line: a line ending before its last value, or holding more, fails the
// file, as does a value longer than 65536 bytes. An ascii colour or list
// count is a whole number of digits in the range of its type; a binary list
// count is not negative.
//
// Failures: kReadFailed with the file's Error() when a Read of the file
// fails; kReadFailed when the 16-bit colours need a second reading that the
// file cannot give (a pipe), found as soon as the header is read; kBadFormat
// for a file that is not as said here. Messages are in English and begin
// with "PLY: "; a file that ends before the last instance of an element
// says after which instance it ends, or within which ("PLY: the file ends
// after vertex 2 of 3", "PLY: the file ends before vertex 1 of 3", "PLY:
// the file ends within vertex 3 of 3"). The points read before a failure
// are given first, and the failure by the next Read. SummaryLines has one
// line once the header has been read: the encoding, the count of vertices
// and how the colours were read.
//
// ReadRecords gives `max_points` vertices (`max_bytes` bounds nothing):
// binary ones of one size as they are, decoded by Decoder() on any thread,
// which says of a coordinate that is not finite what Read would; others as
// the points Read gives.
std::unique_ptr<PointReader> MakePlyReader(InputFile& file, ScanProgress progress = nullptr);

namespace detail {
// The same reader, holding the file's bytes in a block of `block_size` bytes
// at first (at least 16), so that tests can put the block's ends anywhere.
std::unique_ptr<PointReader> MakePlyReader(InputFile& file, std::size_t block_size, ScanProgress progress = nullptr);
}  // namespace detail

}  // namespace ptconv
