// The file seam over Win32.
#pragma once

#include "system/files.h"

namespace ptconv {

// The system's files, opened with CreateFileW and its share modes: while a
// run has a file open, others may only read it, so that an output that is
// the input (by any spelling: case, '/' for '\', a relative path, a short
// name) fails with a sharing violation before anything changes. A file with
// the read-only attribute is refused as output, whoever asks. Paths are
// UTF-8 and of any length.
//
// An output is written into a hidden file of its own beside the path's file
// (".NAME.ptconv-XXXXXX", NAME shortened where the name would be longer than
// 255 characters; through a symbolic link, beside its target) and put in its
// place by Commit, so that even a killed program never leaves a cut-off file
// at the path; a file with several names is parted from the others, which
// keep the old contents. A file at the path is replaced by ReplaceFileW,
// which keeps its access control list, attributes and alternate streams
// where the file system has them; a read-only one fails the Commit. Where
// there is none, or the replacement is refused for another reason than
// access, the file is moved there (MoveFileExW). The new file shows (not
// hidden) once whole, hidden only where the old one was. The hidden file is
// shared with nothing while a run writes it: creating an output deletes the
// hidden files of the same output that nobody holds open, left by killed
// runs. Devices (NUL) are written in place. What a failed run removes, it
// removes through its own open handle, so a file that someone put at the
// path meanwhile stays. Nothing is forced to the disk.
class Win32FileSystem final : public FileSystem {
 public:
  Opened<InputFile> OpenRead(const std::string& path) override;
  Opened<OutputFile> CreateWrite(const std::string& path) override;
  PathLookup Examine(const std::string& path) override;
};

}  // namespace ptconv
