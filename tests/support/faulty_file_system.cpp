/*
 * Counted calls pass through Fails before they reach the real file system, and the one whose
 * number matches the chosen one fails without being carried out. Methods that report failure by
 * exception mostly go through Step; those that can answer "nothing" or "no" ask Fails themselves
 * and return that answer. Read-only refusals are checked after counting, so a refused call still
 * uses up its number. The journal and the hooks other than on_call run after the real call has
 * returned, so work that threw leaves no trace in them.
 */
#include "support/faulty_file_system.h"

#include <algorithm>

#include "engine/io/path.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <cerrno>
#endif

namespace parcella::testing {
namespace {

#ifdef _WIN32
constexpr int kInjectedError = ERROR_IO_DEVICE;
constexpr int kDenied = ERROR_ACCESS_DENIED;
#else
constexpr int kInjectedError = EIO;
constexpr int kDenied = EACCES;
#endif

}  // namespace

// The number is kept in a local because other threads may advance the counter meanwhile. Numbers
// start at 1, so a fail_at_ of 0 matches none. With 3, calls 1 and 2 pass, 3 fails, and 4 onwards
// pass again, which lets cleanup after the failure run for real. An exception from on_call would
// end the process, as this is noexcept.
bool FaultyFileSystem::Fails() noexcept {
  const std::int64_t call = ++calls_;
  if (on_call) on_call(call);
  if (call != fail_at_) return false;
  failed_ = true;
  return true;
}

bool FaultyFileSystem::ReadOnly(const std::wstring& path) const {
  return std::any_of(read_only.begin(), read_only.end(), [&](const std::wstring& entry) {
    // The empty check must come first, since back() on an empty string is undefined. Paths are
    // compared exactly, so an entry has to be spelled as the caller spells it.
    return entry == path || (!entry.empty() && IsSeparator(entry.back()) && FolderOf(path) == entry);
  });
}

void FaultyFileSystem::Step(const std::wstring& path) {
  if (Fails()) throw IoError(kInjectedError, path);
}

FileSystem::Handle FaultyFileSystem::OpenHandle(const std::wstring& path, OpenMode mode) {
  Step(path);
  if (mode != OpenMode::Read && ReadOnly(path)) throw IoError(kDenied, path);
  return real_.OpenHandle(path, mode);
}

std::int32_t FaultyFileSystem::Read(Handle file, std::span<std::byte> buffer, const std::wstring& path) {
  Step(path);
  const std::int32_t got = real_.Read(file, buffer, path);
  if (on_read) on_read(path, got);
  return got;
}

void FaultyFileSystem::Write(Handle file, std::span<const std::byte> data, const std::wstring& path) {
  Step(path);
  real_.Write(file, data, path);
}

std::int32_t FaultyFileSystem::Copy(Handle in, const std::wstring& in_path, Handle out,
                                    const std::wstring& out_path, std::span<std::byte> buffer,
                                    std::int32_t length) {
  Step(out_path);
  const std::int32_t copied = real_.Copy(in, in_path, out, out_path, buffer, length);
  if (on_read) on_read(in_path, copied);
  // Only copies that returned are counted, so this number can lag behind calls_.
  ++copies_;
  if (after_copy) after_copy(copies_);
  return copied;
}

FileFacts FaultyFileSystem::Facts(Handle file, const std::wstring& path) {
  Step(path);
  return real_.Facts(file, path);
}

void FaultyFileSystem::Seek(Handle file, std::int64_t offset, const std::wstring& path) {
  Step(path);
  real_.Seek(file, offset, path);
}

void FaultyFileSystem::SetPermissions(Handle file, std::uint32_t permissions, const std::wstring& path) {
  Step(path);
  real_.SetPermissions(file, permissions, path);
}

void FaultyFileSystem::SetModified(Handle file, const FileTime& time, const std::wstring& path) {
  Step(path);
  if (refuse_times) throw IoError(kDenied, path);
  real_.SetModified(file, time, path);
}

void FaultyFileSystem::Flush(Handle file, const std::wstring& path) {
  Step(path);
  real_.Flush(file, path);
  // Recorded before the hook runs, so after_flush already finds this entry in the journal.
  journal.push_back(L"flush " + path);
  if (after_flush) after_flush(path);
}

void FaultyFileSystem::Close(Handle file, const std::wstring& path) {
  if (Fails()) {
    real_.Abandon(file);  // the handle is gone also when closing fails
    throw IoError(kInjectedError, path);
  }
  real_.Close(file, path);
}

void FaultyFileSystem::Abandon(Handle file) noexcept { real_.Abandon(file); }

void FaultyFileSystem::Rename(Handle from, const std::wstring& from_path, const std::wstring& to,
                              Replace how) {
  // Asked first and kept, so the call is counted even for a read-only target and the injected
  // error wins when both apply. Either way the handle is given up before the throw.
  const bool injected = Fails();
  if (injected || ReadOnly(to)) {
    real_.Abandon(from);
    throw IoError(injected ? kInjectedError : kDenied, to);
  }
  real_.Rename(from, from_path, to, how);
  journal.push_back(L"rename " + to);
}

std::vector<DirEntry> FaultyFileSystem::List(const std::wstring& folder, const std::wstring& pattern) {
  Step(folder);
  return real_.List(folder, pattern);
}

std::optional<DirEntry> FaultyFileSystem::LookUp(const std::wstring& path) {
  if (Fails()) return std::nullopt;
  return real_.LookUp(path);
}

bool FaultyFileSystem::Delete(const std::wstring& path) noexcept {
  // Fails stands on the left so that short-circuiting cannot skip the count.
  if (Fails() || ReadOnly(path)) return false;
  return real_.Delete(path);
}

std::optional<FileId> FaultyFileSystem::Identify(const std::wstring& path) {
  if (Fails()) return std::nullopt;
  return real_.Identify(path);
}

bool FaultyFileSystem::DeleteIfSame(const std::wstring& path, const FileId& id) {
  if (Fails() || ReadOnly(path)) return false;
  return real_.DeleteIfSame(path, id);
}

bool FaultyFileSystem::RemoveStale(const std::wstring& path) {
  if (Fails() || ReadOnly(path)) return false;
  return real_.RemoveStale(path);
}

FileSystem::Lock FaultyFileSystem::TakeLock(const std::wstring& path) {
  Step(path);
  // A read-only place is reported as a lock state, while an injected failure throws from Step.
  if (ReadOnly(path)) return Lock{LockState::NotWritable};
  return real_.TakeLock(path);
}

}  // namespace parcella::testing
