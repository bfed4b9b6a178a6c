#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cstring>
#include <new>
#include <optional>
#include <utility>
#include <vector>

#include "system/posix/files.h"
#include "system/stop_signals.h"

namespace ptconv {
namespace {

constexpr std::string_view kInputLocked = "locked by another program";
constexpr std::string_view kOutputLocked = "in use by another program, or it is the input file";
constexpr std::string_view kForeignLink =
    "a symbolic link that another user put in a folder everyone may write: not followed";
constexpr std::string_view kChanged = "it changed while it was opened";
constexpr std::string_view kAccessAcl = "system.posix_acl_access";

// The letters that end a temporary file's name, after its mark.
constexpr std::string_view kLetters = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
constexpr std::string_view kTemporaryMark = ".ptconv-";
constexpr std::size_t kRandomLetters = 6;

std::string SystemError(int code) { return std::strerror(code); }

struct FileId {
  dev_t device;
  ino_t inode;
  friend bool operator==(const FileId&, const FileId&) = default;
};

FileId IdOf(const struct stat& status) { return {status.st_dev, status.st_ino}; }

// Closes `fd` and sets it to -1; false when close reported an error. Linux
// releases the descriptor even then; retrying could close a descriptor that
// another thread has since been given.
bool CloseDescriptor(int& fd) {
  if (fd < 0) return true;
  const bool closed = close(fd) == 0;
  fd = -1;
  return closed;
}

// An open descriptor, closed when it goes.
class Descriptor {
 public:
  Descriptor() = default;
  explicit Descriptor(int fd) : fd_(fd) {}
  Descriptor(Descriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  Descriptor& operator=(Descriptor&& other) noexcept {
    if (this != &other) {
      Close();
      fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
  }
  ~Descriptor() { Close(); }

  int get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }
  // As CloseDescriptor.
  bool Close() { return CloseDescriptor(fd_); }

 private:
  int fd_ = -1;
};

// Whether `name` in the folder `folder` is the regular file `id` (not
// following a final link).
bool Names(int folder, const std::string& name, FileId id) {
  struct stat status {};
  return fstatat(folder, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(status.st_mode) &&
         IdOf(status) == id;
}

// Both kinds of advisory lock, so that programs using either see the file as
// taken: flock locks conflict even between two open files of this process
// (which is how an output that names the input is refused), and
// open-file-description locks conflict with other programs' fcntl locks.
bool Lock(int fd, bool exclusive) {
  if (flock(fd, (exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB) != 0) return false;
  struct flock range {};
  range.l_type = exclusive ? F_WRLCK : F_RDLCK;
  range.l_whence = SEEK_SET;
  if (fcntl(fd, F_OFD_SETLK, &range) != 0) {
    const int code = errno;
    flock(fd, LOCK_UN);
    errno = code;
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

// Where writing to a path leads, found link by link as the system goes.
struct Destination {
  std::string folder{};   // the file's folder, without links
  std::string name{};     // the file's name in it; "" when the path names a folder
  int descriptor = -1;    // when the path names an open descriptor of this process: that one
  std::string refusal{};  // when the path is not to be followed: why
};

// Waits until `fd`, a pipe, a terminal or another stream that may wait for
// another program, is ready for `events` (or failed); false when a stop
// request came first. The request's wake-up ends the wait whenever it comes.
bool ReadyUnlessStopped(int fd, short events) {
  pollfd waits[] = {{fd, events, 0}, {StopSignalDescriptor(), POLLIN, 0}};
  while (StopSignalReceived() == 0) {
    if (poll(waits, 2, -1) >= 0) return StopSignalReceived() == 0;
    if (errno != EINTR) return true;  // the call itself says what is wrong
  }
  return false;
}

bool IsStream(int fd) {
  struct stat status {};
  return fstat(fd, &status) == 0 && !S_ISREG(status.st_mode);
}

bool AllDigits(std::string_view text) {
  return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

// Whether `folder` (without links) lists this process's descriptors:
// /proc/PID/fd, or /proc/PID/task/TID/fd of one of its threads.
bool IsOwnDescriptorFolder(std::string_view folder) {
  const std::string own = "/proc/" + std::to_string(getpid());
  if (!folder.starts_with(own)) return false;
  folder.remove_prefix(own.size());
  if (folder == "/fd") return true;
  if (!folder.starts_with("/task/") || !folder.ends_with("/fd")) return false;
  return AllDigits(folder.substr(6, folder.size() - 9));
}

// Whether the system would refuse to follow the link `status` in `folder`
// when it protects such links (fs.protected_symlinks): a link in a sticky
// folder that everyone may write, owned neither by the caller nor by the
// folder's owner.
bool IsForeignLink(const std::string& folder, const struct stat& status) {
  struct stat folder_status {};
  if (stat(folder.empty() ? "/" : folder.c_str(), &folder_status) != 0) return false;
  const bool shared = (folder_status.st_mode & S_ISVTX) != 0 && (folder_status.st_mode & S_IWOTH) != 0;
  return shared && status.st_uid != geteuid() && status.st_uid != folder_status.st_uid;
}

// Pushes the parts of `path` onto `pending` so that the first comes off
// first; a final '/' becomes a last part "." (it names a folder).
void PushParts(std::string_view path, std::vector<std::string>& pending) {
  std::vector<std::string> parts;
  for (std::size_t start = 0; start <= path.size();) {
    const std::size_t end = std::min(path.find('/', start), path.size());
    if (end > start) parts.emplace_back(path.substr(start, end - start));
    start = end + 1;
  }
  if (path.size() > 1 && path.ends_with('/')) parts.emplace_back(".");
  pending.insert(pending.end(), parts.rbegin(), parts.rend());
}

// Follows the links of `path`, each part in its turn, as opening it would.
Destination Resolve(const std::string& path) {
  std::string resolved;  // without links, "" for the root
  if (!path.starts_with('/')) {
    const std::unique_ptr<char, decltype(&free)> here(getcwd(nullptr, 0), &free);
    if (!here) return {.refusal = SystemError(errno)};  // a current folder that was removed, say
    resolved = std::string_view(here.get()) != "/" ? here.get() : "";
  }
  std::vector<std::string> pending;
  PushParts(path, pending);
  bool folder_named = false;  // the last part was "." or ".."
  for (int links = 0; !pending.empty();) {
    const std::string part = std::move(pending.back());
    pending.pop_back();
    folder_named = part == "." || part == "..";
    if (part == "..") resolved.erase(std::min(resolved.rfind('/'), resolved.size()));
    if (folder_named) continue;
    const std::string next = resolved + "/" + part;
    struct stat status {};
    if (lstat(next.c_str(), &status) != 0 || !S_ISLNK(status.st_mode)) {
      resolved = next;
      continue;
    }
    if (IsForeignLink(resolved, status)) return {.refusal = std::string(kForeignLink)};
    // The system's own links to the open files of this process stand for
    // those open files, whatever they are.
    int descriptor = -1;
    if (pending.empty() && AllDigits(part) && IsOwnDescriptorFolder(resolved) &&
        std::from_chars(part.data(), part.data() + part.size(), descriptor).ptr == part.data() + part.size()) {
      return {.descriptor = descriptor};
    }
    if (++links > 40) return {.refusal = SystemError(ELOOP)};
    // The system's own links tell no size.
    std::string target(std::max<std::size_t>(static_cast<std::size_t>(status.st_size), PATH_MAX), '\0');
    const ssize_t size = readlink(next.c_str(), target.data(), target.size());
    if (size < 0) return {.refusal = SystemError(errno)};
    if (static_cast<std::size_t>(size) == target.size()) return {.refusal = SystemError(ENAMETOOLONG)};
    target.resize(static_cast<std::size_t>(size));
    if (target.starts_with('/')) resolved.clear();
    PushParts(target, pending);
  }
  if (folder_named || resolved.empty()) return {.folder = resolved.empty() ? "/" : resolved};
  const std::size_t slash = resolved.rfind('/');
  return {.folder = slash == 0 ? "/" : resolved.substr(0, slash), .name = resolved.substr(slash + 1)};
}

// The start of the names of the temporary files of the output `name`:
// ".NAME.ptconv-", NAME shortened at a character's start where the whole
// temporary name would be longer than the folder takes.
std::string TemporaryPrefix(int folder, const std::string& name) {
  const long longest = fpathconf(folder, _PC_NAME_MAX);
  const std::size_t fits =
      static_cast<std::size_t>(longest > 0 ? longest : NAME_MAX) - 1 - kTemporaryMark.size() - kRandomLetters;
  std::size_t kept = std::min(name.size(), fits);
  while (kept > 0 && kept < name.size() && (static_cast<unsigned char>(name[kept]) & 0xC0) == 0x80) --kept;
  std::string prefix = ".";
  prefix.append(name, 0, kept).append(kTemporaryMark);
  return prefix;
}

bool IsTemporaryName(std::string_view name, std::string_view prefix) {
  return name.size() == prefix.size() + kRandomLetters && name.starts_with(prefix) &&
         name.find_first_not_of(kLetters, prefix.size()) == std::string_view::npos;
}

// Removes the temporary files starting with `prefix` in `folder` whose lock
// nobody holds: runs killed before they could clean up left them. Returns
// how many went.
std::uint64_t RemoveLeftovers(int folder, const std::string& prefix) {
  const int listed = openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (listed < 0) return 0;  // a folder that may be written but not read
  const auto close_folder = [](DIR* folder_entries) { closedir(folder_entries); };
  const std::unique_ptr<DIR, decltype(close_folder)> entries(fdopendir(listed), close_folder);
  if (!entries) {
    close(listed);
    return 0;
  }
  std::uint64_t removed = 0;
  while (const dirent* entry = readdir(entries.get())) {
    const std::string name = entry->d_name;
    if (!IsTemporaryName(name, prefix)) continue;
    const Descriptor file(openat(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    struct stat status {};
    if (!file || fstat(file.get(), &status) != 0 || !S_ISREG(status.st_mode)) continue;
    // The lock is held until the name is gone, so that a run that has just
    // created the file and not yet locked it sees it go and makes another.
    if (flock(file.get(), LOCK_EX | LOCK_NB) != 0) continue;
    if (Names(folder, name, IdOf(status)) && unlinkat(folder, name.c_str(), 0) == 0) ++removed;
  }
  return removed;
}

// A temporary file of the output, created and locked.
struct Temporary {
  Descriptor fd;
  std::string name;
};

// Creates a temporary file named `prefix` and random letters in `folder`
// with `mode`, and takes its lock for the life of the run; on failure `fd`
// is closed and errno says why.
Temporary CreateTemporary(int folder, const std::string& prefix, mode_t mode) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    unsigned char random[kRandomLetters];
    if (getrandom(random, sizeof random, 0) != static_cast<ssize_t>(sizeof random)) return {};
    Temporary temporary{{}, prefix};
    for (const unsigned char byte : random) temporary.name += kLetters[byte % kLetters.size()];
    temporary.fd =
        Descriptor(openat(folder, temporary.name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
    if (!temporary.fd) {
      if (errno == EEXIST) continue;
      return {};
    }
    // A later run holding the lock is removing it as left behind, or has
    // removed it before the lock was taken: it is given up for another.
    struct stat status {};
    if (fstat(temporary.fd.get(), &status) != 0) return {};
    if (!Lock(temporary.fd.get(), true)) {
      if (errno == EWOULDBLOCK || errno == EAGAIN) continue;
    } else if (!Names(folder, temporary.name, IdOf(status))) {
      continue;
    }
    return temporary;
  }
  errno = EEXIST;
  return {};
}

// Copies the extended attributes of `from` to `to`, access control lists
// included, as far as the file system takes them; an access control list
// that `to` got from its folder but `from` did not have goes.
void CopyExtendedAttributes(int from, int to) {
  std::vector<char> names(static_cast<std::size_t>(std::max<ssize_t>(flistxattr(from, nullptr, 0), 0)));
  const ssize_t listed = names.empty() ? 0 : flistxattr(from, names.data(), names.size());
  bool had_access_acl = false;
  for (std::size_t start = 0; listed > 0 && start < static_cast<std::size_t>(listed);) {
    const std::string name = names.data() + start;
    start += name.size() + 1;
    had_access_acl |= name == kAccessAcl;
    std::vector<char> value(static_cast<std::size_t>(std::max<ssize_t>(fgetxattr(from, name.c_str(), nullptr, 0), 0)));
    const ssize_t size = fgetxattr(from, name.c_str(), value.data(), value.size());
    if (size >= 0) fsetxattr(to, name.c_str(), value.data(), static_cast<std::size_t>(size), 0);
  }
  if (!had_access_acl) fremovexattr(to, std::string(kAccessAcl).c_str());
}

// Gives the new file `fd` the owner, group, extended attributes and mode of
// the file `old` of `status`, in that order: changing the owner clears the
// set-ID bits, and an access control list sets the permission bits. A
// set-user-ID bit is kept only with the owner, a set-group-ID bit only with
// the group, as cp -p does.
void TakeOwnerAndMode(int fd, int old, const struct stat& status) {
  // Who may give a file away is the system's rule: failing that, the group
  // alone, and failing that too, the new file stays this user's.
  const bool owner_kept = fchown(fd, status.st_uid, status.st_gid) == 0;
  const bool group_kept = owner_kept || fchown(fd, static_cast<uid_t>(-1), status.st_gid) == 0;
  CopyExtendedAttributes(old, fd);
  mode_t mode = status.st_mode & 07777;
  if (!owner_kept) mode &= ~static_cast<mode_t>(S_ISUID);
  if (!group_kept) mode &= ~static_cast<mode_t>(S_ISGID);
  fchmod(fd, mode);
}

class PosixInputFile final : public InputFile {
 public:
  // `unlock_on_close`: the open file may be shared with the program that
  // started this one, which would otherwise keep the locks. `lock_holder`:
  // an open file of its own through which the file's locks are held instead,
  // closed with it.
  // The file is read from where it stands: standard input may have been
  // read into by the program that started this one.
  PosixInputFile(int fd, bool unlock_on_close, Descriptor lock_holder = {})
      : fd_(fd),
        unlock_on_close_(unlock_on_close),
        lock_holder_(std::move(lock_holder)),
        stream_(IsStream(fd)),
        start_(lseek(fd, 0, SEEK_CUR)) {}
  ~PosixInputFile() override { Close(); }

  std::ptrdiff_t Read(std::span<char> buffer) override {
    for (;;) {
      if (stream_ && !ReadyUnlessStopped(fd_, POLLIN)) return Fail(EINTR);
      const ssize_t count = read(fd_, buffer.data(), buffer.size());
      if (count >= 0) return count;
      if (errno != EINTR || StopSignalReceived() != 0) return Fail(errno);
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
    lock_holder_.Close();
    if (CloseDescriptor(fd_)) return true;
    error_ = SystemError(errno);
    return false;
  }

  std::string Error() const override { return error_; }

 private:
  std::ptrdiff_t Fail(int code) {
    error_ = SystemError(code);
    return -1;
  }

  int fd_;
  bool unlock_on_close_;
  Descriptor lock_holder_;
  bool stream_;  // a pipe, a terminal or a device: reads may wait for another program
  off_t start_;  // where reading began; -1 where the file cannot seek
  std::string error_;
};

class PosixOutputFile final : public OutputFile {
 public:
  // How the output reaches its path.
  enum class Way {
    kRename,      // written into `temporary`, renamed onto the name
    kInPlace,     // a file in a folder that takes no new file: truncated and written
    kDevice,      // a device or pipe: written, never removed
    kDescriptor,  // an open descriptor (standard output): like a device, and its locks go with it
  };

  // Where the output goes: `name` in the open `folder` (at `folder_path`).
  struct Place {
    Descriptor folder;
    std::string folder_path;
    std::string name;
    std::string temporary;  // the temporary file's name in the folder, for kRename
  };

  // `replaced`: the file at the path, held locked until the end.
  PosixOutputFile(Way way, Descriptor fd, Place place, Descriptor replaced, std::uint64_t leftovers)
      : way_(way), fd_(std::move(fd)), place_(std::move(place)), replaced_(std::move(replaced)), leftovers_(leftovers) {
    struct stat status {};
    if (fstat(fd_.get(), &status) == 0) {
      id_ = IdOf(status);
      stream_ = !S_ISREG(status.st_mode);
    }
    if (replaced_ && fstat(replaced_.get(), &replaced_status_) == 0) replaced_id_ = IdOf(replaced_status_);
  }
  ~PosixOutputFile() override {
    if (!done_) Discard();
  }

  bool Write(std::span<const char> bytes) override {
    while (!bytes.empty()) {
      if (stream_ && !ReadyUnlessStopped(fd_.get(), POLLOUT)) return Fail(EINTR);
      const ssize_t count = write(fd_.get(), bytes.data(), bytes.size());
      if (count < 0 && errno == EINTR && StopSignalReceived() == 0) continue;
      if (count <= 0) return Fail(count < 0 ? errno : ENOSPC);
      bytes = bytes.subspan(static_cast<std::size_t>(count));
    }
    return true;
  }

  bool Commit() override {
    if (way_ == Way::kDescriptor) Unlock(fd_.get());
    // Only now, once it is whole: until then it is its owner's alone, and
    // writing would clear the set-ID bits.
    if (way_ == Way::kRename && replaced_id_) TakeOwnerAndMode(fd_.get(), replaced_.get(), replaced_status_);
    if (!fd_.Close()) return Fail(errno);
    const int folder = place_.folder.get();
    switch (way_) {
      case Way::kRename:
        if (renameat(folder, place_.temporary.c_str(), folder, place_.name.c_str()) != 0) return Fail(errno);
        break;
      case Way::kInPlace:
        // Written to after it was removed (with its folder, say), it is lost.
        if (!Names(folder, place_.name, id_)) return Fail(ENOENT);
        break;
      case Way::kDevice:
      case Way::kDescriptor: break;
    }
    replaced_.Close();
    done_ = true;
    return true;
  }

  bool Discard() override {
    if (done_) return true;
    done_ = true;
    if (way_ == Way::kDescriptor) Unlock(fd_.get());
    bool removed = true;
    // It cannot be removed where its folder takes no new file.
    if (way_ == Way::kInPlace && fd_ && ftruncate(fd_.get(), 0) != 0) removed = Fail(errno);
    fd_.Close();
    // Only files of this run's making go, each while the name still leads to
    // it, so that a file someone put there meanwhile is never removed.
    const int folder = place_.folder.get();
    const auto remove = [&](const std::string& name, FileId id) {
      if (Names(folder, name, id) && unlinkat(folder, name.c_str(), 0) != 0) removed = Fail(errno);
    };
    if (way_ == Way::kRename) remove(place_.temporary, id_);
    if (replaced_id_) remove(place_.name, *replaced_id_);
    replaced_.Close();
    return removed;
  }

  std::string Error() const override { return error_; }

  std::uint64_t LeftoversRemoved() const override { return leftovers_; }

 private:
  bool Fail(int code) {
    error_ = SystemError(code);
    if (way_ == Way::kInPlace) error_ += " (written in place: " + place_.folder_path + " takes no new file)";
    return false;
  }

  Way way_;
  Descriptor fd_;
  Place place_;
  Descriptor replaced_;
  std::uint64_t leftovers_;
  FileId id_{};
  bool stream_ = false;  // a pipe, a terminal or a device: writes may wait for another program
  std::optional<FileId> replaced_id_;
  struct stat replaced_status_ {};
  bool done_ = false;
  std::string error_;
};

template <typename File>
Opened<File> Refused(std::string error) {
  return {nullptr, std::move(error)};
}

// Writes into the open descriptor `fd` where it stands, as standard output
// is written: never truncated or removed, and locked when a regular file.
Opened<OutputFile> OpenDescriptor(int fd) {
  Descriptor own(fcntl(fd, F_DUPFD_CLOEXEC, 0));
  struct stat status {};
  if (!own || fstat(own.get(), &status) != 0) return Refused<OutputFile>(SystemError(errno));
  if (S_ISREG(status.st_mode) && !Lock(own.get(), true)) return Refused<OutputFile>(std::string(kOutputLocked));
  using Way = PosixOutputFile::Way;
  return {
      std::make_unique<PosixOutputFile>(Way::kDescriptor, std::move(own), PosixOutputFile::Place{}, Descriptor(), 0),
      {}};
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
  const Destination destination = Resolve(path);
  if (!destination.refusal.empty()) return Refused<OutputFile>(destination.refusal);
  if (destination.descriptor >= 0) return OpenDescriptor(destination.descriptor);
  // The system follows the links once more as it opens the path, with its
  // own protections. What the path holds is opened without truncating it,
  // and only once it is known to be writable and free does anything change.
  Descriptor existing(open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY));
  if (!existing && errno != ENOENT) return Refused<OutputFile>(SystemError(errno));
  if (!existing && destination.name.empty()) return Refused<OutputFile>(SystemError(EISDIR));
  struct stat status {};
  if (existing) {
    if (fstat(existing.get(), &status) != 0) return Refused<OutputFile>(SystemError(errno));
    if (!S_ISREG(status.st_mode)) {
      return {std::make_unique<PosixOutputFile>(Way::kDevice, std::move(existing), PosixOutputFile::Place{},
                                                Descriptor(), 0),
              {}};
    }
    if ((status.st_mode & 0222) == 0) return Refused<OutputFile>(SystemError(EACCES));
    if (!Lock(existing.get(), true)) return Refused<OutputFile>(std::string(kOutputLocked));
  }
  PosixOutputFile::Place place{Descriptor(open(destination.folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC)),
                               destination.folder,
                               destination.name,
                               {}};
  if (!place.folder) return Refused<OutputFile>(SystemError(errno));
  const int folder = place.folder.get();
  // The file opened is the one in the folder found, or the path changed in
  // between.
  if (existing && !Names(folder, place.name, IdOf(status))) return Refused<OutputFile>(std::string(kChanged));
  const std::string prefix = TemporaryPrefix(folder, place.name);
  const std::uint64_t leftovers = RemoveLeftovers(folder, prefix);
  // A new output starts with the mode the user's file-creation mask gives;
  // a replacing one is its owner's alone until Commit gives it the old one's.
  Temporary temporary = CreateTemporary(folder, prefix, existing ? 0600 : 0666);
  if (!temporary.fd) {
    const int code = errno;
    if (existing && (code == EACCES || code == EPERM)) {
      if (ftruncate(existing.get(), 0) != 0) return Refused<OutputFile>(SystemError(errno));
      return {std::make_unique<PosixOutputFile>(Way::kInPlace, std::move(existing), std::move(place), Descriptor(),
                                                leftovers),
              {}};
    }
    return Refused<OutputFile>("no new file can be created in " + destination.folder + ": " + SystemError(code));
  }
  place.temporary = std::move(temporary.name);
  try {
    return {std::make_unique<PosixOutputFile>(Way::kRename, std::move(temporary.fd), std::move(place),
                                              std::move(existing), leftovers),
            {}};
  } catch (const std::bad_alloc&) {
    // No output holds the hidden file, which would stay behind. The memory
    // is asked for before the arguments are taken: `place` still names it.
    unlinkat(folder, place.temporary.c_str(), 0);
    throw;
  }
}

std::unique_ptr<FileSystem> MakeSystemFileSystem() { return std::make_unique<PosixFileSystem>(); }

PathLookup PosixFileSystem::Examine(const std::string& path) {
  struct stat status {};
  if (stat(path.c_str(), &status) != 0) return {PathKind::kNothing, SystemError(errno)};
  const PathKind kind = S_ISDIR(status.st_mode)   ? PathKind::kFolder
                        : S_ISREG(status.st_mode) ? PathKind::kRegularFile
                                                  : PathKind::kStream;
  return {kind, {}, FileIdentity{status.st_dev, status.st_ino}};
}

std::optional<FileIdentity> StandardInputIdentity() {
  struct stat status {};
  if (fstat(STDIN_FILENO, &status) != 0) return std::nullopt;
  return FileIdentity{status.st_dev, status.st_ino};
}

Opened<InputFile> OpenStandardInput() {
  struct stat status {};
  if (fstat(STDIN_FILENO, &status) != 0) return Refused<InputFile>(SystemError(errno));
  if (!S_ISREG(status.st_mode)) return {std::make_unique<PosixInputFile>(STDIN_FILENO, false), {}};
  // The locks are taken through an open file of this program's own: those of
  // one open file never conflict with each other, and standard output may be
  // that same open file.
  Descriptor own(open("/proc/self/fd/0", O_RDONLY | O_NOCTTY | O_CLOEXEC));
  if (!Lock(own ? own.get() : STDIN_FILENO, false)) return Refused<InputFile>(std::string(kInputLocked));
  const bool unlock_on_close = !own;
  return {std::make_unique<PosixInputFile>(STDIN_FILENO, unlock_on_close, std::move(own)), {}};
}

Opened<OutputFile> OpenStandardOutput() { return OpenDescriptor(STDOUT_FILENO); }

}  // namespace ptconv
