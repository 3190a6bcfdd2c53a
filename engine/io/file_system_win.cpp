#include <windows.h>

#include <algorithm>
#include <limits>
#include <optional>
#include <vector>

#include "engine/io/file_system.h"
#include "engine/io/text.h"
#include "texts/texts.h"
#include "win32/error_win.h"
#include "win32/handles_win.h"

namespace parcella {
namespace {

HANDLE AsHandle(std::intptr_t h) { return reinterpret_cast<HANDLE>(h); }

// A long path reaches the file system only in the \\?\ form, unless long
// paths are switched on for the whole system. That form is taken literally,
// so the path is made full and normalised first. Paths shorter than the
// limit for folders (MAX_PATH less room for an 8.3 name) stay as they are.
std::wstring Extended(const std::wstring& path) {
  constexpr std::size_t kShortEnough = MAX_PATH - 12;
  if (path.size() < kShortEnough || path.starts_with(L"\\\\?\\") || path.starts_with(L"\\\\.\\")) {
    return path;
  }
  const DWORD size = ::GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
  if (size == 0) return path;
  std::wstring full(size, L'\0');
  const DWORD n = ::GetFullPathNameW(path.c_str(), size, full.data(), nullptr);
  if (n == 0 || n >= size) return path;
  full.resize(n);
  if (full.starts_with(L"\\\\")) return L"\\\\?\\UNC\\" + full.substr(2);  // \\server\share\...
  return L"\\\\?\\" + full;
}

DirEntry EntryOf(const WIN32_FIND_DATAW& data) {
  const bool folder = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  const std::int64_t size =
      folder ? 0
             : static_cast<std::int64_t>((static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) |
                                         data.nFileSizeLow);
  return DirEntry{data.cFileName, size, folder, folder ? EntryKind::Folder : EntryKind::File};
}

FileId IdOf(const BY_HANDLE_FILE_INFORMATION& info) {
  return FileId{info.dwVolumeSerialNumber,
                (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow,
                static_cast<std::int64_t>((static_cast<std::uint64_t>(info.ftLastWriteTime.dwHighDateTime) << 32) |
                                          info.ftLastWriteTime.dwLowDateTime)};
}

// FILETIME counts 100 ns steps since 1601-01-01 00:00:00 UTC.
constexpr std::int64_t kTicksPerSecond = 10000000;
constexpr std::int64_t kSecondsFrom1601To1970 = 11644473600;

FileTime TimeOf(const FILETIME& stamp) {
  const std::uint64_t ticks = (static_cast<std::uint64_t>(stamp.dwHighDateTime) << 32) | stamp.dwLowDateTime;
  const auto seconds = static_cast<std::int64_t>(ticks / kTicksPerSecond);
  return FileTime{seconds - kSecondsFrom1601To1970, static_cast<std::int32_t>(ticks % kTicksPerSecond) * 100};
}

// Nothing for a time FILETIME cannot hold, or one of the two values that
// mean something else to SetFileTime (0: leave as is, all ones: stop
// updating); digits below 100 ns are cut off.
std::optional<FILETIME> StampOf(const FileTime& time) {
  constexpr std::int64_t kLargest = std::numeric_limits<std::int64_t>::max() / kTicksPerSecond - kSecondsFrom1601To1970 - 1;
  if (time.seconds < -kSecondsFrom1601To1970 || time.seconds > kLargest || time.nanoseconds < 0 ||
      time.nanoseconds > 999999999) {
    return std::nullopt;
  }
  const auto ticks = static_cast<std::uint64_t>((time.seconds + kSecondsFrom1601To1970) * kTicksPerSecond +
                                                time.nanoseconds / 100);
  if (ticks == 0) return std::nullopt;
  return FILETIME{static_cast<DWORD>(ticks & 0xFFFFFFFFu), static_cast<DWORD>(ticks >> 32)};
}

// A handle on the entry itself (a link is not followed), for its identity
// and, with DELETE access, for deleting exactly that file.
HANDLE OpenEntry(const std::wstring& path, DWORD access) {
  return ::CreateFileW(Extended(path).c_str(), access | FILE_READ_ATTRIBUTES,
                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                       FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

// Another process that opens or renames a file at the same moment makes a
// replace fail for a short while; it is tried again for up to a second.
bool Transient(DWORD error) { return error == ERROR_ACCESS_DENIED || error == ERROR_SHARING_VIOLATION; }

}  // namespace

IoError IoError::NameTooLong(std::wstring path) {
  return IoError(ERROR_FILENAME_EXCED_RANGE, std::move(path));
}

IoError IoError::NotARegularFile(std::wstring path, bool) {
  IoError error(ERROR_ACCESS_DENIED, std::move(path));
  error.not_regular_ = true;
  return error;
}

bool IoError::missing() const noexcept {
  return code_value() == ERROR_FILE_NOT_FOUND || code_value() == ERROR_PATH_NOT_FOUND;
}

bool IoError::taken() const noexcept {
  return code_value() == ERROR_FILE_EXISTS || code_value() == ERROR_ALREADY_EXISTS;
}

bool IoError::denied() const noexcept {
  switch (code_value()) {
    case ERROR_ACCESS_DENIED:
    case ERROR_WRITE_PROTECT:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
      return !not_regular_;
    default:
      return false;
  }
}

std::wstring DescribeError(const std::exception& error) {
  if (const auto* changed = dynamic_cast<const SourceChanged*>(&error)) return changed->Describe();
  if (const auto* io = dynamic_cast<const IoError*>(&error)) {
    // The system's text would say "access denied" for a device or a pipe.
    if (io->not_regular()) {
      return Format(Tx::NotARegularFileWindows, {io->path()});
    }
    return io->path() + L":\r" + SystemErrorText(static_cast<DWORD>(io->code_value()));
  }
  return FromUtf8(error.what());
}

bool SameFileName(std::wstring_view a, std::wstring_view b) noexcept {
  return ::CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(), static_cast<int>(b.size()),
                                TRUE) == CSTR_EQUAL;
}

namespace {

class WinFileSystem final : public FileSystem {
 public:
  Handle OpenHandle(const std::wstring& path, OpenMode mode) override {
    // Sources and segments: read-only, with the share mode that lets other
    // processes read and write them meanwhile, and replace them (a settings
    // file another instance writes). A temporary file is shared for reading
    // only, so no other process deletes it while it is written.
    DWORD access = GENERIC_READ;
    DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE;
    DWORD disposition = OPEN_EXISTING;
    switch (mode) {
      case OpenMode::Read:
        share |= FILE_SHARE_DELETE;
        break;
      case OpenMode::Write:
        access = GENERIC_WRITE;
        break;
      case OpenMode::CreateNew:
        access = GENERIC_READ | GENERIC_WRITE;
        disposition = CREATE_NEW;
        break;
      case OpenMode::CreateTemporary:
        access = GENERIC_READ | GENERIC_WRITE | DELETE;
        share = FILE_SHARE_READ;
        disposition = CREATE_NEW;
        break;
    }
    unique_file_handle h(::CreateFileW(Extended(path).c_str(), access, share, nullptr, disposition,
                                       FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    if (!h) ThrowLastError<IoError>(path);
    BY_HANDLE_FILE_INFORMATION info{};
    if (::GetFileType(h.get()) != FILE_TYPE_DISK || !::GetFileInformationByHandle(h.get(), &info) ||
        (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
      throw IoError::NotARegularFile(path, true);
    }
    return reinterpret_cast<Handle>(h.release());
  }

  std::int32_t Read(Handle file, std::span<std::byte> buffer, const std::wstring& path) override {
    std::size_t done = 0;
    while (done < buffer.size()) {
      DWORD got = 0;
      if (!::ReadFile(AsHandle(file), buffer.data() + done, static_cast<DWORD>(buffer.size() - done),
                      &got, nullptr)) {
        ThrowLastError<IoError>(path);
      }
      if (got == 0) break;
      done += got;
    }
    return static_cast<std::int32_t>(done);
  }

  void Write(Handle file, std::span<const std::byte> data, const std::wstring& path) override {
    std::size_t done = 0;
    while (done < data.size()) {
      DWORD put = 0;
      if (!::WriteFile(AsHandle(file), data.data() + done, static_cast<DWORD>(data.size() - done),
                       &put, nullptr)) {
        ThrowLastError<IoError>(path);
      }
      if (put == 0) throw IoError(ERROR_DISK_FULL, path);
      done += put;
    }
  }

  std::int32_t Copy(Handle in, const std::wstring& in_path, Handle out, const std::wstring& out_path,
                    std::span<std::byte> buffer, std::int32_t length) override {
    const std::int32_t got = Read(in, buffer.first(static_cast<std::size_t>(length)), in_path);
    Write(out, buffer.first(static_cast<std::size_t>(got)), out_path);
    return got;
  }

  FileFacts Facts(Handle file, const std::wstring& path) override {
    BY_HANDLE_FILE_INFORMATION info{};
    if (!::GetFileInformationByHandle(AsHandle(file), &info)) ThrowLastError<IoError>(path);
    const auto size = static_cast<std::int64_t>((static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) |
                                                info.nFileSizeLow);
    return FileFacts{size, 0, IdOf(info), TimeOf(info.ftLastWriteTime)};
  }

  // Windows has no permission bits; a new file takes its folder's security.
  void Seek(Handle file, std::int64_t offset, const std::wstring& path) override {
    LARGE_INTEGER to{};
    to.QuadPart = offset;
    if (!::SetFilePointerEx(AsHandle(file), to, nullptr, FILE_BEGIN)) ThrowLastError<IoError>(path);
  }

  void SetPermissions(Handle, std::uint32_t, const std::wstring&) override {}

  // Only the last write time: the creation and access times stay, as a
  // copy in the Explorer gives them. A time set through the handle is not
  // moved again when the handle closes.
  void SetModified(Handle file, const FileTime& time, const std::wstring& path) override {
    const std::optional<FILETIME> stamp = StampOf(time);
    if (!stamp) throw IoError(ERROR_INVALID_PARAMETER, path);
    if (!::SetFileTime(AsHandle(file), nullptr, nullptr, &*stamp)) ThrowLastError<IoError>(path);
  }

  void Flush(Handle file, const std::wstring& path) override {
    if (!::FlushFileBuffers(AsHandle(file))) ThrowLastError<IoError>(path);
  }

  void Close(Handle file, const std::wstring& path) override {
    if (!::CloseHandle(AsHandle(file))) ThrowLastError<IoError>(path);
  }

  void Abandon(Handle file) noexcept override { ::CloseHandle(AsHandle(file)); }

  void Rename(Handle from, const std::wstring& from_path, const std::wstring& to, Replace how) override {
    const DWORD replaced = ::GetFileAttributesW(Extended(to).c_str());
    if (how == Replace::KeepAttributes && replaced != INVALID_FILE_ATTRIBUTES) {
      // The replaced file's attributes and security go to the new one.
      Close(from, from_path);
      Retry(to, [&] {
        return ::ReplaceFileW(Extended(to).c_str(), Extended(from_path).c_str(), nullptr, REPLACEFILE_IGNORE_MERGE_ERRORS,
                              nullptr, nullptr) != 0;
      });
      // Not every implementation of ReplaceFileW carries the attributes
      // over (Wine's does not); those a user sets are put back here.
      constexpr DWORD kUserAttributes =
          FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED | FILE_ATTRIBUTE_SYSTEM;
      const DWORD now = ::GetFileAttributesW(Extended(to).c_str());
      if (now != INVALID_FILE_ATTRIBUTES && (now & kUserAttributes) != (replaced & kUserAttributes)) {
        const DWORD wanted = (now & ~kUserAttributes) | (replaced & kUserAttributes);
        ::SetFileAttributesW(Extended(to).c_str(), wanted != 0 ? wanted : FILE_ATTRIBUTE_NORMAL);
      }
      return;
    }
    // Renamed through its own handle, so that it is never without an owner
    // that keeps other processes from deleting it.
    const std::wstring name = Extended(to);
    const std::size_t bytes = sizeof(FILE_RENAME_INFO) + name.size() * sizeof(wchar_t);
    std::vector<std::byte> storage(bytes + sizeof(wchar_t));
    auto* rename = reinterpret_cast<FILE_RENAME_INFO*>(storage.data());
    rename->ReplaceIfExists = TRUE;
    rename->RootDirectory = nullptr;
    rename->FileNameLength = static_cast<DWORD>(name.size() * sizeof(wchar_t));
    std::copy(name.begin(), name.end(), rename->FileName);
    try {
      Retry(to, [&] {
        return ::SetFileInformationByHandle(AsHandle(from), FileRenameInfo, rename,
                                            static_cast<DWORD>(storage.size())) != 0;
      });
    } catch (...) {
      Abandon(from);
      throw;
    }
    Close(from, to);
  }

  std::vector<DirEntry> List(const std::wstring& folder, const std::wstring& pattern) override {
    std::vector<DirEntry> entries;
    WIN32_FIND_DATAW data;
    const unique_find_handle find(::FindFirstFileW(Extended(folder + pattern).c_str(), &data));
    if (!find) {
      const DWORD error = ::GetLastError();
      if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND || error == ERROR_NO_MORE_FILES) {
        return entries;
      }
      throw IoError(static_cast<int>(error), folder);
    }
    do {
      const std::wstring_view name(data.cFileName);
      if (name == L"." || name == L"..") continue;
      entries.push_back(EntryOf(data));
    } while (::FindNextFileW(find.get(), &data));
    const DWORD error = ::GetLastError();
    if (error != ERROR_NO_MORE_FILES) throw IoError(static_cast<int>(error), folder);
    return entries;
  }

  std::optional<DirEntry> LookUp(const std::wstring& path) override {
    WIN32_FIND_DATAW data;
    if (!unique_find_handle(::FindFirstFileW(Extended(path).c_str(), &data))) return std::nullopt;
    return EntryOf(data);
  }

  bool Delete(const std::wstring& path) noexcept override {
    try {
      return ::DeleteFileW(Extended(path).c_str()) != 0;
    } catch (...) {  // no memory for the longer form
      return false;
    }
  }

  std::optional<FileId> Identify(const std::wstring& path) override {
    const unique_file_handle h(OpenEntry(path, 0));
    if (!h) return std::nullopt;
    BY_HANDLE_FILE_INFORMATION info{};
    if (!::GetFileInformationByHandle(h.get(), &info)) return std::nullopt;
    return IdOf(info);
  }

  bool DeleteIfSame(const std::wstring& path, const FileId& id) override {
    // The file goes when the handle closes, on the way out.
    const unique_file_handle h(OpenEntry(path, DELETE));
    if (!h) return false;
    BY_HANDLE_FILE_INFORMATION info{};
    FILE_DISPOSITION_INFO dispose{TRUE};
    return ::GetFileInformationByHandle(h.get(), &info) && IdOf(info) == id &&
           ::SetFileInformationByHandle(h.get(), FileDispositionInfo, &dispose, sizeof dispose);
  }

  // A running process holds its temporary file without sharing deletion.
  bool RemoveStale(const std::wstring& path) override { return Delete(path); }

  // Held without any sharing, so a second opener fails and nobody deletes
  // it while it is held, and deleted when the handle closes, also when the
  // process is killed. It is opened without following a link and so that a
  // folder opens too: what is at the name is looked at before it is taken.
  // Only an empty file is a lock file (one that a killed run left); a link
  // is removed, never followed, and the lock made anew; anything else stays.
  Lock TakeLock(const std::wstring& path) override {
    const std::wstring name = Extended(path);
    for (int attempt = 0; attempt <= 10; ++attempt) {
      unique_file_handle h(::CreateFileW(name.c_str(), GENERIC_READ | DELETE, 0, nullptr, OPEN_ALWAYS,
                                         FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_OPEN_REPARSE_POINT |
                                             FILE_FLAG_BACKUP_SEMANTICS,
                                         nullptr));
      if (!h) return JudgeLockName(path, ::GetLastError());
      BY_HANDLE_FILE_INFORMATION info{};
      if (!::GetFileInformationByHandle(h.get(), &info)) ThrowLastError<IoError>(path);
      FILE_DISPOSITION_INFO dispose{TRUE};
      if ((info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
        FILE_ATTRIBUTE_TAG_INFO tag{};
        const bool link = ::GetFileInformationByHandleEx(h.get(), FileAttributeTagInfo, &tag, sizeof tag) &&
                          (tag.ReparseTag == IO_REPARSE_TAG_SYMLINK || tag.ReparseTag == IO_REPARSE_TAG_MOUNT_POINT);
        if (link && ::SetFileInformationByHandle(h.get(), FileDispositionInfo, &dispose, sizeof dispose)) {
          continue;  // the link goes as the handle closes
        }
        return Lock{LockState::Blocked};
      }
      if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 || ::GetFileType(h.get()) != FILE_TYPE_DISK ||
          info.nFileSizeHigh != 0 || info.nFileSizeLow != 0) {
        return Lock{LockState::Blocked};
      }
      // A read-only file at the name refuses this: it is no lock file.
      if (!::SetFileInformationByHandle(h.get(), FileDispositionInfo, &dispose, sizeof dispose)) {
        return Lock{::GetLastError() == ERROR_WRITE_PROTECT ? LockState::NotWritable : LockState::Blocked};
      }
      return Lock{LockState::Held, reinterpret_cast<Handle>(h.release())};
    }
    throw IoError(ERROR_SHARING_VIOLATION, path);
  }

  void ReleaseLock(Handle lock, const std::wstring&) noexcept override { ::CloseHandle(AsHandle(lock)); }

 private:
    // What it means that the lock file at `path` could not be opened with `error`.
  static Lock JudgeLockName(const std::wstring& path, DWORD error) {
    if (error == ERROR_SHARING_VIOLATION) return Lock{LockState::Busy};
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND || error == ERROR_WRITE_PROTECT) {
      return Lock{LockState::NotWritable};
    }
    if (error != ERROR_ACCESS_DENIED) throw IoError(static_cast<int>(error), path);
    // A held lock file is marked for deletion from the start and refuses
    // every opener, so what lies at the name is asked of the folder's
    // listing, which still shows it.
    WIN32_FIND_DATAW data;
    // Nothing at the name, and none can be made there.
    if (!unique_find_handle(::FindFirstFileW(Extended(path).c_str(), &data))) return Lock{LockState::NotWritable};
    constexpr DWORD kNoLockFile = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_READONLY;
    if ((data.dwFileAttributes & kNoLockFile) == 0) return Lock{LockState::Busy};
    return Lock{LockState::Blocked};
  }

  template <typename Step>
  static void Retry(const std::wstring& path, Step step) {
    for (int attempt = 0;; ++attempt) {
      if (step()) return;
      const DWORD error = ::GetLastError();
      if (!Transient(error) || attempt >= 100) throw IoError(static_cast<int>(error), path);
      ::Sleep(10);
    }
  }
};

}  // namespace

FileSystem& SystemFileSystem() {
  static WinFileSystem system;
  return system;
}

std::optional<DirEntry> LookUp(const std::wstring& path) { return SystemFileSystem().LookUp(path); }

bool DeleteFileAt(const std::wstring& path) noexcept { return SystemFileSystem().Delete(path); }

}  // namespace parcella
