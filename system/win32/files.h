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
// An output is written into a file of its own beside the path's file
// (".NAME.ptconv-XXXXXX"; through a symbolic link, beside its target) and
// moved onto it by Commit (MoveFileExW, replacing), so that even a killed
// program never leaves a cut-off file at the path. Written in place instead:
// a file with more than one name, and devices (NUL). What a failed run
// removes, it removes through its own open handle, so a file that someone
// put at the path meanwhile stays. Nothing is forced to the disk.
class Win32FileSystem final : public FileSystem {
 public:
  Opened<InputFile> OpenRead(const std::string& path) override;
  Opened<OutputFile> CreateWrite(const std::string& path) override;
  bool Exists(const std::string& path) override;
};

}  // namespace ptconv
