#include "system/win32/files.h"

#include <windows.h>

#include <cstdint>
#include <new>
#include <optional>
#include <random>
#include <string_view>

#include "system/stop_signals.h"
#include "system/win32/text.h"

namespace ptconv {
namespace {

using win32::SystemMessage;
using win32::SystemPath;

constexpr std::string_view kInputLocked = "locked by another program";
constexpr std::string_view kOutputLocked = "in use by another program, or it is the input file";

// The system's words for the last error, a sharing violation said plainly.
std::string LastError(std::string_view sharing_violation) {
  const DWORD code = GetLastError();
  if (code == ERROR_SHARING_VIOLATION || code == ERROR_LOCK_VIOLATION) return std::string(sharing_violation);
  return SystemMessage(code);
}

void CloseIfOpen(HANDLE& handle) {
  if (handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
  handle = INVALID_HANDLE_VALUE;
}

// Marks the open file to go when its handle closes: exactly this file, even
// if its name now leads to another.
bool DeleteThrough(HANDLE handle) {
  FILE_DISPOSITION_INFO disposition{};
  disposition.DeleteFile = TRUE;
  return SetFileInformationByHandle(handle, FileDispositionInfo, &disposition, sizeof disposition) != 0;
}

// Which file a handle holds: its volume and its index there.
struct FileId {
  DWORD volume = 0, high = 0, low = 0;
  friend bool operator==(const FileId&, const FileId&) = default;
};

std::optional<FileId> IdOf(HANDLE handle) {
  BY_HANDLE_FILE_INFORMATION information{};
  if (!GetFileInformationByHandle(handle, &information)) return std::nullopt;
  return FileId{information.dwVolumeSerialNumber, information.nFileIndexHigh, information.nFileIndexLow};
}

// Deletes the file at `path` only while it is still the file `id`: the check
// and the deletion go through one handle.
bool DeleteIfStill(const std::wstring& path, FileId id) {
  const HANDLE handle = CreateFileW(path.c_str(), DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    nullptr, OPEN_EXISTING, 0, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return GetLastError() == ERROR_FILE_NOT_FOUND;
  const bool deleted = IdOf(handle) != id || DeleteThrough(handle);
  CloseHandle(handle);
  return deleted;
}

// A stop request cancels a write that waits (into a full pipe, say); one
// that came before it is not waited out either.
bool WriteAll(HANDLE handle, std::span<const char> bytes) {
  while (!bytes.empty()) {
    if (StopSignalReceived() != 0) {
      SetLastError(ERROR_OPERATION_ABORTED);
      return false;
    }
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 30));
    DWORD written = 0;
    if (!WriteFile(handle, bytes.data(), chunk, &written, nullptr) || written == 0) return false;
    bytes = bytes.subspan(written);
  }
  return true;
}

class Win32InputFile final : public InputFile {
 public:
  // The file is read from where it stands: standard input may have been
  // read into by the program that started this one.
  Win32InputFile(HANDLE handle, bool owned) : handle_(handle), owned_(owned) {
    if (GetFileType(handle_) != FILE_TYPE_DISK || !SetFilePointerEx(handle_, LARGE_INTEGER{}, &start_, FILE_CURRENT)) {
      start_.QuadPart = -1;
    }
  }
  ~Win32InputFile() override { Close(); }

  std::ptrdiff_t Read(std::span<char> buffer) override {
    // A stop request cancels a read that waits (on a console or a pipe);
    // one that came before it is not waited out either.
    if (StopSignalReceived() != 0) return Fail(ERROR_OPERATION_ABORTED);
    DWORD count = 0;
    const DWORD wanted = static_cast<DWORD>(std::min<std::size_t>(buffer.size(), 1u << 30));
    SetLastError(ERROR_SUCCESS);
    // Ctrl+C ends a console's read with nothing read, which is no end of the file.
    if (ReadFile(handle_, buffer.data(), wanted, &count, nullptr)) {
      if (count == 0 && GetLastError() == ERROR_OPERATION_ABORTED) return Fail(ERROR_OPERATION_ABORTED);
      return static_cast<std::ptrdiff_t>(count);
    }
    // A pipe whose writer has gone has simply ended.
    if (GetLastError() == ERROR_BROKEN_PIPE) return 0;
    return Fail(GetLastError());
  }

  bool Rewind() override {
    // A pipe or a console has no file pointer to set.
    if (start_.QuadPart >= 0 && SetFilePointerEx(handle_, start_, nullptr, FILE_BEGIN)) return true;
    error_ = SystemMessage(start_.QuadPart >= 0 ? GetLastError() : ERROR_SEEK_ON_DEVICE);
    return false;
  }

  bool Close() override {
    if (handle_ == INVALID_HANDLE_VALUE) return true;
    const bool closed = !owned_ || CloseHandle(handle_) != 0;
    if (!closed) error_ = SystemMessage(GetLastError());
    handle_ = INVALID_HANDLE_VALUE;
    return closed;
  }

  std::string Error() const override { return error_; }

 private:
  std::ptrdiff_t Fail(DWORD code) {
    error_ = SystemMessage(code);
    return -1;
  }

  HANDLE handle_;
  bool owned_;
  LARGE_INTEGER start_;  // where reading began; -1 where the file cannot seek
  std::string error_;
};

class Win32OutputFile final : public OutputFile {
 public:
  // How the output reaches its path.
  enum class Way {
    kMove,           // written into `temporary`, put in place of `target`
    kDevice,         // NUL and the like: written, never removed
    kStandardOutput  // like a device, and not closed
  };

  // `attributes`: those the file is to have once in place.
  // `leftovers`: how many temporary files of killed runs went before.
  Win32OutputFile(Way way, HANDLE handle, std::wstring target, std::wstring temporary, HANDLE replaced,
                  DWORD attributes = FILE_ATTRIBUTE_NORMAL, std::uint64_t leftovers = 0)
      : way_(way),
        handle_(handle),
        target_(std::move(target)),
        temporary_(std::move(temporary)),
        replaced_(replaced),
        attributes_(attributes),
        leftovers_(leftovers) {
    if (replaced_ != INVALID_HANDLE_VALUE) replaced_id_ = IdOf(replaced_);
  }
  ~Win32OutputFile() override {
    if (!done_) Discard();
  }

  bool Write(std::span<const char> bytes) override { return WriteAll(handle_, bytes) || Fail(); }

  bool Commit() override {
    if (way_ == Way::kStandardOutput) {
      done_ = true;
      return true;
    }
    // Hidden while it is being written, it shows once whole.
    if (way_ == Way::kMove) {
      FILE_BASIC_INFO basic{};
      basic.FileAttributes = attributes_;
      if (!SetFileInformationByHandle(handle_, FileBasicInfo, &basic, sizeof basic)) return Fail();
    }
    const bool closed = CloseHandle(handle_) != 0;
    handle_ = INVALID_HANDLE_VALUE;
    if (!closed) return Fail();
    if (way_ == Way::kMove) {
      // The file it replaces is let go only now: replacing it needs it closed.
      CloseIfOpen(replaced_);
      if (!PutInPlace()) return Fail();
    }
    done_ = true;
    return true;
  }

  bool Discard() override {
    if (done_) return true;
    done_ = true;
    bool removed = true;
    if (way_ == Way::kMove) {
      if (handle_ != INVALID_HANDLE_VALUE) {
        removed &= DeleteThrough(handle_) || Fail();
      } else if (GetFileAttributesW(temporary_.c_str()) != INVALID_FILE_ATTRIBUTES) {
        // A move that failed leaves the file it wrote under its own name.
        removed &= DeleteFileW(temporary_.c_str()) != 0 || Fail();
      }
    }
    if (way_ != Way::kStandardOutput) CloseIfOpen(handle_);
    // The file the path held is held without the right to delete, so that
    // others may read it meanwhile: it goes once let go, and only while the
    // path still leads to it.
    CloseIfOpen(replaced_);
    if (replaced_id_) removed &= DeleteIfStill(target_, *replaced_id_) || Fail();
    return removed;
  }

  std::string Error() const override { return error_; }

  std::uint64_t LeftoversRemoved() const override { return leftovers_; }

 private:
  bool Fail() {
    error_ = SystemMessage(GetLastError());
    return false;
  }

  // Puts the written file at the path; it is closed by then, as the
  // replacement and the move open it themselves. Where the path held a file,
  // the system's own replacement gives the new file that file's security
  // (its access control list), attributes and alternate streams, as far as
  // the file system keeps them. It is refused where a file system or a
  // network share cannot replace so, or where the old file went meanwhile:
  // the file is moved into place then, with the attributes set before. A
  // refusal for want of access (a file made read-only meanwhile) would be
  // the move's too on Windows, and stays one.
  bool PutInPlace() const {
    if (replaced_id_) {
      if (ReplaceFileW(target_.c_str(), temporary_.c_str(), nullptr,
                       REPLACEFILE_IGNORE_MERGE_ERRORS | REPLACEFILE_IGNORE_ACL_ERRORS, nullptr, nullptr)) {
        return true;
      }
      if (GetLastError() == ERROR_ACCESS_DENIED) return false;
    }
    return MoveFileExW(temporary_.c_str(), target_.c_str(), MOVEFILE_REPLACE_EXISTING) != 0;
  }

  Way way_;
  HANDLE handle_;
  std::wstring target_;
  std::wstring temporary_;
  HANDLE replaced_;  // the file at the path, held open until the end
  DWORD attributes_;
  std::uint64_t leftovers_;
  std::optional<FileId> replaced_id_;
  bool done_ = false;
  std::string error_;
};

template <typename File>
Opened<File> Refused(std::string error) {
  return {nullptr, std::move(error)};
}

// The path of the open file, links followed, in the form file calls take.
std::wstring FinalPathOf(HANDLE handle) {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD size = GetFinalPathNameByHandleW(handle, path.data(), static_cast<DWORD>(path.size()),
                                                 FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (size == 0) return {};
    if (size < path.size()) {
      path.resize(size);
      return path;
    }
    path.resize(size + 1);
  }
}

// Whether the path's last part is a symbolic link or another reparse point:
// only then is the file it leads to named from what was opened (which wine
// cannot do for a path longer than MAX_PATH); otherwise the path names it.
bool IsLink(const std::wstring& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

constexpr std::wstring_view kLetters = L"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
constexpr std::wstring_view kTemporaryMark = L".ptconv-";
constexpr std::size_t kRandomLetters = 6;
constexpr std::size_t kLongestName = 255;  // UTF-16 units, as NTFS takes them

// The start of the names of the temporary files of the output `target`:
// "FOLDER\.NAME.ptconv-", NAME shortened, not between the two halves of a
// surrogate pair, where the whole name would be longer than a name may be.
std::wstring TemporaryPrefix(const std::wstring& target) {
  const std::size_t separator = target.find_last_of(L'\\') + 1;
  const std::size_t fits = kLongestName - 1 - kTemporaryMark.size() - kRandomLetters;
  std::size_t kept = std::min(target.size() - separator, fits);
  if (separator + kept < target.size() && IS_LOW_SURROGATE(target[separator + kept])) --kept;
  return target.substr(0, separator) + L"." + target.substr(separator, kept) + std::wstring(kTemporaryMark);
}

// Deletes the temporary files starting with `prefix` that no run holds open:
// killed runs left them. A living run's file shares nothing, so that the
// deletion fails. Returns how many went.
std::uint64_t RemoveLeftovers(const std::wstring& prefix) {
  const std::wstring folder = prefix.substr(0, prefix.find_last_of(L'\\') + 1);
  const std::wstring name_prefix = prefix.substr(folder.size());
  WIN32_FIND_DATAW found{};
  const HANDLE search =
      FindFirstFileExW((prefix + L"*").c_str(), FindExInfoBasic, &found, FindExSearchNameMatch, nullptr, 0);
  if (search == INVALID_HANDLE_VALUE) return 0;
  std::uint64_t removed = 0;
  do {
    const std::wstring_view name = found.cFileName;
    const bool temporary = name.size() == name_prefix.size() + kRandomLetters && name.starts_with(name_prefix) &&
                           name.find_first_not_of(kLetters, name_prefix.size()) == std::wstring_view::npos;
    if (temporary && (found.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) == 0 &&
        DeleteFileW((folder + std::wstring(name)).c_str())) {
      ++removed;
    }
  } while (FindNextFileW(search, &found));
  FindClose(search);
  return removed;
}

// A hidden name starting with `prefix` that no file has yet, opened for
// writing and shared with nothing for the life of the run.
HANDLE CreateTemporary(const std::wstring& prefix, std::wstring& temporary) {
  std::random_device random;
  for (int attempt = 0; attempt < 100; ++attempt) {
    temporary = prefix;
    for (std::size_t i = 0; i < kRandomLetters; ++i) temporary += kLetters[random() % kLetters.size()];
    const HANDLE handle =
        CreateFileW(temporary.c_str(), GENERIC_WRITE | DELETE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_HIDDEN, nullptr);
    if (handle != INVALID_HANDLE_VALUE || GetLastError() != ERROR_FILE_EXISTS) return handle;
  }
  return INVALID_HANDLE_VALUE;
}

}  // namespace

std::unique_ptr<FileSystem> MakeSystemFileSystem() { return std::make_unique<Win32FileSystem>(); }

Opened<InputFile> Win32FileSystem::OpenRead(const std::string& path) {
  const std::wstring system_path = SystemPath(path);
  const DWORD attributes = GetFileAttributesW(system_path.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    return Refused<InputFile>(SystemMessage(ERROR_ACCESS_DENIED));  // what opening a folder gives
  }
  const HANDLE handle = CreateFileW(system_path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                    FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return Refused<InputFile>(LastError(kInputLocked));
  return {std::make_unique<Win32InputFile>(handle, true), {}};
}

Opened<OutputFile> Win32FileSystem::CreateWrite(const std::string& path) {
  using Way = Win32OutputFile::Way;
  const std::wstring system_path = SystemPath(path);
  // What the path holds is opened without truncating it, and only once it is
  // known to be writable and free does anything change.
  HANDLE existing = CreateFileW(system_path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
  std::wstring target = system_path;
  // A new file gets what Windows gives a new file; a replacing one keeps
  // whether the old one was hidden, a system file or left out of indexing.
  DWORD attributes = FILE_ATTRIBUTE_ARCHIVE;
  if (existing == INVALID_HANDLE_VALUE) {
    const DWORD code = GetLastError();
    if (code != ERROR_FILE_NOT_FOUND) return Refused<OutputFile>(LastError(kOutputLocked));
  } else if (GetFileType(existing) != FILE_TYPE_DISK) {
    return {std::make_unique<Win32OutputFile>(Way::kDevice, existing, L"", L"", INVALID_HANDLE_VALUE), {}};
  } else {
    BY_HANDLE_FILE_INFORMATION information{};
    std::string error;
    if (!GetFileInformationByHandle(existing, &information)) {
      error = SystemMessage(GetLastError());
    } else if ((information.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0) {
      // Wine lets an administrator write a read-only file; Windows does not.
      error = SystemMessage(ERROR_ACCESS_DENIED);
    } else if (IsLink(system_path) && (target = FinalPathOf(existing)).empty()) {
      error = SystemMessage(GetLastError());
    }
    attributes = information.dwFileAttributes & (FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_HIDDEN |
                                                 FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED);
    if (attributes == 0) attributes = FILE_ATTRIBUTE_NORMAL;
    if (!error.empty()) {
      CloseHandle(existing);
      return Refused<OutputFile>(std::move(error));
    }
  }
  const std::wstring prefix = TemporaryPrefix(target);
  const std::uint64_t leftovers = RemoveLeftovers(prefix);
  std::wstring temporary;
  const HANDLE handle = CreateTemporary(prefix, temporary);
  if (handle == INVALID_HANDLE_VALUE) {
    const std::string error = SystemMessage(GetLastError());
    CloseIfOpen(existing);
    return Refused<OutputFile>(error);
  }
  try {
    return {std::make_unique<Win32OutputFile>(Way::kMove, handle, target, temporary, existing, attributes, leftovers),
            {}};
  } catch (const std::bad_alloc&) {
    // No output holds the hidden file, which would stay behind.
    CloseHandle(handle);
    DeleteFileW(temporary.c_str());
    CloseIfOpen(existing);
    throw;
  }
}

PathLookup Win32FileSystem::Examine(const std::string& path) {
  // Opened with no access at all, links are followed to what they name.
  const HANDLE handle = CreateFileW(SystemPath(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return {PathKind::kNothing, SystemMessage(GetLastError())};
  PathLookup lookup{PathKind::kRegularFile, {}};
  BY_HANDLE_FILE_INFORMATION information{};
  if (GetFileType(handle) != FILE_TYPE_DISK) {
    lookup.kind = PathKind::kStream;  // NUL, CON, a pipe
  } else if (!GetFileInformationByHandle(handle, &information)) {
    lookup = {PathKind::kNothing, SystemMessage(GetLastError())};
  } else if ((information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    lookup.kind = PathKind::kFolder;
  }
  CloseHandle(handle);
  return lookup;
}

Opened<InputFile> OpenStandardInput() {
  const HANDLE handle = GetStdHandle(STD_INPUT_HANDLE);
  if (handle == INVALID_HANDLE_VALUE || handle == nullptr) return Refused<InputFile>(SystemMessage(GetLastError()));
  return {std::make_unique<Win32InputFile>(handle, false), {}};
}

// Windows tells no identity of a pipe or the console, the streams that
// could be read twice.
std::optional<FileIdentity> StandardInputIdentity() { return std::nullopt; }

Opened<OutputFile> OpenStandardOutput() {
  // Bytes go out as they are: CR LF stays CR LF.
  const HANDLE handle = GetStdHandle(STD_OUTPUT_HANDLE);
  if (handle == INVALID_HANDLE_VALUE || handle == nullptr) return Refused<OutputFile>(SystemMessage(GetLastError()));
  // Handles that were inherited bring no sharing rules along: standard output
  // that is the file standard input reads is refused as a named one would be.
  const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
  if (GetFileType(handle) == FILE_TYPE_DISK && input != INVALID_HANDLE_VALUE && input != nullptr &&
      GetFileType(input) == FILE_TYPE_DISK) {
    const std::optional<FileId> id = IdOf(handle);
    if (id && id == IdOf(input)) return Refused<OutputFile>(std::string(kOutputLocked));
  }
  return {
      std::make_unique<Win32OutputFile>(Win32OutputFile::Way::kStandardOutput, handle, L"", L"", INVALID_HANDLE_VALUE),
      {}};
}

}  // namespace ptconv
