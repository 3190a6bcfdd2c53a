// The narrow file-system port of the segment engine. Everything the engine
// and the settings do to the disk goes through a FileSystem; the system's
// own is in file_system_win.cpp and file_system_posix.cpp, and tests put a
// double in its place that fails a chosen call. Paths are full paths as
// wide text.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace parcella {

// An input/output failure: the operating system's error code (GetLastError
// on Windows, errno elsewhere) and the path it concerns.
class IoError : public std::system_error {
 public:
  IoError(int code, std::wstring path);
  const std::wstring& path() const noexcept { return path_; }
  int code_value() const noexcept { return code().value(); }

  // The platform's error for a path that is too long to be used.
  static IoError NameTooLong(std::wstring path);
  // The platform's error for an entry that is no regular file (a folder,
  // FIFO, device or socket, or a link to one): it is never read. Its code
  // is one the system uses for other failures too (EPERM, EISDIR, or
  // ERROR_ACCESS_DENIED), so the error also remembers that it is this one
  // (not_regular), and DescribeError says so instead of the code's text.
  static IoError NotARegularFile(std::wstring path, bool folder);

  // True when the error says that the path names nothing.
  bool missing() const noexcept;
  // True when the error says that something is at the path already.
  bool taken() const noexcept;
  // True when the error says that the path may not be written: no rights,
  // a read-only file, share or medium, or a file another program holds.
  // An entry that is no regular file (not_regular) is not among them.
  bool denied() const noexcept;
  // True when the error says that the path or a name in it is too long.
  bool too_long() const noexcept { return code_value() == NameTooLong(std::wstring()).code_value(); }
  // True when NotARegularFile made the error.
  bool not_regular() const noexcept { return not_regular_; }

  // The same error about another path.
  IoError About(std::wstring path) const;

 private:
  std::wstring path_;
  bool not_regular_ = false;
};

// The source of a split changed while it was read: it grew, shrank or was
// written to. Its segments would restore neither the file as it was nor as
// it is, so the split removes them and fails with this.
class SourceChanged : public std::runtime_error {
 public:
  explicit SourceChanged(std::wstring path);
  const std::wstring& path() const noexcept { return path_; }
  // What the user is told (DescribeError).
  std::wstring Describe() const;

 private:
  std::wstring path_;
};

// The text a user is shown for an error that ended an operation: the path
// and the system's own description for an IoError (for one that is
// not_regular, that the entry is no regular file), what happened to the
// file for SourceChanged, the message otherwise.
std::wstring DescribeError(const std::exception& error);

enum class EntryKind {
  File,    // a regular file, or a link to one
  Folder,  // a folder, or a link to one
  Other,   // a FIFO, device or socket, a link to one, or a dangling link
};

struct DirEntry {
  std::wstring name;  // without the folder
  std::int64_t size = 0;  // 0 for anything but a file
  bool is_folder = false;
  EntryKind kind = EntryKind::File;
};

// Which file a name stood for: device and inode, or volume and file index.
struct FileId {
  std::uint64_t volume = 0;
  std::uint64_t index = 0;
  // When it last changed: a file made anew may get a freed index again.
  std::int64_t changed = 0;
  bool operator==(const FileId&) const = default;
  // The same file, whatever has changed in it since.
  bool SameFile(const FileId& other) const noexcept { return volume == other.volume && index == other.index; }
};

// A point in time as a file system keeps it: whole seconds since
// 1970-01-01 00:00:00 UTC (negative before) and the nanoseconds past them.
// Windows keeps steps of 100 ns, Linux single nanoseconds.
struct FileTime {
  std::int64_t seconds = 0;
  std::int32_t nanoseconds = 0;  // 0 ... 999999999
  auto operator<=>(const FileTime&) const = default;
};

// What an open file is.
struct FileFacts {
  std::int64_t size = 0;
  std::uint32_t permissions = 0;  // POSIX permission bits (0777); 0 on Windows
  FileId id;
  FileTime modified;  // when its contents last changed (the time a copy keeps)
};

class File;

// How the file system's own port opens a file. Every mode refuses anything
// but a regular file, and none of them ever waits (a FIFO is not opened for
// good).
enum class OpenMode {
  // An existing file for reading only; other processes may read and write
  // it meanwhile. A read-only file, share or medium serves.
  Read,
  // An existing file for writing, to learn whether it may be replaced: a
  // read-only or locked file fails here. It is not changed.
  Write,
  // A new file for writing, created exclusively and never through a link:
  // whatever is at the name makes it fail.
  CreateNew,
  // As CreateNew, and marked as in use by this process until it is closed,
  // so that another run's clean-up (RemoveStale) leaves it alone.
  CreateTemporary,
};

// How an open temporary file takes its final name.
enum class Replace {
  Plain,          // an existing file at the name is simply replaced
  KeepAttributes, // an existing file's attributes and security stay (Windows)
};

class FileSystem {
 public:
  using Handle = std::intptr_t;
  static constexpr Handle kNoHandle = -1;

  virtual ~FileSystem() = default;

  File Open(const std::wstring& path, OpenMode mode);

  virtual Handle OpenHandle(const std::wstring& path, OpenMode mode) = 0;
  // Reads up to buffer.size() bytes. Returns fewer only at the end of the
  // file, and 0 there.
  virtual std::int32_t Read(Handle file, std::span<std::byte> buffer, const std::wstring& path) = 0;
  // Writes every byte or raises (a full disk raises).
  virtual void Write(Handle file, std::span<const std::byte> data, const std::wstring& path) = 0;
  // Copies up to `length` bytes from `in`'s position to `out`'s, using
  // `buffer` (at least `length` bytes) where the kernel cannot copy by
  // itself. Returns the bytes copied; fewer only at the end of `in`.
  virtual std::int32_t Copy(Handle in, const std::wstring& in_path, Handle out,
                            const std::wstring& out_path, std::span<std::byte> buffer,
                            std::int32_t length) = 0;
  virtual FileFacts Facts(Handle file, const std::wstring& path) = 0;
  // Moves the place where the next Read or Write starts to `offset` bytes
  // from the start of the file. Writing beyond the end leaves zeros between.
  virtual void Seek(Handle file, std::int64_t offset, const std::wstring& path) = 0;
  // POSIX permission bits for a file this run created; nothing on Windows.
  virtual void SetPermissions(Handle file, std::uint32_t permissions, const std::wstring& path) = 0;
  // Gives a file this run writes the modification time `time`, to the
  // precision the file system keeps; its other times stay. A later Write
  // moves it again, so it comes after the last one. Raises IoError when the
  // file system does not take it (a time it cannot hold, say).
  virtual void SetModified(Handle file, const FileTime& time, const std::wstring& path) = 0;
  // Pushes written data through to the storage device.
  virtual void Flush(Handle file, const std::wstring& path) = 0;
  // Starts writing what was written so far to the device without waiting
  // for it, so that the copy goes on while the device works and a later
  // Flush finds less to do. Only a hint: it never fails.
  virtual void StartFlush(Handle) noexcept {}
  // Closes; the handle is gone also when this raises.
  virtual void Close(Handle file, const std::wstring& path) = 0;
  virtual void Abandon(Handle file) noexcept = 0;
  // Gives the open file `from` (a temporary name in the folder of `to`) the
  // name `to`, replacing whatever is there, durably, and closes it.
  virtual void Rename(Handle from, const std::wstring& from_path, const std::wstring& to,
                      Replace how) = 0;

  // Entries of `folder` (empty or ending in a separator) whose names match
  // `pattern` ("?" one character, "*" any run). Every kind of entry counts,
  // dangling links included. The order is the file system's own. Empty
  // when nothing matches or the folder does not exist; a folder that exists
  // but cannot be read raises, since "no old segments" must not be assumed.
  virtual std::vector<DirEntry> List(const std::wstring& folder, const std::wstring& pattern) = 0;
  // The listing entry of one path, found without opening the file.
  virtual std::optional<DirEntry> LookUp(const std::wstring& path) = 0;
  // Deletes the entry itself (a link, never what it points to); false when
  // it cannot be deleted (in use, read-only, no rights, a folder, missing).
  virtual bool Delete(const std::wstring& path) noexcept = 0;
  // Which file the name stands for now, the name itself when it is a link.
  virtual std::optional<FileId> Identify(const std::wstring& path) = 0;
  // Deletes `path` only when it still is the file `id`; false otherwise.
  virtual bool DeleteIfSame(const std::wstring& path, const FileId& id) = 0;
  // Deletes a temporary file that a run which has ended left behind; one
  // that a running process holds open stays. False when nothing went.
  virtual bool RemoveStale(const std::wstring& path) = 0;

  // What came of TakeLock.
  enum class LockState {
    Held,         // `handle` holds the lock
    Busy,         // another running process holds it
    NotWritable,  // the folder takes no files (a read-only medium or share, no write rights, no folder)
    Blocked,      // something else is at the name: a folder, a FIFO, a file with content, one that cannot be opened
  };
  struct Lock {
    LockState state = LockState::NotWritable;
    Handle handle = kNoHandle;
  };

  // Takes the lock file at `path` for this process. The lock ends with the
  // process, however it ends, so a killed run never keeps others out; an
  // empty file it leaves behind is taken over by the next run, and a link at
  // the name is removed (never followed). A lock file that someone removes
  // while it is held does not let a second run in. Raises IoError for any
  // other failure (a failing disk, a file system that cannot lock).
  virtual Lock TakeLock(const std::wstring& path) = 0;
  // Removes the lock file taken with TakeLock and ends the lock.
  virtual void ReleaseLock(Handle lock, const std::wstring& path) noexcept = 0;
};

// The operating system's own file system.
FileSystem& SystemFileSystem();

// One open file of a FileSystem. Move-only; the destructor closes without
// reporting, so code that must know whether the data reached the file
// calls Close().
class File {
 public:
  File(FileSystem& fs, FileSystem::Handle handle, std::wstring path) noexcept
      : fs_(&fs), handle_(handle), path_(std::move(path)) {}
  File(File&& other) noexcept;
  File& operator=(File&& other) noexcept;
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  ~File();

  std::int32_t Read(std::span<std::byte> buffer) { return fs_->Read(handle_, buffer, path_); }
  void Write(std::span<const std::byte> data) { fs_->Write(handle_, data, path_); }
  std::int32_t CopyTo(File& out, std::span<std::byte> buffer, std::int32_t length) {
    return fs_->Copy(handle_, path_, out.handle_, out.path_, buffer, length);
  }
  FileFacts Facts() { return fs_->Facts(handle_, path_); }
  void Seek(std::int64_t offset) { fs_->Seek(handle_, offset, path_); }
  void SetPermissions(std::uint32_t permissions) { fs_->SetPermissions(handle_, permissions, path_); }
  void SetModified(const FileTime& time) { fs_->SetModified(handle_, time, path_); }
  void Flush() { fs_->Flush(handle_, path_); }
  void StartFlush() noexcept { fs_->StartFlush(handle_); }
  // Closes and reports a failure to finish writing.
  void Close();
  // Closes without reporting, on a path that already failed.
  void Abandon() noexcept;
  // Gives this file, open under a temporary name, its final name `to` and
  // closes it (FileSystem::Rename).
  void RenameTo(const std::wstring& to, Replace how);

  const std::wstring& path() const noexcept { return path_; }
  bool is_open() const noexcept { return handle_ != FileSystem::kNoHandle; }

 private:
  FileSystem* fs_;
  FileSystem::Handle handle_ = FileSystem::kNoHandle;
  std::wstring path_;
};

// The system file system's listing entry of one path (SystemFileSystem().LookUp).
std::optional<DirEntry> LookUp(const std::wstring& path);

// Whether a file may lie at `path` at all: false when its name is longer
// than the file system takes (a companion's extension added to a name at
// the length limit), so that nothing can lie there. Looks the path up;
// raises any other failure of the look-up.
bool NameFits(FileSystem& fs, const std::wstring& path);
// What lies at `path`: nothing also where its name is too long for
// anything to lie there (NameFits).
std::optional<DirEntry> LookUpIfNameFits(FileSystem& fs, const std::wstring& path);

// True when the file system takes `a` and `b` for one name. Windows ignores
// case for every letter, as NTFS does (not only A to Z); elsewhere names are
// compared exactly.
bool SameFileName(std::wstring_view a, std::wstring_view b) noexcept;

// Deletes one file of the system's file system (SystemFileSystem().Delete).
bool DeleteFileAt(const std::wstring& path) noexcept;

// --- Temporary files -------------------------------------------------------
//
// A file that is being written and must not be taken for a finished one
// (the first segment of a split, the merge's output, the settings) is
// written under a temporary name in its own folder and renamed when it is
// complete. The name is short and of fixed length, so it fits wherever its
// final name fits: "~pc", eight hexadecimal digits that stand for the final
// file name, a letter for the kind, two digits for the slot and ".tmp".
// A run that is killed leaves it behind; the next run for the same file
// removes it (RemoveLeftovers), unless a running process still holds it.

enum class TemporaryKind : wchar_t {
  FirstSegment = L's',
  Merge = L'm',
  Settings = L'i',
  Checksums = L'c',
  Lock = L'l',  // a set's lock file (slot 0 only)
  Par2 = L'p',     // a PAR2 index or recovery file of a set
  Rebuilt = L'r',  // a segment rebuilt from a set's recovery data
};

// The temporary name in `slot` (0 ... 99) for the file `file_name`.
std::wstring TemporaryName(const std::wstring& file_name, TemporaryKind kind, int slot);

// The kind of `path` when it names one of the temporary files for
// `file_name` in `folder`.
std::optional<TemporaryKind> TemporaryKindOf(const std::wstring& path, const std::wstring& folder,
                                             const std::wstring& file_name);

// Raises the IoError in flight again. When it is about a temporary file of
// `kind` for `file_name` in `folder`, it names `shown` instead: the user
// knows the file by the name it gets when the run completes.
[[noreturn]] void RaiseUnderFinalName(const IoError& error, const std::wstring& folder,
                                      const std::wstring& file_name, TemporaryKind kind,
                                      const std::wstring& shown);

// Creates a temporary file in `folder` for `file_name` in the first free
// slot, opened with OpenMode::CreateTemporary.
File CreateTemporary(FileSystem& fs, const std::wstring& folder, const std::wstring& file_name,
                     TemporaryKind kind);

// Removes the temporary files of every kind that ended runs left in
// `folder` for `file_name`.
void RemoveLeftovers(FileSystem& fs, const std::wstring& folder, const std::wstring& file_name);

}  // namespace parcella
