#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>

#include "system/posix/files.h"

namespace ptconv {
namespace {

constexpr std::string_view kInputLocked = "locked by another program";
constexpr std::string_view kOutputLocked = "in use by another program, or it is the input file";

std::string SystemError(int code) { return std::strerror(code); }

struct FileId {
  dev_t device;
  ino_t inode;
  friend bool operator==(const FileId&, const FileId&) = default;
};

FileId IdOf(const struct stat& status) { return {status.st_dev, status.st_ino}; }

// Whether `path` names the regular file `id` (not following a final link).
bool Names(const std::string& path, FileId id) {
  struct stat status {};
  return lstat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode) && IdOf(status) == id;
}

// Both kinds of advisory lock, so that programs using either see the file as
// taken: flock locks conflict even between two descriptors of this process
// (which is how an output that names the input is refused), and
// open-file-description locks conflict with other programs' fcntl locks.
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

void Unlock(int fd) {
  struct flock range {};
  range.l_type = F_UNLCK;
  range.l_whence = SEEK_SET;
  fcntl(fd, F_OFD_SETLK, &range);
  flock(fd, LOCK_UN);
}

// Closes `fd` and sets it to -1; false when close reported an error. Linux
// releases the descriptor even then; retrying could close a descriptor that
// another thread has since been given.
bool CloseDescriptor(int& fd) {
  if (fd < 0) return true;
  const bool closed = close(fd) == 0;
  fd = -1;
  return closed;
}

// The file that writing to `path` would reach: symbolic links at its end are
// followed, also to a target that does not exist yet.
std::optional<std::string> FollowLinks(std::string path) {
  for (int depth = 0; depth < 40; ++depth) {
    struct stat status {};
    if (lstat(path.c_str(), &status) != 0 || !S_ISLNK(status.st_mode)) return path;
    std::string target(static_cast<std::size_t>(status.st_size) + 1, '\0');
    const ssize_t size = readlink(path.c_str(), target.data(), target.size());
    if (size < 0 || static_cast<std::size_t>(size) >= target.size()) return std::nullopt;
    target.resize(static_cast<std::size_t>(size));
    const std::size_t slash = path.rfind('/');
    path = target.starts_with('/') || slash == std::string::npos ? target : path.substr(0, slash + 1) + target;
  }
  errno = ELOOP;
  return std::nullopt;
}

// A hidden name beside `path` that no file has yet, opened for writing.
int CreateTemporaryBeside(const std::string& path, std::string& temporary) {
  static constexpr char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  const std::size_t slash = path.rfind('/');
  const std::string folder = slash == std::string::npos ? "" : path.substr(0, slash + 1);
  const std::string name = path.substr(slash == std::string::npos ? 0 : slash + 1);
  for (int attempt = 0; attempt < 100; ++attempt) {
    unsigned char random[6];
    if (getrandom(random, sizeof random, 0) != static_cast<ssize_t>(sizeof random)) return -1;
    temporary = folder + "." + name + ".ptconv-";
    for (const unsigned char byte : random) temporary += kLetters[byte % (sizeof kLetters - 1)];
    const int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;
}

class PosixInputFile final : public InputFile {
 public:
  // `unlock_on_close`: the open file may be shared with the program that
  // started this one, which would otherwise keep the locks.
  // The file is read from where it stands: standard input may have been
  // read into by the program that started this one.
  PosixInputFile(int fd, bool unlock_on_close)
      : fd_(fd), unlock_on_close_(unlock_on_close), start_(lseek(fd, 0, SEEK_CUR)) {}
  ~PosixInputFile() override { Close(); }

  std::ptrdiff_t Read(std::span<char> buffer) override {
    for (;;) {
      const ssize_t count = read(fd_, buffer.data(), buffer.size());
      if (count >= 0) return count;
      if (errno != EINTR) {
        error_ = SystemError(errno);
        return -1;
      }
    }
  }

  bool Rewind() override {
    // A pipe or a terminal had no place to go back to.
    if (start_ >= 0 && lseek(fd_, start_, SEEK_SET) == start_) return true;
    error_ = SystemError(start_ >= 0 ? errno : ESPIPE);
    return false;
  }

  bool Close() override {
    if (unlock_on_close_ && fd_ >= 0) Unlock(fd_);
    if (CloseDescriptor(fd_)) return true;
    error_ = SystemError(errno);
    return false;
  }

  std::string Error() const override { return error_; }

 private:
  int fd_;
  bool unlock_on_close_;
  off_t start_;  // where reading began; -1 where the file cannot seek
  std::string error_;
};

class PosixOutputFile final : public OutputFile {
 public:
  // How the output reaches its path.
  enum class Way {
    kRename,         // written into `temporary`, renamed onto `path`
    kInPlace,        // a regular file with several names, truncated and written
    kDevice,         // a device or pipe: written, never removed
    kStandardOutput  // like a device, and its locks go with it
  };

  PosixOutputFile(Way way, int fd, std::string path, std::string temporary, int replaced_fd)
      : way_(way), fd_(fd), path_(std::move(path)), temporary_(std::move(temporary)), replaced_fd_(replaced_fd) {
    struct stat status {};
    if (fstat(fd_, &status) == 0) id_ = IdOf(status);
    if (replaced_fd_ >= 0 && fstat(replaced_fd_, &status) == 0) replaced_id_ = IdOf(status);
  }
  ~PosixOutputFile() override {
    if (!committed_) Discard();
  }

  bool Write(std::span<const char> bytes) override {
    while (!bytes.empty()) {
      const ssize_t count = write(fd_, bytes.data(), bytes.size());
      if (count < 0 && errno == EINTR) continue;
      if (count <= 0) return Fail(count < 0 ? errno : ENOSPC);
      bytes = bytes.subspan(static_cast<std::size_t>(count));
    }
    return true;
  }

  bool Commit() override {
    if (way_ == Way::kStandardOutput) Unlock(fd_);
    if (!CloseDescriptor(fd_)) return Fail(errno);
    switch (way_) {
      case Way::kRename:
        if (rename(temporary_.c_str(), path_.c_str()) != 0) return Fail(errno);
        break;
      case Way::kInPlace:
        // Written to after it was removed (with its folder, say), it is lost.
        if (!Names(path_, id_)) return Fail(ENOENT);
        break;
      case Way::kDevice:
      case Way::kStandardOutput:
        break;
    }
    CloseDescriptor(replaced_fd_);
    committed_ = true;
    return true;
  }

  bool Discard() override {
    if (committed_) return true;
    if (way_ == Way::kStandardOutput) Unlock(fd_);
    CloseDescriptor(fd_);
    bool removed = true;
    // Only files of this run's making go, each while the name still leads to
    // it, so that a file someone put there meanwhile is never removed.
    const auto remove = [&](const std::string& name, FileId id) {
      if (Names(name, id) && unlink(name.c_str()) != 0) removed = Fail(errno);
    };
    if (way_ == Way::kRename) remove(temporary_, id_);
    if (way_ == Way::kInPlace) remove(path_, id_);
    if (replaced_id_) remove(path_, *replaced_id_);
    CloseDescriptor(replaced_fd_);
    committed_ = true;  // nothing is left to do
    return removed;
  }

  std::string Error() const override { return error_; }

 private:
  bool Fail(int code) {
    error_ = SystemError(code);
    return false;
  }

  Way way_;
  int fd_;
  std::string path_;
  std::string temporary_;
  int replaced_fd_;  // the file at the path, held locked until the end
  FileId id_{};
  std::optional<FileId> replaced_id_;
  bool committed_ = false;
  std::string error_;
};

template <typename File>
Opened<File> Refused(std::string error) {
  return {nullptr, std::move(error)};
}

}  // namespace

Opened<InputFile> PosixFileSystem::OpenRead(const std::string& path) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return Refused<InputFile>(SystemError(errno));
  struct stat status {};
  std::string error;
  if (fstat(fd, &status) != 0) {
    error = SystemError(errno);
  } else if (S_ISDIR(status.st_mode)) {
    error = SystemError(EISDIR);
  } else if (S_ISREG(status.st_mode) && !Lock(fd, false)) {
    // Only regular files are locked: devices and pipes such as /dev/null are
    // shared by every program.
    error = kInputLocked;
  }
  if (!error.empty()) {
    CloseDescriptor(fd);
    return Refused<InputFile>(std::move(error));
  }
  return {std::make_unique<PosixInputFile>(fd, false), {}};
}

Opened<OutputFile> PosixFileSystem::CreateWrite(const std::string& path) {
  using Way = PosixOutputFile::Way;
  const std::optional<std::string> target = FollowLinks(path);
  if (!target) return Refused<OutputFile>(SystemError(errno));
  // What the path holds is opened without truncating it, and only once it is
  // known to be writable and free does anything change.
  int existing = open(target->c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
  if (existing < 0 && errno != ENOENT) return Refused<OutputFile>(SystemError(errno));
  struct stat status {};
  if (existing >= 0) {
    std::string error;
    if (fstat(existing, &status) != 0) {
      error = SystemError(errno);
    } else if (!S_ISREG(status.st_mode)) {
      return {std::make_unique<PosixOutputFile>(Way::kDevice, existing, *target, "", -1), {}};
    } else if ((status.st_mode & 0222) == 0) {
      error = SystemError(EACCES);
    } else if (!Lock(existing, true)) {
      error = kOutputLocked;
    } else if (status.st_nlink > 1) {
      if (ftruncate(existing, 0) == 0) {
        return {std::make_unique<PosixOutputFile>(Way::kInPlace, existing, *target, "", -1), {}};
      }
      error = SystemError(errno);
    }
    if (!error.empty()) {
      CloseDescriptor(existing);
      return Refused<OutputFile>(std::move(error));
    }
  }
  std::string temporary;
  const int fd = CreateTemporaryBeside(*target, temporary);
  if (fd < 0) {
    const std::string error = SystemError(errno);
    CloseDescriptor(existing);
    return Refused<OutputFile>(error);
  }
  if (existing >= 0) {
    fchmod(fd, status.st_mode & 07777);
    // Who may give a file away is the system's rule: failing that, the group
    // alone, and failing that too, the new file stays this user's.
    if (fchown(fd, status.st_uid, status.st_gid) != 0) {
      [[maybe_unused]] const int group_kept = fchown(fd, static_cast<uid_t>(-1), status.st_gid);
    }
  }
  Lock(fd, true);
  return {std::make_unique<PosixOutputFile>(Way::kRename, fd, *target, temporary, existing), {}};
}

std::unique_ptr<FileSystem> MakeSystemFileSystem() { return std::make_unique<PosixFileSystem>(); }

bool PosixFileSystem::Exists(const std::string& path) {
  struct stat status {};
  return stat(path.c_str(), &status) == 0 && !S_ISDIR(status.st_mode);
}

Opened<InputFile> OpenStandardInput() {
  struct stat status {};
  if (fstat(STDIN_FILENO, &status) != 0) return Refused<InputFile>(SystemError(errno));
  const bool regular = S_ISREG(status.st_mode);
  if (regular && !Lock(STDIN_FILENO, false)) return Refused<InputFile>(std::string(kInputLocked));
  return {std::make_unique<PosixInputFile>(STDIN_FILENO, regular), {}};
}

Opened<OutputFile> OpenStandardOutput() {
  struct stat status {};
  if (fstat(STDOUT_FILENO, &status) != 0) return Refused<OutputFile>(SystemError(errno));
  if (S_ISREG(status.st_mode) && !Lock(STDOUT_FILENO, true)) return Refused<OutputFile>(std::string(kOutputLocked));
  return {std::make_unique<PosixOutputFile>(PosixOutputFile::Way::kStandardOutput, STDOUT_FILENO, "", "", -1), {}};
}

}  // namespace ptconv
