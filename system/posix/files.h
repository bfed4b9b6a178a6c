// The file seam over POSIX.
#pragma once

#include "system/files.h"

namespace ptconv {

// The operating system's files. Sharing is kept with advisory locks (flock
// and open-file-description locks), which other programs honour too.
//
// An output is written into a hidden file of its own beside the path's file
// (".NAME.ptconv-XXXXXX", NAME shortened at a character's start where the
// name would be too long; through symbolic links, beside their target) and
// renamed onto it by Commit, so that even a killed program never leaves a
// cut-off file at the path; a file with several names is parted from the
// others, which keep the old contents. The system follows the links as it
// opens the path; a link that another user put in a sticky folder everyone
// may write, owned neither by the caller nor by the folder's owner, is
// refused even where the system would follow it. The hidden file is created
// readable by its owner alone and then takes the owner, group, extended
// attributes (access control lists included) and mode of the file it
// replaces, a set-ID bit only with the owner or group it goes with. It is
// created, renamed and removed relative to the folder opened at the start,
// whatever is renamed meanwhile, and locked (flock) for the life of the run:
// creating an output removes the hidden files of the same output whose lock
// nobody holds, left by killed runs. Written in place instead: a name that
// stands for an open descriptor of this process (/dev/stdout, /dev/fd/N,
// /proc/self/fd/N), written where it stands as standard output is; anything
// that is no regular file (devices, pipes); and a writable file in a folder
// that takes no new file, emptied when the run fails. Nothing is forced to
// the disk: as with cp, that is the system's business.
class PosixFileSystem final : public FileSystem {
 public:
  Opened<InputFile> OpenRead(const std::string& path) override;
  Opened<OutputFile> CreateWrite(const std::string& path) override;
  PathLookup Examine(const std::string& path) override;
};

}  // namespace ptconv
