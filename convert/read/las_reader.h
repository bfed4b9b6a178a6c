// Reads the points of a LAS file: the binary point format of laser scanning,
// versions 1.0 to 1.4, point record formats 0 to 10; and of a LAZ file, a
// LAS file whose points LASzip compressed, of point formats 0 to 3.
#pragma once

#include <memory>

#include "convert/read/point_reader.h"
#include "system/files.h"

namespace ptconv {

// A reader of the LAS file `file`, which is positioned at its first byte and
// must outlive the reader. Nothing is read before the first Read (or
// ReadRecords).
//
// Accepted: the signature "LASF", version 1.0 to 1.4, a header at least as
// long as its version's fields (227 bytes; 235 for 1.3; 375 for 1.4), the
// point data at or after the end of the header, point format 0 to 10 in any
// of these versions (a record's layout follows from its format alone), a
// record length at least that of the format (further bytes of a record are
// passed over), scale factors that are finite and not 0, finite offsets, and
// scale factors and offsets with which every stored value gives a finite
// coordinate. The bytes between the header and the point data (the variable
// length records) are passed over unread, but for LAZ.
//
// LAZ: a point format byte with bit 7 or 6 set marks compressed points (the
// format is then its other bits), which the LASzip record (user ID "laszip
// encoded", record ID 22204) among the variable length records describes.
// Read: its compressors 1 (one chunk) and 2 (chunks of a fixed size, or of
// sizes the chunk table gives), the arithmetic coder, point formats 0 to 3
// with the items POINT10, GPSTIME11 where the format has the time, RGB12
// where it has colour, and BYTE for the bytes beyond the format's, each of
// version 1 or 2 (laz_points.h). The chunk table, where the file has one (its
// offset after the header's point offset, or at the file's end where that
// offset is -1 or 0), is read first, which takes a second reading (a pipe is
// refused once the header is read); it must list the chunks that the
// header's count makes, each with a point or more, their sizes adding up to
// the bytes from the first chunk to the table. A file without one (its
// offset pointing at itself) is read chunk after chunk, its chunks of a
// fixed size. Each chunk's points must take its bytes, or all but one. A
// file with the bit but no LASzip record, or whose record names what is not
// read, is refused with kBadFormat saying which. The colours' first reading
// of a LAZ file ends at the first component above 255; damage further on
// is found in the second. A damaged chunk is refused naming it and the
// point: "LAS: the compressed data of chunk 2 of 3 end within point 1501 of
// 3000", "LAS: chunk 1 of 3 holds more compressed data than its 50000 points
// take (12 bytes are left)"; the points before are given first.
//
// The point count: before 1.4 the header's 32-bit count; in 1.4 the 64-bit
// count, the 32-bit legacy count being 0 (as for point formats 6 to 10, and
// for a count beyond 32 bits) or the same: a legacy count that is neither
// is refused with both, before any point, whether the records fit one of
// them or not: "LAS: the header's two point counts disagree (the 32-bit
// legacy count is 10, the 64-bit count 5)".
//
// A point: X, Y and Z are the record's first three 32-bit integers, each
// taken as `static_cast<double>(stored) * scale + offset`, a rounding after
// the product and one after the sum; `record` is its number from 1; its
// attributes are the record's intensity, return number, number of returns
// and class, as las_record.h reads them for its format (3-bit return fields
// and a 5-bit class in formats 0 to 5, 4-bit fields and a class byte in 6
// to 10). Formats
// 2, 3, 5, 7, 8 and 10 carry red, green and blue: where any component of any
// point of the file exceeds 255, each component's high byte is taken, else
// the component itself, and the colour is red + green * 256 + blue * 65536.
// Deciding that takes a first reading of all the point records, then a
// Rewind and a second reading for the points. The first reading calls
// `progress` (when given) after every kRecordsPerProgress-th record, and
// stops with kStopped when it says so. An input that cannot go back (a pipe)
// fails with kReadFailed once the header's fields are read, before any
// record: the file goes back once before the first reading too. A file of
// no points, and the other formats, which give kNoColour, are read once.
//
// After the announced points, fewer bytes than one record may follow before
// the end of the file, as may anything that lies from the announced start of
// the waveform data (1.3, 1.4; when not 0) or of the first extended variable
// length record (1.4; when there are any) on, where that start lies at or
// after the end of the points. One whole record's worth of bytes or more
// before that is refused: the file holds more points than it says.
//
// Failures: a failed read of `file` is kReadFailed with the file's Error().
// What the file must not be is kBadFormat with a message in English that
// starts with "LAS: ", names no path, and says what is wrong; a file that
// ends before all its points says after which it ends, or within which and
// after how many of its bytes: "LAS: the file ends after point 1000 of
// 2000", "LAS: the file ends before point 1 of 2000", "LAS: the file ends
// within point 1001 of 2000, after 12 of its 20 bytes". Without colours, the
// points before a failure within the points were given by then; with
// colours, the first reading finds it before any point is given.
// Records() counts the points (or records) given so far. SummaryLines() is
// one line of the version, the point format and how colours were taken,
// once they are known, for example "LAS 1.2, point format 2: 8-bit colour, taken as it is".
//
// A call of Read with a `max` of 0 appends nothing, and returns kPoints
// while points remain.
//
// The records decode on any thread (Decoder, ReadRecords, which gives those
// of about `max_bytes`, at most `max_points` of them): the points of a
// record's bytes are those Read gives. A LAZ chunk of up to 131072 points
// that the chunk table lists comes whole from ReadRecords and is decoded
// by Decode, which reports its damage and asks its Abandon after every
// 1024 points; other chunks are decoded as they are read. SummaryLines() has a second line for LAZ: "LAZ, compressor
// version 3.4.3, 12 chunks" (the version of the writer's LASzip).
std::unique_ptr<PointReader> MakeLasReader(InputFile& file, ScanProgress progress = nullptr);

}  // namespace ptconv
