// A file system that hands every call to the system's own and fails the
// n-th one (counting from 1), as a disk, a network share or a removed
// medium may at any moment: the call raises the I/O error the port would
// raise, or reports "nothing there" / "not deleted" where the port reports
// failures that way. Run an operation with n = 1, 2, ... until it completes
// untouched, and every call has failed once.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/io/file_system.h"

namespace parcella::testing {

class FaultyFileSystem final : public FileSystem {
 public:
  // 0 fails nothing and only counts.
  explicit FaultyFileSystem(std::int64_t fail_at = 0) : fail_at_(fail_at) {}

  std::int64_t calls() const noexcept { return calls_; }
  bool failed() const noexcept { return failed_; }
  // Runs before each call with its number, for a test that wants to stop
  // the process there instead (a kill).
  std::function<void(std::int64_t)> on_call;
  // Runs after the n-th Copy (counting from 1) has returned, for a test
  // that changes the source between two reads or after the last one.
  std::function<void(std::int64_t)> after_copy;
  // Runs after each Flush has reached the device, with the file's path: a
  // slow device, during which the user may do something.
  std::function<void(const std::wstring&)> after_flush;
  // Runs after each read (also a copy's) with the path and the bytes read,
  // from whichever thread reads (a repair's workers read too).
  std::function<void(const std::wstring&, std::int64_t)> on_read;
  // What reached the device, in order: "flush PATH" and "rename TO".
  std::vector<std::wstring> journal;
  // What may only be read, as on a CD, a read-only share or with the
  // read-only attribute: a folder (ending in a separator) with everything
  // in it, or one file. Creating there, opening for writing, renaming to,
  // locking and deleting fail as the system refuses them (access denied),
  // also for root, whom permission bits do not stop.
  std::vector<std::wstring> read_only;
  // A file system that keeps no time it is given (a FAT medium outside
  // its range, a share that refuses): SetModified fails as access denied.
  bool refuse_times = false;

  Handle OpenHandle(const std::wstring& path, OpenMode mode) override;
  std::int32_t Read(Handle file, std::span<std::byte> buffer, const std::wstring& path) override;
  void Write(Handle file, std::span<const std::byte> data, const std::wstring& path) override;
  std::int32_t Copy(Handle in, const std::wstring& in_path, Handle out, const std::wstring& out_path,
                    std::span<std::byte> buffer, std::int32_t length) override;
  FileFacts Facts(Handle file, const std::wstring& path) override;
  void Seek(Handle file, std::int64_t offset, const std::wstring& path) override;
  void SetPermissions(Handle file, std::uint32_t permissions, const std::wstring& path) override;
  void SetModified(Handle file, const FileTime& time, const std::wstring& path) override;
  void Flush(Handle file, const std::wstring& path) override;
  void StartFlush(Handle file) noexcept override { real_.StartFlush(file); }
  void Close(Handle file, const std::wstring& path) override;
  void Abandon(Handle file) noexcept override;
  void Rename(Handle from, const std::wstring& from_path, const std::wstring& to, Replace how) override;
  std::vector<DirEntry> List(const std::wstring& folder, const std::wstring& pattern) override;
  std::optional<DirEntry> LookUp(const std::wstring& path) override;
  bool Delete(const std::wstring& path) noexcept override;
  std::optional<FileId> Identify(const std::wstring& path) override;
  bool DeleteIfSame(const std::wstring& path, const FileId& id) override;
  bool RemoveStale(const std::wstring& path) override;
  Lock TakeLock(const std::wstring& path) override;
  void ReleaseLock(Handle lock, const std::wstring& path) noexcept override { real_.ReleaseLock(lock, path); }

 private:
  // Counts a call; true when this one is to fail.
  bool Fails() noexcept;
  bool ReadOnly(const std::wstring& path) const;
  void Step(const std::wstring& path);

  FileSystem& real_ = SystemFileSystem();
  std::int64_t fail_at_;
  // Workers of a split or a repair call from threads of their own.
  std::atomic<std::int64_t> calls_ = 0;
  std::int64_t copies_ = 0;
  std::atomic<bool> failed_ = false;
};

}  // namespace parcella::testing
