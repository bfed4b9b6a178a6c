// Files with the sharing rules a conversion relies on, behind an interface so
// that tests can inject faults. Nothing here throws but std::bad_alloc
// where memory runs out: failures are results, and each carries the
// system's own words for its cause.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

namespace ptconv {

class InputFile {
 public:
  virtual ~InputFile() = default;
  // Reads up to buffer.size() bytes; returns how many (0 at the end of the
  // file), or -1 when the read failed.
  virtual std::ptrdiff_t Read(std::span<char> buffer) = 0;
  // Goes back to the file's first byte, so that it can be read once more;
  // returns false when the file cannot go back (a pipe, a terminal).
  virtual bool Rewind() = 0;
  // Releases the file, also when it reports failure; returns false on failure.
  virtual bool Close() = 0;
  // Why the last Read, Rewind or Close failed, in the system's words.
  virtual std::string Error() const = 0;
};

// An output is written aside and appears at its path whole, or not at all:
// what the path held stays there untouched until Commit.
class OutputFile {
 public:
  // Without a Commit, what was written is discarded.
  virtual ~OutputFile() = default;
  // Writes all of `bytes`; returns false when that failed.
  virtual bool Write(std::span<const char> bytes) = 0;
  // Closes the file and puts what was written at the path, replacing what
  // was there. Returns false when that failed; nothing written is at the path
  // then, and Discard cleans up.
  virtual bool Commit() = 0;
  // Closes the file, also when that fails, and removes what was written.
  // Unless committed, the file that the path held when the output was
  // created goes too, so that a failed conversion leaves nothing at the path
  // (a file put there by someone else meanwhile, a device and standard
  // output stay). Returns false when something could not be removed.
  virtual bool Discard() = 0;
  // Why the last Write, Commit or Discard failed, in the system's words.
  virtual std::string Error() const = 0;
  // How many temporary files that earlier runs into the same output left
  // behind (killed before they could clean up) went when this output was
  // created; 0 where a file system leaves none.
  virtual std::uint64_t LeftoversRemoved() const { return 0; }
};

// What a path names, links followed.
enum class PathKind {
  kNothing,  // nothing, or nothing this program may see
  kFolder,
  kRegularFile,
  kStream,  // a device, a pipe (FIFO) or a socket: its reading may wait for another program
};

// What tells a file apart from every other one open at the same time: its
// file system's device and its number there. Two names, or a name and
// standard input, with the same identity are one file, which a stream (a
// pipe, a terminal) gives only once.
struct FileIdentity {
  std::uint64_t device;
  std::uint64_t number;
  friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

struct PathLookup {
  PathKind kind;
  std::string reason;                      // for kNothing, the system's words for why
  std::optional<FileIdentity> identity{};  // unless kNothing, where the system tells it (Linux)
};

// A file that was opened, or the reason why it could not be.
template <typename File>
struct Opened {
  std::unique_ptr<File> file;  // null when the open failed
  std::string error;           // then the system's words for why
};

class FileSystem {
 public:
  virtual ~FileSystem() = default;
  // Opens an existing file for reading; while it is open, others may only
  // read it.
  virtual Opened<InputFile> OpenRead(const std::string& path) = 0;
  // Prepares the output at `path`; while it is open, others may only read
  // the file at the path. Fails, and leaves everything as it was, when the
  // folder is missing or cannot be written, when the file is read-only (no
  // write permission bit at all, whoever asks), when another program holds
  // it locked, or when it is a file that is open for reading here.
  virtual Opened<OutputFile> CreateWrite(const std::string& path) = 0;
  // What `path` names, following links.
  virtual PathLookup Examine(const std::string& path) = 0;
};

// The operating system's files (PosixFileSystem or Win32FileSystem).
std::unique_ptr<FileSystem> MakeSystemFileSystem();

// The process's standard input and output as files: shared with nothing
// else, and never truncated or removed. Standard output fails when it is the
// file a conversion reads.
Opened<InputFile> OpenStandardInput();
Opened<OutputFile> OpenStandardOutput();
// The identity of what standard input reads, where the system tells it
// (Linux; never on Windows).
std::optional<FileIdentity> StandardInputIdentity();

}  // namespace ptconv
