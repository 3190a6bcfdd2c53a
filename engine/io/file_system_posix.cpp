#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <map>
#include <mutex>

#include "engine/io/file_system.h"
#include "engine/io/path.h"
#include "engine/io/text.h"
#include "texts/texts.h"

namespace parcella {
namespace {

// Names are bytes here; the mapping keeps any that are not UTF-8 exactly.
std::string Native(const std::wstring& path) { return ToNativeName(path); }

// "?" matches one character, "*" any run; everything else itself.
bool Matches(const wchar_t* pattern, const wchar_t* name) {
  for (; *pattern != L'\0'; ++pattern, ++name) {
    if (*pattern == L'*') {
      for (const wchar_t* rest = name;; ++rest) {
        if (Matches(pattern + 1, rest)) return true;
        if (*rest == L'\0') return false;
      }
    }
    if (*name == L'\0' || (*pattern != L'?' && *pattern != *name)) return false;
  }
  return *name == L'\0';
}

}  // namespace

IoError IoError::NameTooLong(std::wstring path) { return IoError(ENAMETOOLONG, std::move(path)); }

IoError IoError::NotARegularFile(std::wstring path, bool folder) {
  IoError error(folder ? EISDIR : EPERM, std::move(path));
  error.not_regular_ = true;
  return error;
}

bool IoError::missing() const noexcept { return code_value() == ENOENT || code_value() == ENOTDIR; }
bool IoError::taken() const noexcept { return code_value() == EEXIST; }
bool IoError::denied() const noexcept {
  return !not_regular_ && (code_value() == EACCES || code_value() == EPERM || code_value() == EROFS);
}

std::wstring DescribeError(const std::exception& error) {
  if (const auto* changed = dynamic_cast<const SourceChanged*>(&error)) return changed->Describe();
  if (const auto* io = dynamic_cast<const IoError*>(&error)) {
    // strerror would say "Operation not permitted" for a FIFO or a device.
    if (io->not_regular()) {
      return Format(Tx::NotARegularFilePosix, {io->path()});
    }
    return io->path() + L": " + FromUtf8(std::strerror(io->code_value()));
  }
  return FromUtf8(error.what());
}

bool SameFileName(std::wstring_view a, std::wstring_view b) noexcept { return a == b; }

namespace {

int Fd(FileSystem::Handle handle) { return static_cast<int>(handle); }

EntryKind KindOf(mode_t mode) {
  if (S_ISREG(mode)) return EntryKind::File;
  if (S_ISDIR(mode)) return EntryKind::Folder;
  return EntryKind::Other;
}

// The entry a name stands for, links followed; a dangling link is an entry
// of its own kind.
std::optional<DirEntry> Describe(int dir, const char* name, std::wstring shown) {
  struct stat st {};
  if (::fstatat(dir, name, &st, 0) != 0 && ::fstatat(dir, name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
    return std::nullopt;
  }
  const EntryKind kind = S_ISLNK(st.st_mode) ? EntryKind::Other : KindOf(st.st_mode);
  const std::int64_t size = kind == EntryKind::File ? static_cast<std::int64_t>(st.st_size) : 0;
  return DirEntry{std::move(shown), size, kind == EntryKind::Folder, kind};
}

FileId IdOf(const struct stat& st) {
  return FileId{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino),
                static_cast<std::int64_t>(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec};
}

void RefuseIrregular(const std::wstring& path, const struct stat& st) {
  if (!S_ISREG(st.st_mode)) throw IoError::NotARegularFile(path, S_ISDIR(st.st_mode));
}

// What `fd`, just opened as `path`, is; closes it and raises unless it is a
// regular file (a FIFO or device swapped in after a look by name).
struct stat OpenedRegular(int fd, const std::wstring& path) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    const int error = errno;
    ::close(fd);
    throw IoError(error, path);
  }
  if (!S_ISREG(st.st_mode)) {
    ::close(fd);
    RefuseIrregular(path, st);
  }
  return st;
}

// Makes a rename in `folder` durable. Some file systems cannot sync a
// folder; they say so with EINVAL, which is no failure of the rename.
void SyncFolder(const std::wstring& file) {
  const std::wstring folder = FolderOf(file);
  const int dir = ::open(folder.empty() ? "." : Native(folder).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return;
  const int result = ::fsync(dir);
  const int error = errno;
  ::close(dir);
  if (result != 0 && error != EINVAL && error != EROFS) throw IoError(error, file);
}

// Locks a temporary file just created, so that other runs' clean-up leaves
// it alone. Until the lock is held, another run may take it for a leftover
// and remove it; then the file is gone from the folder (no links left) and
// is made anew. Raises when that keeps happening.
int LockNew(int fd, const std::wstring& path) {
  const std::string native = Native(path);
  for (int attempt = 0;; ++attempt) {
    while (::flock(fd, LOCK_EX) != 0) {
      if (errno != EINTR) {
        const int error = errno;
        ::close(fd);
        ::unlink(native.c_str());
        throw IoError(error, path);
      }
    }
    struct stat st {};
    if (::fstat(fd, &st) == 0 && st.st_nlink > 0) return fd;
    ::close(fd);
    if (attempt >= 10) throw IoError(EAGAIN, path);
    fd = ::open(native.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) throw IoError(errno, path);
  }
}

class PosixFileSystem final : public FileSystem {
 public:
  Handle OpenHandle(const std::wstring& path, OpenMode mode) override {
    const std::string native = Native(path);
    int flags = O_CLOEXEC;
    switch (mode) {
      case OpenMode::Read:
      case OpenMode::Write: {
        // Look before opening: a FIFO or device is not even opened.
        struct stat st {};
        if (::stat(native.c_str(), &st) != 0) throw IoError(errno, path);
        RefuseIrregular(path, st);
        flags |= (mode == OpenMode::Read ? O_RDONLY : O_WRONLY) | O_NONBLOCK;
        break;
      }
      case OpenMode::CreateNew:
      case OpenMode::CreateTemporary:
        flags |= O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW;
        break;
    }
    int fd = ::open(native.c_str(), flags, mode == OpenMode::CreateTemporary ? 0600 : 0666);
    if (fd < 0) throw IoError(errno, path);
    if (mode == OpenMode::CreateTemporary) fd = LockNew(fd, path);
    OpenedRegular(fd, path);
    if ((flags & O_NONBLOCK) != 0) ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    // Segments are read and written front to back once.
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    return fd;
  }

  std::int32_t Read(Handle file, std::span<std::byte> buffer, const std::wstring& path) override {
    std::size_t done = 0;
    while (done < buffer.size()) {
      const ssize_t n = ::read(Fd(file), buffer.data() + done, buffer.size() - done);
      if (n < 0) {
        if (errno == EINTR) continue;
        throw IoError(errno, path);
      }
      if (n == 0) break;
      done += static_cast<std::size_t>(n);
    }
    return static_cast<std::int32_t>(done);
  }

  void Write(Handle file, std::span<const std::byte> data, const std::wstring& path) override {
    std::size_t done = 0;
    while (done < data.size()) {
      const ssize_t n = ::write(Fd(file), data.data() + done, data.size() - done);
      if (n < 0) {
        if (errno == EINTR) continue;
        throw IoError(errno, path);
      }
      if (n == 0) throw IoError(ENOSPC, path);
      done += static_cast<std::size_t>(n);
    }
  }

  std::int32_t Copy(Handle in, const std::wstring& in_path, Handle out, const std::wstring& out_path,
                    std::span<std::byte> buffer, std::int32_t length) override {
    std::int32_t done = 0;
    // The kernel copies without a trip through user memory where it can; any
    // refusal (other file systems, old kernels, or a real error) falls back to
    // read and write, which then reports a real error against the right file.
    while (done < length) {
      const ssize_t n = ::copy_file_range(Fd(in), nullptr, Fd(out), nullptr,
                                          static_cast<std::size_t>(length - done), 0);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        if (n == 0) return done;  // end of the source
        break;
      }
      done += static_cast<std::int32_t>(n);
    }
    if (done < length) {
      const std::int32_t got = Read(in, buffer.first(static_cast<std::size_t>(length - done)), in_path);
      Write(out, buffer.first(static_cast<std::size_t>(got)), out_path);
      done += got;
    }
    return done;
  }

  FileFacts Facts(Handle file, const std::wstring& path) override {
    struct stat st {};
    if (::fstat(Fd(file), &st) != 0) throw IoError(errno, path);
    return FileFacts{static_cast<std::int64_t>(st.st_size), static_cast<std::uint32_t>(st.st_mode & 0777), IdOf(st),
                     FileTime{static_cast<std::int64_t>(st.st_mtim.tv_sec), static_cast<std::int32_t>(st.st_mtim.tv_nsec)}};
  }

  void Seek(Handle file, std::int64_t offset, const std::wstring& path) override {
    if (::lseek(Fd(file), static_cast<off_t>(offset), SEEK_SET) < 0) throw IoError(errno, path);
  }

  void SetPermissions(Handle file, std::uint32_t permissions, const std::wstring& path) override {
    if (::fchmod(Fd(file), static_cast<mode_t>(permissions & 0777)) != 0) throw IoError(errno, path);
  }

  // The access time stays as it is.
  void SetModified(Handle file, const FileTime& time, const std::wstring& path) override {
    if (time.nanoseconds < 0 || time.nanoseconds > 999999999) throw IoError(EINVAL, path);
    struct timespec times[2] {};
    times[0].tv_nsec = UTIME_OMIT;
    times[1].tv_sec = static_cast<time_t>(time.seconds);
    times[1].tv_nsec = time.nanoseconds;
    if (static_cast<std::int64_t>(times[1].tv_sec) != time.seconds) throw IoError(EOVERFLOW, path);
    if (::futimens(Fd(file), times) != 0) throw IoError(errno, path);
  }

  void Flush(Handle file, const std::wstring& path) override {
    if (::fsync(Fd(file)) != 0) throw IoError(errno, path);
  }

  void StartFlush(Handle file) noexcept override {
#ifdef __linux__
    ::sync_file_range(Fd(file), 0, 0, SYNC_FILE_RANGE_WRITE);
#else
    (void)file;
#endif
  }

  void Close(Handle file, const std::wstring& path) override {
    if (::close(Fd(file)) != 0) throw IoError(errno, path);
  }

  void Abandon(Handle file) noexcept override { ::close(Fd(file)); }

  // The file stays open, and so locked, until it has its name.
  void Rename(Handle from, const std::wstring& from_path, const std::wstring& to, Replace) override {
    if (::rename(Native(from_path).c_str(), Native(to).c_str()) != 0) {
      const int error = errno;
      Abandon(from);
      throw IoError(error, to);
    }
    try {
      SyncFolder(to);
    } catch (...) {
      Abandon(from);
      throw;
    }
    Close(from, to);
  }

  std::vector<DirEntry> List(const std::wstring& folder, const std::wstring& pattern) override {
    std::vector<DirEntry> entries;
    const std::string where = folder.empty() ? std::string(".") : Native(folder);
    DIR* dir = ::opendir(where.c_str());
    if (dir == nullptr) {
      if (errno == ENOENT || errno == ENOTDIR) return entries;
      throw IoError(errno, folder);
    }
    for (;;) {
      errno = 0;
      const dirent* d = ::readdir(dir);
      if (d == nullptr) {
        const int error = errno;
        ::closedir(dir);
        if (error != 0) throw IoError(error, folder);
        return entries;
      }
      if (std::strcmp(d->d_name, ".") == 0 || std::strcmp(d->d_name, "..") == 0) continue;
      std::wstring name = FromNativeName(d->d_name);
      if (!Matches(pattern.c_str(), name.c_str())) continue;
      if (auto entry = Describe(::dirfd(dir), d->d_name, std::move(name))) entries.push_back(std::move(*entry));
    }
  }

  std::optional<DirEntry> LookUp(const std::wstring& path) override {
    if (path.empty()) return std::nullopt;
    return Describe(AT_FDCWD, Native(path).c_str(), FileNameOf(path));
  }

  bool Delete(const std::wstring& path) noexcept override {
    try {
      return ::unlink(Native(path).c_str()) == 0;
    } catch (...) {
      return false;
    }
  }

  std::optional<FileId> Identify(const std::wstring& path) override {
    struct stat st {};
    if (::lstat(Native(path).c_str(), &st) != 0) return std::nullopt;
    return IdOf(st);
  }

  bool DeleteIfSame(const std::wstring& path, const FileId& id) override {
    return Identify(path) == id && Delete(path);
  }

  bool RemoveStale(const std::wstring& path) override {
    const std::string native = Native(path);
    struct stat st {};
    if (::lstat(native.c_str(), &st) != 0) return false;
    if (S_ISLNK(st.st_mode)) return ::unlink(native.c_str()) == 0;  // never one of ours
    if (!S_ISREG(st.st_mode)) return false;
    const int fd = ::open(native.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    // The run that made it holds a lock on it until it has renamed it. Once
    // the lock is ours, the name is looked at again: the file opened may
    // have been renamed to its final name meanwhile, and another run's new
    // temporary file may sit at this name now.
    bool removed = false;
    struct stat open_st {};
    struct stat now {};
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::fstat(fd, &open_st) == 0 && open_st.st_nlink > 0 &&
        ::lstat(native.c_str(), &now) == 0 && now.st_ino == open_st.st_ino && now.st_dev == open_st.st_dev) {
      removed = ::unlink(native.c_str()) == 0;
    }
    ::close(fd);
    return removed;
  }

  // flock ends with the process. The file is readable by all, so another
  // account's run in a shared folder can take the same lock (flock needs no
  // write access). Whoever holds the lock alone removes the file, and only
  // while holding it; a run that locked a file removed meanwhile sees that
  // it has no name any more and tries again with a new one.
  //
  // A lock file that someone else deletes while it is held would let the
  // next run make a new one and lock that. So the holder also keeps a read
  // lock (an open file description's lock, which no other open or close in
  // this process ends) on one byte of the set's folder, chosen by the lock
  // file's name; the folder cannot go while the set lies in it. A run that
  // has locked its file looks there before it goes on: a read lock of
  // another run on that byte means that run still works on the set.
  Lock TakeLock(const std::wstring& path) override {
    const std::string native = Native(path);
    for (int attempt = 0; attempt <= 10; ++attempt) {
      const int fd = ::open(native.c_str(), O_RDONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644);
      if (fd < 0) {
        const int error = errno;
        const std::optional<Lock> judged = JudgeLockName(path, error);
        if (judged) return *judged;
        continue;  // a link that was at the name is gone
      }
      struct stat st {};
      if (::fstat(fd, &st) != 0) {
        const int error = errno;
        ::close(fd);
        throw IoError(error, path);
      }
      // Lock files are always empty; anything else at the name is not one.
      if (!S_ISREG(st.st_mode) || st.st_size != 0) {
        ::close(fd);
        return Lock{FolderTakesFiles(path) ? LockState::Blocked : LockState::NotWritable};
      }
      int locked = 0;
      while ((locked = ::flock(fd, LOCK_EX | LOCK_NB)) != 0 && errno == EINTR) {
      }
      if (locked != 0) {
        const int error = errno;
        ::close(fd);
        if (error == EWOULDBLOCK) return Lock{LockState::Busy};
        throw IoError(error, path);
      }
      struct stat now {};
      if (::fstat(fd, &st) == 0 && st.st_nlink > 0 && ::lstat(native.c_str(), &now) == 0 &&
          now.st_ino == st.st_ino && now.st_dev == st.st_dev) {
        // The umask may have kept others from reading it.
        if (st.st_uid == ::geteuid()) ::fchmod(fd, 0644);
        const int guard = GuardFolder(path);
        if (guard == kTaken) {
          // The file this run made in place of the removed one goes again.
          ReleaseLock(fd, path);
          return Lock{LockState::Busy};
        }
        Remember(fd, guard);
        return Lock{LockState::Held, fd};
      }
      ::close(fd);
    }
    throw IoError(EAGAIN, path);
  }

  // The folder's read lock goes first, while the file is still locked: a
  // run that takes the file afterwards must not find it still there.
  void ReleaseLock(Handle lock, const std::wstring& path) noexcept override {
    const int guard = Forget(Fd(lock));
    if (guard >= 0) ::close(guard);
    try {
      const std::string native = Native(path);
      struct stat st {};
      struct stat now {};
      if (::fstat(Fd(lock), &st) == 0 && ::lstat(native.c_str(), &now) == 0 && now.st_ino == st.st_ino &&
          now.st_dev == st.st_dev) {
        ::unlink(native.c_str());
      }
    } catch (...) {  // no memory for the name: the next run takes the file over
    }
    ::close(Fd(lock));
  }

 private:
  static constexpr int kTaken = -2;  // GuardFolder: another run holds the set

  // True when a new entry could be made in the folder of `path`.
  static bool FolderTakesFiles(const std::wstring& path) {
    const std::wstring folder = FolderOf(path);
    const std::string where = folder.empty() ? std::string(".") : Native(folder);
    if (::faccessat(AT_FDCWD, where.c_str(), W_OK | X_OK, AT_EACCESS) == 0) return true;
    return errno != EACCES && errno != EPERM && errno != EROFS && errno != ENOENT && errno != ENOTDIR;
  }

  // What it means that the lock file could not be opened with `error`;
  // nothing when a link at the name was removed and the lock is to be tried
  // again.
  static std::optional<Lock> JudgeLockName(const std::wstring& path, int error) {
    const std::string native = Native(path);
    struct stat st {};
    const bool occupied = ::lstat(native.c_str(), &st) == 0;
    if (!occupied) {
      // Nothing at the name, and none can be made: the folder takes no
      // files, or is not there at all.
      if (error == EACCES || error == EPERM || error == EROFS || error == ENOENT || error == ENOTDIR) {
        return Lock{LockState::NotWritable};
      }
      throw IoError(error, path);
    }
    if (!FolderTakesFiles(path)) return Lock{LockState::NotWritable};
    // A link is never followed, and never one of ours: it is removed and a
    // lock file made in its place. Anything else stays.
    if (S_ISLNK(st.st_mode) && ::unlink(native.c_str()) == 0) return std::nullopt;
    return Lock{LockState::Blocked};
  }

  // Takes the read lock on the set's byte of the folder of `path`: the
  // folder's descriptor, -1 where the folder cannot be locked (the lock
  // file alone guards the set then), kTaken when another run holds it.
  static int GuardFolder(const std::wstring& path) {
    const std::wstring folder = FolderOf(path);
    const int dir = ::open(folder.empty() ? "." : Native(folder).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) return -1;
    // FNV-1a of the lock file's name: the same byte for every run on the set.
    std::uint32_t hash = 2166136261u;
    for (const char c : Native(FileNameOf(path))) hash = (hash ^ static_cast<unsigned char>(c)) * 16777619u;
    struct flock byte {};
    byte.l_type = F_RDLCK;
    byte.l_whence = SEEK_SET;
    byte.l_start = static_cast<off_t>(hash);
    byte.l_len = 1;
    if (::fcntl(dir, F_OFD_SETLK, &byte) != 0) {
      ::close(dir);
      return -1;
    }
    // Asked after this run's own read lock is in place: of two runs that
    // race here, at least one sees the other.
    struct flock other = byte;
    other.l_type = F_WRLCK;
    other.l_pid = 0;
    if (::fcntl(dir, F_OFD_GETLK, &other) == 0 && other.l_type != F_UNLCK) {
      ::close(dir);
      return kTaken;
    }
    return dir;
  }

  void Remember(int lock, int guard) {
    if (guard < 0) return;
    const std::lock_guard<std::mutex> hold(guards_mutex_);
    guards_[lock] = guard;
  }

  int Forget(int lock) noexcept {
    const std::lock_guard<std::mutex> hold(guards_mutex_);
    const auto it = guards_.find(lock);
    if (it == guards_.end()) return -1;
    const int guard = it->second;
    guards_.erase(it);
    return guard;
  }

  std::mutex guards_mutex_;
  std::map<int, int> guards_;  // lock file descriptor -> its folder's
};

}  // namespace

FileSystem& SystemFileSystem() {
  static PosixFileSystem system;
  return system;
}

std::optional<DirEntry> LookUp(const std::wstring& path) { return SystemFileSystem().LookUp(path); }

bool DeleteFileAt(const std::wstring& path) noexcept { return SystemFileSystem().Delete(path); }

}  // namespace parcella
