/*
 * Carries out the file-system port with Win32 calls. Paths pass through Extended on their way to
 * the system, while errors keep the path as the caller gave it. OpenOrThrow turns a disposition
 * and access rights into a handle that the File stores as an integer; INVALID_HANDLE_VALUE is -1,
 * the same mark the class uses for no handle. Failed opens, transfers and moves raise an IoError
 * from GetLastError, which DescribeError later turns into the system's text.
 */
#include <windows.h>

#include "engine/file_system.h"
#include "engine/segment_set.h"

namespace parcella {
namespace {

HANDLE AsHandle(std::intptr_t h) { return reinterpret_cast<HANDLE>(h); }

// A long path reaches the file system only in the \\?\ form, unless long
// paths are switched on for the whole system. That form is taken literally,
// so the path is made full and normalised first. Paths shorter than the
// limit for folders (MAX_PATH less room for an 8.3 name) stay as they are.
std::wstring Extended(const std::wstring& path) {
  constexpr std::size_t kShortEnough = MAX_PATH - 12;
  // With MAX_PATH at 260, paths of up to 247 characters go through unchanged, as do those already
  // in a literal or device form, which must not get a second prefix.
  if (path.size() < kShortEnough || path.starts_with(L"\\\\?\\") || path.starts_with(L"\\\\.\\")) {
    return path;
  }
  // The first call returns the size with the terminator, the second the length without it. A
  // result not below the size means the buffer no longer sufficed, for instance because the
  // current directory changed in between. The path is then used as given, and the call that
  // follows reports what is wrong.
  const DWORD size = ::GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
  if (size == 0) return path;
  std::wstring full(size, L'\0');
  const DWORD n = ::GetFullPathNameW(path.c_str(), size, full.data(), nullptr);
  if (n == 0 || n >= size) return path;
  full.resize(n);
  if (full.starts_with(L"\\\\")) return L"\\\\?\\UNC\\" + full.substr(2);  // \\server\share\...
  return L"\\\\?\\" + full;
}

// Other processes may read and write the file meanwhile, but not delete it.
std::intptr_t OpenOrThrow(const std::wstring& path, DWORD disposition,
                          DWORD access = GENERIC_READ | GENERIC_WRITE) {
  const HANDLE h = ::CreateFileW(Extended(path).c_str(), access,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, disposition,
                                 FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (h == INVALID_HANDLE_VALUE) throw IoError(static_cast<int>(::GetLastError()), path);
  return reinterpret_cast<std::intptr_t>(h);
}

DirEntry EntryOf(const WIN32_FIND_DATAW& data) {
  const bool folder = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  // The high half is widened before the shift, which would otherwise be lost in 32 bits: high 1
  // and low 0 make 4294967296 bytes.
  const std::int64_t size =
      folder ? 0
             : static_cast<std::int64_t>((static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) |
                                         data.nFileSizeLow);
  return DirEntry{data.cFileName, size, folder};
}

std::wstring SystemText(DWORD code) {
  wchar_t* text = nullptr;
  // The system allocates the text, so it is released with LocalFree after copying. Inserts are
  // ignored because no arguments are passed for placeholders such as %1. An unknown code yields no
  // text, and the number is shown instead.
  const DWORD n = ::FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::wstring result = n != 0 ? std::wstring(text, n) : L"Fehler " + std::to_wstring(code);
  if (text != nullptr) ::LocalFree(text);
  // System messages usually end in a line break, which would spoil the text they are placed in.
  while (!result.empty() && (result.back() == L'\r' || result.back() == L'\n' || result.back() == L' '))
    result.pop_back();
  return result;
}

}  // namespace

IoError IoError::NameTooLong(std::wstring path) {
  return IoError(ERROR_FILENAME_EXCED_RANGE, std::move(path));
}

std::wstring DescribeError(const std::exception& error) {
  if (const auto* io = dynamic_cast<const IoError*>(&error)) {
    return io->path() + L":\r" + SystemText(static_cast<DWORD>(io->code_value()));
  }
  const char* what = error.what();
  // The length -1 makes the count include the terminator, so the string gets one character less
  // and the terminator lands on the string's own. An empty or unconvertible message gives empty
  // text.
  const int n = ::MultiByteToWideChar(CP_UTF8, 0, what, -1, nullptr, 0);
  std::wstring text(n > 0 ? n - 1 : 0, L'\0');
  if (n > 1) ::MultiByteToWideChar(CP_UTF8, 0, what, -1, text.data(), n);
  return text;
}

File File::OpenExisting(const std::wstring& path) { return File(OpenOrThrow(path, OPEN_EXISTING), path); }
File File::OpenForReading(const std::wstring& path) {
  // Asking for read access alone lets a file marked read-only open too.
  return File(OpenOrThrow(path, OPEN_EXISTING, GENERIC_READ), path);
}
File File::Create(const std::wstring& path) { return File(OpenOrThrow(path, CREATE_ALWAYS), path); }
File File::CreateNew(const std::wstring& path) { return File(OpenOrThrow(path, CREATE_NEW), path); }

std::int32_t File::Read(std::span<std::byte> buffer) {
  std::size_t done = 0;
  while (done < buffer.size()) {
    DWORD got = 0;
    if (!::ReadFile(AsHandle(handle_), buffer.data() + done, static_cast<DWORD>(buffer.size() - done),
                    &got, nullptr)) {
      throw IoError(static_cast<int>(::GetLastError()), path_);
    }
    // A successful read of no bytes marks the end of the file.
    if (got == 0) break;
    done += got;
  }
  return static_cast<std::int32_t>(done);
}

void File::Write(std::span<const std::byte> data) {
  std::size_t done = 0;
  while (done < data.size()) {
    DWORD put = 0;
    if (!::WriteFile(AsHandle(handle_), data.data() + done, static_cast<DWORD>(data.size() - done),
                     &put, nullptr)) {
      throw IoError(static_cast<int>(::GetLastError()), path_);
    }
    // Success without progress would repeat forever, so it counts as a full disk.
    if (put == 0) throw IoError(ERROR_DISK_FULL, path_);
    done += put;
  }
}

std::int32_t File::CopyTo(File& out, std::span<std::byte> buffer, std::int32_t length) {
  // The whole copy goes through the buffer, which must hold `length` bytes. At the end of the
  // source nothing is read, and the empty write does nothing.
  const std::int32_t got = Read(buffer.first(static_cast<std::size_t>(length)));
  out.Write(buffer.first(static_cast<std::size_t>(got)));
  return got;
}

void File::Flush() {
  if (!::FlushFileBuffers(AsHandle(handle_))) throw IoError(static_cast<int>(::GetLastError()), path_);
}

void File::Close() {
  const HANDLE h = AsHandle(handle_);
  // Cleared first, so that the destructor does not close the handle a second time when this
  // raises. Closing twice is harmless for the same reason.
  handle_ = -1;
  if (h != INVALID_HANDLE_VALUE && !::CloseHandle(h)) {
    throw IoError(static_cast<int>(::GetLastError()), path_);
  }
}

void File::Abandon() noexcept {
  if (handle_ != -1) ::CloseHandle(AsHandle(handle_));
  handle_ = -1;
}

std::vector<DirEntry> ListFolder(const std::wstring& folder, const std::wstring& pattern) {
  std::vector<DirEntry> entries;
  WIN32_FIND_DATAW data;
  const HANDLE find = ::FindFirstFileW(Extended(folder + pattern).c_str(), &data);
  if (find == INVALID_HANDLE_VALUE) return entries;
  do {
    const std::wstring_view name(data.cFileName);
    // In a do-while loop this jumps to the condition, so the search still moves on to the next
    // entry.
    if (name == L"." || name == L"..") continue;
    entries.push_back(EntryOf(data));
  } while (::FindNextFileW(find, &data));
  ::FindClose(find);
  return entries;
}

std::optional<DirEntry> LookUp(const std::wstring& path) {
  WIN32_FIND_DATAW data;
  const HANDLE find = ::FindFirstFileW(Extended(path).c_str(), &data);
  if (find == INVALID_HANDLE_VALUE) return std::nullopt;
  ::FindClose(find);
  // The name comes from the folder itself, so it has the stored upper and lower case, whatever
  // case `path` used.
  return EntryOf(data);
}

std::wstring FromAnsiCodePage(std::string_view bytes) {
  // The conversion rejects a length of 0, so empty text is answered here.
  if (bytes.empty()) return {};
  const int length = static_cast<int>(bytes.size());
  const int n = ::MultiByteToWideChar(CP_ACP, 0, bytes.data(), length, nullptr, 0);
  std::wstring out(static_cast<std::size_t>(n > 0 ? n : 0), L'\0');
  if (n > 0) ::MultiByteToWideChar(CP_ACP, 0, bytes.data(), length, out.data(), n);
  return out;
}

bool SameFileName(std::wstring_view a, std::wstring_view b) noexcept {
  // A failed comparison returns 0, which is not CSTR_EQUAL and so means different names.
  return ::CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(), static_cast<int>(b.size()),
                                TRUE) == CSTR_EQUAL;
}

bool DeleteFileAt(const std::wstring& path) noexcept {
  try {
    return ::DeleteFileW(Extended(path).c_str()) != 0;
  } catch (...) {  // no memory for the longer form
    return false;
  }
}

void MoveReplacing(const std::wstring& from, const std::wstring& to) {
  // A File that still has `from` open blocks the move, because OpenOrThrow does not share
  // deletion; close it first. Write-through makes the call return only once the move has reached
  // the disk.
  if (!::MoveFileExW(Extended(from).c_str(), Extended(to).c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    throw IoError(static_cast<int>(::GetLastError()), to);
  }
}

// WC_NO_BEST_FIT_CHARS keeps the conversion from choosing a look-alike, and
// the default character it falls back to instead is reported. A UTF-8 OEM
// code page takes neither; there every character has a form except a lone
// surrogate, which WC_ERR_INVALID_CHARS reports.
std::optional<std::string> ToOemCodePage(std::wstring_view text) {
  if (text.empty()) return std::string();
  const UINT code_page = ::GetOEMCP();
  const bool utf8 = code_page == CP_UTF8;
  const DWORD flags = utf8 ? WC_ERR_INVALID_CHARS : WC_NO_BEST_FIT_CHARS;
  BOOL used_default = FALSE;
  // For UTF-8 the pointer must be null, or the call fails; `used_default` then stays FALSE and the
  // checks below rest on the count alone.
  BOOL* const report = utf8 ? nullptr : &used_default;
  const int length = static_cast<int>(text.size());
  const int n = ::WideCharToMultiByte(code_page, flags, text.data(), length, nullptr, 0, nullptr, report);
  // The measuring pass already finds a character without an exact form: the count is 0 under
  // UTF-8, and the flag is set otherwise.
  if (n <= 0 || used_default) return std::nullopt;
  std::string out(static_cast<std::size_t>(n), '\0');
  if (::WideCharToMultiByte(code_page, flags, text.data(), length, out.data(), n, nullptr, report) != n ||
      used_default) {
    return std::nullopt;
  }
  return out;
}

}  // namespace parcella
