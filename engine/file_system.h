// The narrow file-system port of the segment engine. Everything the engine
// does to the disk goes through here; file_system_win.cpp and
// file_system_posix.cpp implement it. Paths are full paths as wide text.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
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

 private:
  std::wstring path_;
};

// The text a user is shown for an error that ended an operation: the path
// and the system's own description for an IoError, the message otherwise.
std::wstring DescribeError(const std::exception& error);

// One open file. Move-only; the destructor closes without reporting, so code
// that must know whether the data reached the file calls Close().
class File {
 public:
  // An existing file, opened for reading and writing; never created. Other
  // processes may read and write it meanwhile. A read-only or locked file
  // fails here.
  static File OpenExisting(const std::wstring& path);
  // An existing file for reading only (the settings file).
  static File OpenForReading(const std::wstring& path);
  // An output file for reading and writing; an existing one is emptied.
  static File Create(const std::wstring& path);
  // An output file that must not exist yet (for a private temporary name).
  static File CreateNew(const std::wstring& path);

  File(File&& other) noexcept;
  File& operator=(File&& other) noexcept;
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  ~File();

  // Reads up to buffer.size() bytes. Returns fewer only at the end of the
  // file, and 0 there.
  std::int32_t Read(std::span<std::byte> buffer);
  // Writes every byte or raises (a full disk raises).
  void Write(std::span<const std::byte> data);
  // Copies up to `length` bytes from this file's position to `out`'s, using
  // `buffer` (at least `length` bytes) where the kernel cannot copy by itself.
  // Returns the bytes copied; fewer than `length` only at the end of this file.
  std::int32_t CopyTo(File& out, std::span<std::byte> buffer, std::int32_t length);
  // Pushes written data through to the storage device.
  void Flush();
  // Closes and reports a failure to finish writing.
  void Close();
  // Closes without reporting, on a path that already failed.
  void Abandon() noexcept;

  const std::wstring& path() const noexcept { return path_; }

 private:
  File(std::intptr_t handle, std::wstring path) noexcept : handle_(handle), path_(std::move(path)) {}
  std::intptr_t handle_ = -1;
  std::wstring path_;
};

struct DirEntry {
  std::wstring name;  // without the folder
  std::int64_t size = 0;  // 0 for a folder
  bool is_folder = false;
};

// Entries of `folder` (empty or ending in a separator) whose names match
// `pattern` ("?" one character, "*" any run). Every kind of entry counts.
// The order is the file system's own. Empty when nothing matches or the
// folder cannot be listed.
std::vector<DirEntry> ListFolder(const std::wstring& folder, const std::wstring& pattern);

// The listing entry of one path, found without opening the file.
std::optional<DirEntry> LookUp(const std::wstring& path);

// `bytes` read in the system's ANSI code page (Windows-1252 on a western
// Windows; Windows-1252 elsewhere), for text that older versions and
// editors wrote in it.
std::wstring FromAnsiCodePage(std::string_view bytes);

// True when the file system takes `a` and `b` for one name. Windows ignores
// case for every letter, as NTFS does (not only A to Z); elsewhere names are
// compared exactly.
bool SameFileName(std::wstring_view a, std::wstring_view b) noexcept;

// Deletes one file; false when it cannot be deleted (in use, read-only,
// no rights, a folder, missing).
bool DeleteFileAt(const std::wstring& path) noexcept;

// Moves `from` over `to`, replacing `to`. Both lie in one folder.
void MoveReplacing(const std::wstring& from, const std::wstring& to);

// `text` in the code page in which the command processor reads batch files
// (the OEM code page, 850 on a German system), or nothing when any of its
// characters has no exact form there. No look-alike is ever put in place of
// a missing character: a best fit turns a typographic quote into '"', which
// ends a quoted name in the batch file.
std::optional<std::string> ToOemCodePage(std::wstring_view text);

}  // namespace parcella
