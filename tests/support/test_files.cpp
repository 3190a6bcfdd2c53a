/*
 * Creates, fills, inspects and removes real files for tests, through std::filesystem, standard
 * streams and direct system calls. Wide-string paths become fs::path values where they are used.
 * The byte and time helpers throw std::runtime_error on failure, so a test stops there instead of
 * comparing wrong data. Modification times have one implementation per platform, both counting
 * from 1970. A ScratchFolder must outlive the use of its files, because its destructor deletes the
 * whole tree.
 */
#include "support/test_files.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <fstream>
#include <random>
#include <stdexcept>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#endif

#include "engine/set/segment_set.h"

namespace fs = std::filesystem;

namespace parcella::testing {
namespace {

fs::path P(const std::wstring& path) { return fs::path(path); }

}  // namespace

ScratchFolder::ScratchFolder() {
  static std::atomic<int> counter{0};
  std::random_device random;
  for (;;) {
    // The random number keeps parallel test processes apart, the counter keeps folders within one
    // process apart.
    const fs::path candidate = fs::temp_directory_path() /
                               ("parcella-test-" + std::to_string(random()) + "-" +
                                std::to_string(counter++));
    // False means the folder already exists, so the loop tries another name and never adopts old
    // contents. Other errors throw.
    if (fs::create_directory(candidate)) {
      path_ = candidate.wstring() + kSeparator;
      return;
    }
  }
}

ScratchFolder::~ScratchFolder() {
  std::error_code ignored;
  // Owner rights come back first: a read-only file on Windows, or a folder without write
  // permission on Linux, would otherwise block the removal.
  for (const auto& entry : fs::recursive_directory_iterator(P(path_), ignored)) {
    fs::permissions(entry.path(), fs::perms::owner_all, fs::perm_options::add, ignored);
  }
  fs::remove_all(P(path_), ignored);
}

std::string Pattern(std::size_t size, unsigned seed) {
  std::string bytes(size, '\0');
  std::uint32_t x = seed * 2654435761u + 1;
  for (char& c : bytes) {
    x = x * 1664525u + 1013904223u;
    // Takes the top byte because the low bits of such a generator repeat quickly: the lowest byte
    // has a period of 256, so blocks of that size would all look alike.
    c = static_cast<char>(x >> 24);
  }
  return bytes;
}

void WriteBytes(const std::wstring& path, const std::string& bytes) {
  std::ofstream out(P(path), std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write test file");
}

void AppendBytes(const std::wstring& path, const std::string& bytes) {
  std::ofstream out(P(path), std::ios::binary | std::ios::app);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot append to test file");
}

std::string ReadBytes(const std::wstring& path) {
  std::ifstream in(P(path), std::ios::binary);
  if (!in) throw std::runtime_error("cannot read test file");
  return std::string(std::istreambuf_iterator<char>(in), {});
}

bool Exists(const std::wstring& path) { return fs::exists(P(path)); }

std::int64_t SizeOf(const std::wstring& path) {
  return static_cast<std::int64_t>(fs::file_size(P(path)));
}

// resize_file needs an existing file, hence the empty write first. The added range reads as zeros
// without being written here.
void MakeSparse(const std::wstring& path, std::int64_t size) {
  WriteBytes(path, "");
  fs::resize_file(P(path), static_cast<std::uintmax_t>(size));
}

void SetReadOnly(const std::wstring& path, bool read_only) {
  // Covers all three write bits, so clearing the state does not restore the earlier mode: on Linux
  // 0644 becomes 0444 and then 0666.
  const auto write = fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write;
  fs::permissions(P(path), write, read_only ? fs::perm_options::remove : fs::perm_options::add);
}

bool ReadOnlyFilesAreProtected() {
  // Probed once per process by really opening a read-only file for appending. The stream is
  // declared after the folder and so closes before the folder is deleted, which Windows needs.
  static const bool protected_ = [] {
    ScratchFolder dir;
    const std::wstring probe = dir / L"probe";
    WriteBytes(probe, "x");
    SetReadOnly(probe, true);
    std::ofstream out(P(probe), std::ios::binary | std::ios::app);
    return !out.is_open();
  }();
  return protected_;
}

std::vector<std::wstring> Names(const std::wstring& folder) {
  std::vector<std::wstring> names;
  for (const auto& entry : fs::directory_iterator(P(folder))) {
    names.push_back(entry.path().filename().wstring());
  }
  // Directory iteration has no guaranteed order. Subfolder names are in the list too.
  std::sort(names.begin(), names.end());
  return names;
}

#ifdef _WIN32
namespace {
// 11,644,473,600 seconds at 10,000,000 ticks each.
constexpr std::int64_t kTicksFrom1601To1970 = 116444736000000000;

// Asks for attribute access only and shares everything, so other open handles seldom get in the
// way. The backup flag lets it open folders too. The caller closes the handle.
HANDLE OpenAttributes(const std::wstring& path, DWORD access) {
  const HANDLE h = ::CreateFileW(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                 OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) throw std::runtime_error("cannot open " + fs::path(path).string());
  return h;
}
}  // namespace

FileTime ModifiedTimeOf(const std::wstring& path) {
  const HANDLE h = OpenAttributes(path, FILE_READ_ATTRIBUTES);
  FILETIME stamp{};
  const bool ok = ::GetFileTime(h, nullptr, nullptr, &stamp);
  ::CloseHandle(h);
  if (!ok) throw std::runtime_error("no time for " + fs::path(path).string());
  // The high half is widened before the shift, which would otherwise lose it. 12,345,678 ticks
  // after 1970 give 1 second and 234,567,800 ns.
  const auto ticks = static_cast<std::int64_t>((static_cast<std::uint64_t>(stamp.dwHighDateTime) << 32) |
                                               stamp.dwLowDateTime) - kTicksFrom1601To1970;
  return FileTime{ticks / 10000000, static_cast<std::int32_t>(ticks % 10000000) * 100};
}

void SetModifiedTime(const std::wstring& path, const FileTime& time) {
  // Whole ticks only: 234,567,899 ns is stored as 2,345,678 ticks and reads back as 234,567,800
  // ns.
  const auto ticks = static_cast<std::uint64_t>(time.seconds * 10000000 + time.nanoseconds / 100 + kTicksFrom1601To1970);
  const FILETIME stamp{static_cast<DWORD>(ticks & 0xFFFFFFFFu), static_cast<DWORD>(ticks >> 32)};
  const HANDLE h = OpenAttributes(path, FILE_WRITE_ATTRIBUTES);
  const bool ok = ::SetFileTime(h, nullptr, nullptr, &stamp);
  ::CloseHandle(h);
  if (!ok) throw std::runtime_error("cannot set the time of " + fs::path(path).string());
}
#else
FileTime ModifiedTimeOf(const std::wstring& path) {
  struct stat st {};
  if (::stat(fs::path(path).c_str(), &st) != 0) throw std::runtime_error("no time for " + fs::path(path).string());
  return FileTime{static_cast<std::int64_t>(st.st_mtim.tv_sec), static_cast<std::int32_t>(st.st_mtim.tv_nsec)};
}

void SetModifiedTime(const std::wstring& path, const FileTime& time) {
  struct timespec times[2] {};
  // Entry 0 is the access time, which stays as it is; entry 1 is the modification time.
  times[0].tv_nsec = UTIME_OMIT;
  times[1].tv_sec = static_cast<time_t>(time.seconds);
  times[1].tv_nsec = time.nanoseconds;
  if (::utimensat(AT_FDCWD, fs::path(path).c_str(), times, 0) != 0) {
    throw std::runtime_error("cannot set the time of " + fs::path(path).string());
  }
}
#endif

std::wstring Native(std::wstring path) {
  if (kSeparator != L'\\') std::replace(path.begin(), path.end(), L'\\', kSeparator);
  return path;
}

std::wstring FromEnvironment(const char* name) {
#ifdef _WIN32
  // Widens character by character, so names must be plain ASCII.
  const std::wstring wide(name, name + std::char_traits<char>::length(name));
  const wchar_t* value = _wgetenv(wide.c_str());
  return value ? value : L"";
#else
  const char* value = std::getenv(name);
  return value ? fs::path(value).wstring() : L"";
#endif
}

void SetEnvironment(const char* name, const std::wstring& value) {
#ifdef _WIN32
  // _wputenv keeps the C library's copy, which _wgetenv reads, and the
  // process environment, which children inherit, the same.
  const std::wstring entry = std::wstring(name, name + std::char_traits<char>::length(name)) + L"=" + value;
  // An empty value removes the variable here, while setenv keeps it as empty. FromEnvironment
  // returns an empty string either way.
  _wputenv(entry.c_str());
#else
  ::setenv(name, fs::path(value).string().c_str(), 1);
#endif
}

std::wstring FolderFromEnvironment(const char* name) {
  std::wstring folder = FromEnvironment(name);
  // An unset variable stays empty; adding a separator would turn it into the root folder.
  if (!folder.empty() && folder.back() != kSeparator) folder += kSeparator;
  return folder;
}

}  // namespace parcella::testing
