// Files with the sharing rules a conversion relies on, behind an interface so
// that tests can inject faults. Nothing here throws: failures are results.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

namespace ptconv {

// Which file a path named when it was opened: device and inode.
struct FileId {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  friend bool operator==(const FileId&, const FileId&) = default;
};

class InputFile {
 public:
  virtual ~InputFile() = default;
  // Reads up to buffer.size() bytes; returns how many (0 at the end of the
  // file), or -1 when the read failed.
  virtual std::ptrdiff_t Read(std::span<char> buffer) = 0;
  // Releases the file, also when it reports failure; returns false on failure.
  virtual bool Close() = 0;
};

class OutputFile {
 public:
  virtual ~OutputFile() = default;
  // Writes all of `bytes`; returns false when that failed.
  virtual bool Write(std::span<const char> bytes) = 0;
  // Releases the file, also when it reports failure; returns false on failure
  // (data not yet on the disk may be lost then).
  virtual bool Close() = 0;
  virtual FileId Id() const = 0;
};

class FileSystem {
 public:
  virtual ~FileSystem() = default;
  // Opens an existing file for reading; while it is open, others may only
  // read it. Returns null on failure.
  virtual std::unique_ptr<InputFile> OpenRead(const std::string& path) = 0;
  // Creates the file, or truncates an existing one to zero length; while it
  // is open, others may only read it. Fails (null) and leaves everything as
  // it was when the folder is missing, when the file is read-only (no write
  // permission bit at all, whoever asks), when another program holds it
  // locked, or when it is a file that is open for reading here.
  virtual std::unique_ptr<OutputFile> CreateWrite(const std::string& path) = 0;
  // Deletes the file at `path` only while it is still the file `id`, so that
  // a file put in its place is never removed; only a regular file is ever
  // deleted. Returns false when nothing was deleted.
  virtual bool Delete(const std::string& path, FileId id) = 0;
  // Whether `path`, following links, names a file that is not a folder.
  virtual bool Exists(const std::string& path) = 0;
  // Whether `path`, following links, still names the file `id`: a file
  // written to after it was removed (with its folder, say) is lost.
  virtual bool Names(const std::string& path, FileId id) = 0;
};

// The operating system's files. Sharing is kept with advisory locks (flock
// and open-file-description locks), which other programs honour too.
class PosixFileSystem final : public FileSystem {
 public:
  std::unique_ptr<InputFile> OpenRead(const std::string& path) override;
  std::unique_ptr<OutputFile> CreateWrite(const std::string& path) override;
  bool Delete(const std::string& path, FileId id) override;
  bool Exists(const std::string& path) override;
  bool Names(const std::string& path, FileId id) override;
};

// The process's standard output as an output file: shared with nothing,
// never truncated, and never deleted. Fails when standard output is the
// file a conversion reads.
std::unique_ptr<OutputFile> OpenStandardOutput();

}  // namespace ptconv
