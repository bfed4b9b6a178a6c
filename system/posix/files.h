// The file seam over POSIX.
#pragma once

#include "system/files.h"

namespace ptconv {

// The operating system's files. Sharing is kept with advisory locks (flock
// and open-file-description locks), which other programs honour too.
//
// An output is written into a hidden file of its own beside the path's file
// (".NAME.ptconv-XXXXXX"; through a symbolic link, beside its target) and
// renamed onto it by Commit, so that even a killed program never leaves a
// cut-off file at the path. The new file takes the permission bits, and
// where it may the owner and group, of the file it replaces. Written in
// place instead: a file with more than one name (a rename would part it
// from the others), and anything that is no regular file (devices, pipes).
// Nothing is forced to the disk: as with cp, that is the system's business.
class PosixFileSystem final : public FileSystem {
 public:
  Opened<InputFile> OpenRead(const std::string& path) override;
  Opened<OutputFile> CreateWrite(const std::string& path) override;
  bool Exists(const std::string& path) override;
};

}  // namespace ptconv
