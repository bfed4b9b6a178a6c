#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "platform/files.h"

namespace ptconv {
namespace {

FileId IdOf(const struct stat& status) {
  return {static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino)};
}

// Both kinds of advisory lock, so that programs using either see the file as
// taken: flock locks conflict even between two descriptors of this process
// (which is how an output that names the input is refused), and
// open-file-description locks conflict with other programs' fcntl locks.
// Only regular files are locked: devices and pipes such as /dev/null are
// shared by every program.
bool Lock(int fd, bool exclusive) {
  if (flock(fd, (exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB) != 0) return false;
  struct flock range {};
  range.l_type = exclusive ? F_WRLCK : F_RDLCK;
  range.l_whence = SEEK_SET;
  if (fcntl(fd, F_OFD_SETLK, &range) != 0) {
    flock(fd, LOCK_UN);
    return false;
  }
  return true;
}

bool CloseDescriptor(int fd) {
  // Linux releases the descriptor even when close reports an error; retrying
  // could close a descriptor that another thread has since been given.
  return close(fd) == 0;
}

class PosixInputFile final : public InputFile {
 public:
  explicit PosixInputFile(int fd) : fd_(fd) {}
  ~PosixInputFile() override { Close(); }

  std::ptrdiff_t Read(std::span<char> buffer) override {
    for (;;) {
      const ssize_t count = read(fd_, buffer.data(), buffer.size());
      if (count >= 0 || errno != EINTR) return count;
    }
  }

  bool Close() override {
    if (fd_ < 0) return true;
    const bool closed = CloseDescriptor(fd_);
    fd_ = -1;
    return closed;
  }

 private:
  int fd_;
};

class PosixOutputFile final : public OutputFile {
 public:
  PosixOutputFile(int fd, FileId id, bool unlock_on_close) : fd_(fd), id_(id), unlock_on_close_(unlock_on_close) {}
  ~PosixOutputFile() override { Close(); }

  bool Write(std::span<const char> bytes) override {
    while (!bytes.empty()) {
      const ssize_t count = write(fd_, bytes.data(), bytes.size());
      if (count < 0 && errno == EINTR) continue;
      if (count <= 0) return false;
      bytes = bytes.subspan(static_cast<std::size_t>(count));
    }
    return true;
  }

  bool Close() override {
    if (fd_ < 0) return true;
    if (unlock_on_close_) {
      // The descriptor may be shared with the program that started this one,
      // which would otherwise keep the locks.
      struct flock range {};
      range.l_type = F_UNLCK;
      range.l_whence = SEEK_SET;
      fcntl(fd_, F_OFD_SETLK, &range);
      flock(fd_, LOCK_UN);
    }
    const bool closed = CloseDescriptor(fd_);
    fd_ = -1;
    return closed;
  }

  FileId Id() const override { return id_; }

 private:
  int fd_;
  FileId id_;
  bool unlock_on_close_;
};

}  // namespace

std::unique_ptr<InputFile> PosixFileSystem::OpenRead(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return nullptr;
  struct stat status {};
  if (fstat(fd, &status) != 0 || S_ISDIR(status.st_mode) || (S_ISREG(status.st_mode) && !Lock(fd, false))) {
    CloseDescriptor(fd);
    return nullptr;
  }
  return std::make_unique<PosixInputFile>(fd);
}

std::unique_ptr<OutputFile> PosixFileSystem::CreateWrite(const std::string& path) {
  // The file is truncated only once it is known to be writable and free, so
  // that a refused file keeps its contents.
  bool created = true;
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0 && errno == EEXIST) {
    created = false;
    fd = open(path.c_str(), O_WRONLY | O_CLOEXEC);
  }
  if (fd < 0) return nullptr;
  struct stat status {};
  const bool usable = fstat(fd, &status) == 0 && (created || (status.st_mode & 0222) != 0) &&
                      (!S_ISREG(status.st_mode) || (Lock(fd, true) && ftruncate(fd, 0) == 0));
  if (!usable) {
    if (created) unlink(path.c_str());
    CloseDescriptor(fd);
    return nullptr;
  }
  return std::make_unique<PosixOutputFile>(fd, IdOf(status), false);
}

bool PosixFileSystem::Delete(const std::string& path, FileId id) {
  // Through a link, the file written is the link's target, and that goes.
  // Devices and pipes were written to, never made: they stay.
  std::unique_ptr<char, decltype(&std::free)> target(realpath(path.c_str(), nullptr), &std::free);
  struct stat status {};
  if (target == nullptr || stat(target.get(), &status) != 0 || IdOf(status) != id || !S_ISREG(status.st_mode)) {
    return false;
  }
  return unlink(target.get()) == 0;
}

bool PosixFileSystem::Exists(const std::string& path) {
  struct stat status {};
  return stat(path.c_str(), &status) == 0 && !S_ISDIR(status.st_mode);
}

bool PosixFileSystem::Names(const std::string& path, FileId id) {
  struct stat status {};
  return stat(path.c_str(), &status) == 0 && IdOf(status) == id;
}

std::unique_ptr<OutputFile> OpenStandardOutput() {
  struct stat status {};
  if (fstat(STDOUT_FILENO, &status) != 0) return nullptr;
  const bool regular = S_ISREG(status.st_mode);
  if (regular && !Lock(STDOUT_FILENO, true)) return nullptr;
  return std::make_unique<PosixOutputFile>(STDOUT_FILENO, IdOf(status), regular);
}

}  // namespace ptconv
