// One run at a time on a segment set. A split, a merge or a verification
// holds the lock of its set for as long as it works, so that a second run
// on the same set (a split while the set is being merged, two splits of one
// file) is refused before it changes anything, instead of deleting or
// rewriting segments the first run still needs.
//
// The lock is a file with a temporary name (TemporaryKind::Lock) in the
// set's folder, held through the operating system, so it ends with the
// process, also when the process is killed.
#pragma once

#include <string>

#include "engine/io/file_system.h"

namespace parcella {

class SetLock {
 public:
  // Takes the lock of the set of `file_name` (the whole file's name, such
  // as "film.mkv") in `folder`. Only where the folder takes no files (a
  // read-only medium or share, a folder without write rights) does the run
  // go on without one: nobody can write or delete the set there through
  // this folder either. Something at the lock file's name that is no lock
  // file (a folder, a FIFO, a file with content) blocks the lock; the run
  // is refused, and the thing stays. Raises IoError when taking the lock
  // fails otherwise.
  SetLock(FileSystem& fs, const std::wstring& folder, const std::wstring& file_name);
  ~SetLock();
  SetLock(const SetLock&) = delete;
  SetLock& operator=(const SetLock&) = delete;

  // True when another running process holds the lock: refuse, change nothing.
  bool busy() const noexcept { return state_ == FileSystem::LockState::Busy; }
  // True when something else at the lock file's name keeps the lock from
  // being taken: refuse, change nothing.
  bool blocked() const noexcept { return state_ == FileSystem::LockState::Blocked; }
  // True when this run holds the lock: the set's folder takes files.
  bool held() const noexcept { return state_ == FileSystem::LockState::Held; }
  // The lock file's path.
  const std::wstring& path() const noexcept { return path_; }

 private:
  FileSystem& fs_;
  std::wstring path_;
  FileSystem::LockState state_ = FileSystem::LockState::NotWritable;
  FileSystem::Handle handle_ = FileSystem::kNoHandle;
};

}  // namespace parcella
