/*
 * Carries out the file-system port with POSIX calls. The four ways to open a file differ only in
 * the flags they give OpenOrThrow, which returns a descriptor that the File then owns until Close
 * or Abandon. Read and Write loop over partial transfers, and CopyTo falls back on both of them.
 * Failed opens, transfers and moves become an IoError made from errno, while listing, lookup and
 * deletion answer with an empty result or false. Wide paths become bytes through Native just
 * before a system call.
 */
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <iterator>
#include <cstring>

#include "engine/file_system.h"
#include "engine/segment_set.h"
#include "engine/text.h"

namespace parcella {
namespace {

// Names are bytes here; the mapping keeps any that are not UTF-8 exactly.
std::string Native(const std::wstring& path) { return ToNativeName(path); }

int OpenOrThrow(const std::wstring& path, int flags) {
  // O_CLOEXEC keeps the descriptor out of programs started later. The mode 0666, less the umask,
  // counts only when O_CREAT makes a new file.
  const int fd = ::open(Native(path).c_str(), flags | O_CLOEXEC, 0666);
  if (fd < 0) throw IoError(errno, path);
  // Segments are read and written front to back once.
  ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
  return fd;
}

// "?" matches one character, "*" any run; everything else itself.
bool Matches(const wchar_t* pattern, const wchar_t* name) {
  for (; *pattern != L'\0'; ++pattern, ++name) {
    // Tries the rest of the pattern at each position from the empty run up to the end of the name.
    // With "a*.x" and "ab.x", ".x" fails at "b.x" and matches one character later. Both exits
    // return, so the test below never sees a star.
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

DirEntry EntryOf(std::wstring name, const struct stat& st) {
  const bool folder = S_ISDIR(st.st_mode);
  return DirEntry{std::move(name), folder ? 0 : static_cast<std::int64_t>(st.st_size), folder};
}

// Code page 850, bytes 0x80 to 0xFF.
constexpr char16_t kCp850High[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x00FF, 0x00D6, 0x00DC, 0x00F8, 0x00A3, 0x00D8, 0x00D7, 0x0192,
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,
    0x00BF, 0x00AE, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x00C1, 0x00C2, 0x00C0,
    0x00A9, 0x2563, 0x2551, 0x2557, 0x255D, 0x00A2, 0x00A5, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x00E3, 0x00C3,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x00A4,
    0x00F0, 0x00D0, 0x00CA, 0x00CB, 0x00C8, 0x0131, 0x00CD, 0x00CE,
    0x00CF, 0x2518, 0x250C, 0x2588, 0x2584, 0x00A6, 0x00CC, 0x2580,
    0x00D3, 0x00DF, 0x00D4, 0x00D2, 0x00F5, 0x00D5, 0x00B5, 0x00FE,
    0x00DE, 0x00DA, 0x00DB, 0x00D9, 0x00FD, 0x00DD, 0x00AF, 0x00B4,
    0x00AD, 0x00B1, 0x2017, 0x00BE, 0x00B6, 0x00A7, 0x00F7, 0x00B8,
    0x00B0, 0x00A8, 0x00B7, 0x00B9, 0x00B3, 0x00B2, 0x25A0, 0x00A0,
};

// Windows-1252, bytes 0x80 to 0x9F; the five it leaves out stay the C1
// controls of the same number, as Windows reads them. From 0xA0 on it is
// Latin-1.
constexpr char16_t kCp1252Low[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

}  // namespace

IoError IoError::NameTooLong(std::wstring path) { return IoError(ENAMETOOLONG, std::move(path)); }

std::wstring DescribeError(const std::exception& error) {
  if (const auto* io = dynamic_cast<const IoError*>(&error)) {
    return io->path() + L": " + FromUtf8(std::strerror(io->code_value()));
  }
  return FromUtf8(error.what());
}

File File::OpenExisting(const std::wstring& path) { return File(OpenOrThrow(path, O_RDWR), path); }

File File::OpenForReading(const std::wstring& path) {
  return File(OpenOrThrow(path, O_RDONLY), path);
}

File File::Create(const std::wstring& path) {
  return File(OpenOrThrow(path, O_RDWR | O_CREAT | O_TRUNC), path);
}

File File::CreateNew(const std::wstring& path) {
  // O_EXCL makes the check and the creation one step, so two processes cannot both get the same
  // name.
  return File(OpenOrThrow(path, O_RDWR | O_CREAT | O_EXCL), path);
}

std::int32_t File::Read(std::span<std::byte> buffer) {
  std::size_t done = 0;
  while (done < buffer.size()) {
    const ssize_t n = ::read(static_cast<int>(handle_), buffer.data() + done, buffer.size() - done);
    if (n < 0) {
      // A signal arrived before any byte was read; nothing is lost by asking again.
      if (errno == EINTR) continue;
      throw IoError(errno, path_);
    }
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  return static_cast<std::int32_t>(done);
}

void File::Write(std::span<const std::byte> data) {
  std::size_t done = 0;
  while (done < data.size()) {
    const ssize_t n = ::write(static_cast<int>(handle_), data.data() + done, data.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      throw IoError(errno, path_);
    }
    // No progress on a non-empty request would loop forever, so it is reported as a full disk.
    if (n == 0) throw IoError(ENOSPC, path_);
    done += static_cast<std::size_t>(n);
  }
}

std::int32_t File::CopyTo(File& out, std::span<std::byte> buffer, std::int32_t length) {
  std::int32_t done = 0;
  // The kernel copies without a trip through user memory where it can; any
  // refusal (other file systems, old kernels, or a real error) falls back to
  // read and write, which then reports a real error against the right file.
  while (done < length) {
    // The null offsets make the kernel use and advance both files' own positions, so a later call
    // or the fallback carries on exactly where this one stopped.
    const ssize_t n = ::copy_file_range(static_cast<int>(handle_), nullptr,
                                        static_cast<int>(out.handle_), nullptr,
                                        static_cast<std::size_t>(length - done), 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0) return done;  // end of the source
      break;
    }
    done += static_cast<std::int32_t>(n);
  }
  if (done < length) {
    // Only the remainder goes through the buffer: if the kernel copied 600 of 1000 bytes and then
    // refused, 400 are read here. A short read means the end of the source, and only what was read
    // is written.
    const std::int32_t got = Read(buffer.first(static_cast<std::size_t>(length - done)));
    out.Write(buffer.first(static_cast<std::size_t>(got)));
    done += got;
  }
  return done;
}

void File::Flush() {
  if (::fsync(static_cast<int>(handle_)) != 0) throw IoError(errno, path_);
}

void File::Close() {
  const int fd = static_cast<int>(handle_);
  // Cleared before closing, so that after a failure the destructor does not close the number
  // again; by then it may belong to another file.
  handle_ = -1;
  if (fd >= 0 && ::close(fd) != 0) throw IoError(errno, path_);
}

void File::Abandon() noexcept {
  if (handle_ >= 0) ::close(static_cast<int>(handle_));
  handle_ = -1;
}

std::vector<DirEntry> ListFolder(const std::wstring& folder, const std::wstring& pattern) {
  std::vector<DirEntry> entries;
  // opendir needs a name, so an empty folder stands for the current directory.
  const std::string where = folder.empty() ? std::string(".") : Native(folder);
  DIR* dir = ::opendir(where.c_str());
  if (dir == nullptr) return entries;
  while (const dirent* d = ::readdir(dir)) {
    if (std::strcmp(d->d_name, ".") == 0 || std::strcmp(d->d_name, "..") == 0) continue;
    std::wstring name = FromNativeName(d->d_name);
    if (!Matches(pattern.c_str(), name.c_str())) continue;
    struct stat st {};
    // The status is taken by the raw name relative to the open folder. Flag 0 follows links, so a
    // link to a folder counts as a folder; an entry that vanished meanwhile is left out.
    if (::fstatat(::dirfd(dir), d->d_name, &st, 0) != 0) continue;
    entries.push_back(EntryOf(std::move(name), st));
  }
  ::closedir(dir);
  return entries;
}

std::optional<DirEntry> LookUp(const std::wstring& path) {
  struct stat st {};
  if (path.empty() || ::stat(Native(path).c_str(), &st) != 0) return std::nullopt;
  return EntryOf(FileNameOf(path), st);
}

std::wstring FromAnsiCodePage(std::string_view bytes) {
  std::wstring out;
  out.reserve(bytes.size());
  for (const char b : bytes) {
    const auto byte = static_cast<unsigned char>(b);
    // Only 0x80 to 0x9F need the table: 0x80 gives 0x20AC, while 0xE4 stays 0x00E4. The unsigned
    // byte matters, as a plain char may be negative.
    out += static_cast<wchar_t>(byte >= 0x80 && byte < 0xA0 ? kCp1252Low[byte - 0x80] : byte);
  }
  return out;
}

bool SameFileName(std::wstring_view a, std::wstring_view b) noexcept { return a == b; }

bool DeleteFileAt(const std::wstring& path) noexcept {
  try {
    return ::unlink(Native(path).c_str()) == 0;
  } catch (...) {
    return false;
  }
}

void MoveReplacing(const std::wstring& from, const std::wstring& to) {
  // rename puts the new file in place in one step, so a reader of the target name finds either the
  // old file or the new one.
  if (::rename(Native(from).c_str(), Native(to).c_str()) != 0) throw IoError(errno, to);
}

std::optional<std::string> ToOemCodePage(std::wstring_view text) {
  std::string out;
  out.reserve(text.size());
  for (const wchar_t c : text) {
    if (c < 0x80) {
      out += static_cast<char>(c);
      continue;
    }
    const auto* const found = std::find(std::begin(kCp850High), std::end(kCp850High), static_cast<char16_t>(c));
    // The search compared only the low 16 bits, so larger characters are refused here; 0x100C7
    // would otherwise pass for 0x00C7.
    if (c > 0xFFFF || found == std::end(kCp850High)) return std::nullopt;
    // The position in the table gives the byte: 0x00E4 stands at index 4 and becomes 0x84.
    out += static_cast<char>(0x80 + (found - std::begin(kCp850High)));
  }
  return out;
}

}  // namespace parcella
